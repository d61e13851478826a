// The far end of the client connection in host tests: a listener on 127.0.0.1 at a port the
// kernel picks, and the few things a terminal does to a connection (send, close, reset).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "host/application.h"

namespace ps::host_test {

class LoopbackListener {
 public:
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int Port() const { return port_; }
  // The next connection the kernel has accepted, or -1 when none came within `timeout`.
  int Accept(std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback port with nobody listening: a connect to it is refused.
int UnusedLoopbackPort();

void SendAll(int fd, std::string_view bytes);
// Closes with SO_LINGER 0, so the peer sees a reset instead of an orderly close.
void CloseWithReset(int fd);
// Everything that arrives on `fd` until nothing more comes within `quiet`.
std::string ReceiveUntilQuiet(int fd, std::chrono::milliseconds quiet);

// Pumps and waits in 10 ms steps until `done` holds; false after 5 s.
bool PumpUntil(TApplication& app, const std::function<bool()>& done);

// Descriptors open in this process, to show that nothing leaks.
int OpenDescriptorCount();

}  // namespace ps::host_test
