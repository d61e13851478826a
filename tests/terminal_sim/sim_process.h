// The simulator as a child process on an ephemeral loopback port, and a blocking line client to
// talk to it. Every wait is bounded so that a misbehaving simulator fails a test instead of
// hanging it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ps::testing {

inline constexpr std::chrono::milliseconds kPatience{5000};

class SimProcess {
 public:
  // Starts the simulator on 127.0.0.1, port 0, serving `dir`; its stderr goes to `log_path`.
  SimProcess(const std::string& dir, const std::string& log_path, std::vector<std::string> extra);
  // Terminates the simulator, killing it when it does not stop in time.
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // 0 when the ready line did not appear in time.
  std::uint16_t port() const { return port_; }
  // The exit status once the process ended within `wait`, -1 otherwise.
  int ExitStatusWithin(std::chrono::milliseconds wait);
  std::string Log() const;

 private:
  std::string log_path_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

enum class PeerEnd { kNothing, kData, kClosed, kReset };

class LineClient {
 public:
  explicit LineClient(std::uint16_t port);
  ~LineClient();
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  // False when the peer is gone; never raises SIGPIPE.
  bool Send(std::string_view bytes);
  // One line without its CR LF; empty with a test failure when none arrives in time.
  std::string ReadLine();
  std::string ReadExact(std::size_t count);
  // What the peer does next within `wait`, consuming at most what is already buffered.
  PeerEnd Next(std::chrono::milliseconds wait);
  // Number of separate receives that delivered the bytes read so far.
  int receives() const { return receives_; }
  // Everything until the peer closes (bounded by `limit` bytes and kPatience).
  std::string ReadUntilClosed(std::size_t limit);

 private:
  bool Fill(std::chrono::milliseconds wait);

  int fd_ = -1;
  std::string buffer_;
  bool closed_ = false;
  bool reset_ = false;
  int receives_ = 0;
};

// "<CRC text> <length> TYP=1 \"name\" /d:184549": the arguments of UPLOADFILE and DELETEFILE.
std::string CheckedParameters(std::string_view name);

}  // namespace ps::testing
