/*
 * Launches the simulator binary as a child process and gives tests a buffered client for talking
 * to it. The constructor forks and sends the child's stderr into the log file, then reads that log
 * until the ready line names the ephemeral port. The destructor sends SIGTERM and escalates to
 * SIGKILL when the child outlives kPatience, then fails the test if the log holds sanitizer
 * output. ReadLine, ReadExact, Next and ReadUntilClosed all take from buffer_ and call Fill only
 * when it lacks what they need, so bytes received during one read stay available to the next.
 * CheckedParameters builds the CRC-prefixed argument text for uploads and deletes.
 */
#include "terminal_sim/sim_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "checksum/crc16.h"

namespace ps::testing {
namespace {

using Clock = std::chrono::steady_clock;
// Poll interval for both the ready line and the child's exit.
constexpr std::chrono::milliseconds kStep{10};
// The port number follows this prefix on the simulator's ready line.
constexpr std::string_view kReadyMarker = "listening on 127.0.0.1:";

// Rereads the whole log on each call, so every poll sees everything written so far.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

SimProcess::SimProcess(const std::string& dir, const std::string& log_path,
                       std::vector<std::string> extra)
    : log_path_(log_path) {
  // Port 0 lets the kernel choose a free port; the real port is learned from the log.
  std::vector<std::string> args{TERMINAL_SIM_BIN, "--port", "0", "--dir", dir};
  args.insert(args.end(), extra.begin(), extra.end());
  // The argv pointers point into the strings in args, so args must outlive execv; they are built
  // before fork, so the child only opens the log, calls dup2 and execs.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_ = fork();
  // In the child, stderr stays inherited when the log cannot be opened; _exit(127) ends a child
  // whose execv failed without running the parent's exit handlers.
  if (pid_ == 0) {
    const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) dup2(log, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid_ < 0) {
    ADD_FAILURE() << "fork failed: " << std::strerror(errno);
    return;
  }

  // The line must end in '\n' before it is parsed, so that a half-written port such as "…:45" of
  // 45123 is not read as 45.
  const auto deadline = Clock::now() + kPatience;
  while (Clock::now() < deadline) {
    const std::string log = Log();
    if (const std::size_t at = log.find(kReadyMarker); at != std::string::npos) {
      const std::size_t line_end = log.find('\n', at);
      if (line_end != std::string::npos) {
        port_ = static_cast<std::uint16_t>(std::stoi(log.substr(at + kReadyMarker.size())));
        return;
      }
    }
    std::this_thread::sleep_for(kStep);
  }
  // On timeout port_ stays 0 and the child keeps running; the destructor still stops it.
  ADD_FAILURE() << "simulator did not report ready; its log:\n" << Log();
}

SimProcess::~SimProcess() {
  if (pid_ > 0) {
    // ExitStatusWithin sets pid_ to -1 once it reaps the child, so the id is copied for the
    // SIGKILL and waitpid that follow.
    const pid_t child = pid_;
    kill(child, SIGTERM);
    if (ExitStatusWithin(kPatience) == -1) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
  }
  // A sanitized build reports its findings on stderr, which is this log.
  const std::string log = Log();
  // Runs even when fork failed; the log is then usually absent and reads as empty.
  if (log.find("Sanitizer") != std::string::npos ||
      log.find("runtime error") != std::string::npos) {
    ADD_FAILURE() << "the simulator reported a memory or behaviour error:\n" << log;
  }
}

// A normal exit gives its code, and death by a signal gives 128 plus the signal number, so SIGTERM
// (15) gives 143; after reaping, pid_ is -1 and later calls return -1.
int SimProcess::ExitStatusWithin(std::chrono::milliseconds wait) {
  if (pid_ <= 0) return -1;
  const auto deadline = Clock::now() + wait;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(kStep);
  }
}

std::string SimProcess::Log() const { return ReadWholeFile(log_path_); }

// SOCK_CLOEXEC keeps this socket out of any simulator forked and exec'd later; connected() reports
// whether setup worked.
LineClient::LineClient(std::uint16_t port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ADD_FAILURE() << "cannot connect to 127.0.0.1:" << port << ": " << std::strerror(errno);
    close(fd_);
    fd_ = -1;
  }
}

LineClient::~LineClient() {
  if (fd_ >= 0) close(fd_);
}

// MSG_NOSIGNAL turns a closed peer into an error return; partial sends loop until every byte is
// out.
bool LineClient::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// One poll and at most one recv per call; once closed_ or reset_ is set it never reads again, and
// receives_ counts only recvs that delivered bytes.
bool LineClient::Fill(std::chrono::milliseconds wait) {
  if (closed_ || reset_) return false;
  pollfd entry{fd_, POLLIN, 0};
  if (poll(&entry, 1, static_cast<int>(wait.count())) <= 0) return false;
  char chunk[64 * 1024];
  const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
  if (got > 0) {
    buffer_.append(chunk, static_cast<std::size_t>(got));
    ++receives_;
    return true;
  }
  if (got == 0) closed_ = true;
  if (got < 0 && errno == ECONNRESET) reset_ = true;
  return false;
}

std::string LineClient::ReadLine() {
  const auto deadline = Clock::now() + kPatience;
  for (;;) {
    if (const std::size_t end = buffer_.find("\r\n"); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 2);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // When Fill fails without the peer ending and before the deadline (for example poll returned
    // early), the loop tries again.
    if (left.count() <= 0 || (!Fill(left) && (closed_ || reset_ || Clock::now() >= deadline))) {
      ADD_FAILURE() << "no complete line; have \"" << buffer_ << "\"";
      return {};
    }
  }
}

std::string LineClient::ReadExact(std::size_t count) {
  const auto deadline = Clock::now() + kPatience;
  while (buffer_.size() < count) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || (!Fill(left) && (closed_ || reset_ || Clock::now() >= deadline))) {
      ADD_FAILURE() << "expected " << count << " bytes, got " << buffer_.size();
      break;
    }
  }
  // After a failure this returns what is buffered, which is shorter than count.
  std::string data = buffer_.substr(0, count);
  buffer_.erase(0, data.size());
  return data;
}

PeerEnd LineClient::Next(std::chrono::milliseconds wait) {
  // Buffered bytes count as kData without touching the socket.
  if (!buffer_.empty()) return PeerEnd::kData;
  if (Fill(wait)) return PeerEnd::kData;
  if (reset_) return PeerEnd::kReset;
  return closed_ ? PeerEnd::kClosed : PeerEnd::kNothing;
}

std::string LineClient::ReadUntilClosed(std::size_t limit) {
  const auto deadline = Clock::now() + kPatience;
  // Waits in 100 ms slices, so the limit and the deadline are checked between waits; bytes
  // buffered by earlier reads are included.
  while (!closed_ && !reset_ && buffer_.size() < limit && Clock::now() < deadline) {
    Fill(std::chrono::milliseconds(100));
  }
  std::string data;
  data.swap(buffer_);
  return data;
}

// The CRC covers only the parameter text, and the length is its byte count: for "a.dta" the text
// is TYP=1 "a.dta" /d:184549, which is 23 bytes.
std::string CheckedParameters(std::string_view name) {
  const std::string parameters = "TYP=1 \"" + std::string(name) + "\" /d:184549";
  const auto crc = Crc16(parameters.data(), static_cast<std::uint32_t>(parameters.size()));
  return CrcText(crc) + " " + std::to_string(parameters.size()) + " " + parameters;
}

}  // namespace ps::testing
