/*
 * Checks the folder, opens the transcript, and binds and listens on the IPv4 address. It then
 * accepts connections one after another and runs a Session on each to its end before accepting the
 * next. Each accepted socket is handed to a Connection that lives for one pass of the loop. A
 * setup failure is logged and gives exit status 1. A failed accept does the same and also ends the
 * loop.
 */
#include "terminal_sim/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "terminal_sim/connection.h"
#include "terminal_sim/log.h"
#include "terminal_sim/session.h"
#include "terminal_sim/transcript.h"

namespace ps::terminal {
namespace {

std::string Endpoint(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

bool IsDirectory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The listening socket, or -1 after logging what failed.
int Listen(const Options& options, sockaddr_in* bound) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options.port);
  // inet_pton with AF_INET takes only dotted IPv4 text, so a host name such as localhost is
  // refused.
  if (inet_pton(AF_INET, options.address.c_str(), &address.sin_addr) != 1) {
    Log("not an IPv4 address: " + options.address);
    return -1;
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // SO_REUSEADDR lets a restarted simulator bind the same port while earlier connections are still
  // in TIME_WAIT.
  const int reuse = 1;
  // getsockname puts the port actually assigned into bound, so with --port 0 the log shows the
  // real port.
  socklen_t length = sizeof *bound;
  if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
      bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 4) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(bound), &length) != 0) {
    Log("cannot listen on " + Endpoint(address) + ": " + std::strerror(errno));
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

int AcceptOne(int listener, sockaddr_in* peer) {
  for (;;) {
    socklen_t length = sizeof *peer;
    const int fd = accept4(listener, reinterpret_cast<sockaddr*>(peer), &length, SOCK_CLOEXEC);
    if (fd >= 0) {
      // Replies go out at once; otherwise Nagle holds an upload's body behind its begin line
      // until the tool's delayed acknowledgement.
      const int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return fd;
    }
    // EINTR and ECONNABORTED, the latter for a peer that left before being accepted, only retry.
    // Any other error returns -1 for Serve to log.
    if (errno != EINTR && errno != ECONNABORTED) return fd;
  }
}

}  // namespace

int Serve(const Options& options) {
  if (!IsDirectory(options.dir)) {
    Log("not a folder: " + options.dir);
    return 1;
  }
  Transcript transcript(options.transcript);
  if (!transcript.ok()) {
    Log("cannot open the transcript " + options.transcript + ": " + std::strerror(errno));
    return 1;
  }
  sockaddr_in bound{};
  const int listener = Listen(options, &bound);
  if (listener < 0) return 1;
  Log("listening on " + Endpoint(bound));

  int status = 0;
  do {
    sockaddr_in peer{};
    const int fd = AcceptOne(listener, &peer);
    if (fd < 0) {
      Log("accepting a connection failed: " + std::string(std::strerror(errno)));
      status = 1;
      break;
    }
    Log("connection from " + Endpoint(peer));
    Connection connection(fd);
    // Run returns only when the conversation is over, so a second client waits in the listen
    // backlog until then.
    Session(connection, options, transcript).Run();
    Log("connection from " + Endpoint(peer) + " done");
  } while (!options.once);
  close(listener);
  return status;
}

}  // namespace ps::terminal
