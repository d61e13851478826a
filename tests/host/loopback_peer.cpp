/*
 * Implements the far-side helpers for host tests with plain POSIX sockets on 127.0.0.1. Binding to
 * port 0 lets the kernel pick a free port, which getsockname reads back. UnusedLoopbackPort does
 * the same bind and then closes, leaving a port with nobody listening. The peer helpers send,
 * reset and receive on an accepted descriptor, and PumpUntil drives a TApplication bounded by both
 * rounds and time.
 */
#include "host/loopback_peer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace ps::host_test {

namespace {

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

int BoundPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("getsockname of the test listener failed");
  }
  return ntohs(address.sin_port);
}

int BindLoopback() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = LoopbackAddress(0);
  // If socket() failed, fd is negative and the short-circuit skips bind.
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot bind a test socket to 127.0.0.1");
  }
  return fd;
}

}  // namespace

LoopbackListener::LoopbackListener() : fd_(BindLoopback()), port_(BoundPort(fd_)) {
  // A backlog of 8 lets the kernel complete connects before Accept is called.
  if (::listen(fd_, 8) != 0) throw std::runtime_error("listen on the test socket failed");
}

LoopbackListener::~LoopbackListener() { ::close(fd_); }

int LoopbackListener::Accept(std::chrono::milliseconds timeout) {
  pollfd entry{fd_, POLLIN, 0};
  // Anything but one ready entry, a poll error included, counts as no connection.
  if (::poll(&entry, 1, static_cast<int>(timeout.count())) != 1) return -1;
  return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

int UnusedLoopbackPort() {
  const int fd = BindLoopback();
  const int port = BoundPort(fd);
  ::close(fd);
  return port;
}

void SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of SIGPIPE.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) throw std::runtime_error("the test peer could not send");
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void CloseWithReset(int fd) {
  // Linger on with a zero timeout makes close drop unsent data and send a reset.
  const linger abort_on_close{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
  ::close(fd);
}

std::string ReceiveUntilQuiet(int fd, std::chrono::milliseconds quiet) {
  std::string received;
  char buffer[4096];
  pollfd entry{fd, POLLIN, 0};
  // The loop stops at the first quiet period, a poll error, end of stream (recv returns 0) or a
  // receive error.
  while (::poll(&entry, 1, static_cast<int>(quiet.count())) == 1) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    received.append(buffer, static_cast<std::size_t>(got));
  }
  return received;
}

bool PumpUntil(TApplication& app, const std::function<bool()>& done) {
  // The loop gives up after 5 s or 1000 rounds, whichever comes first. Since done is checked after
  // each pump, a condition that is already true returns after one pump.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (int round = 0; round < 1000; ++round) {
    app.PumpEvents();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > give_up) return false;
    app.WaitForEvents(std::chrono::milliseconds(10));
  }
  return false;
}

int OpenDescriptorCount() {
  DIR* directory = ::opendir("/proc/self/fd");
  if (directory == nullptr) return -1;
  // The count includes "." and ".." and the descriptor opendir holds, so it is only meaningful
  // compared with another call.
  int count = 0;
  while (::readdir(directory) != nullptr) ++count;
  ::closedir(directory);
  return count;
}

}  // namespace ps::host_test
