// Reachability check made before connecting: up to three ICMP echo requests to the terminal.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "probe/icmp_socket.h"

namespace ps {

struct EchoProbeOptions {
  std::chrono::milliseconds timeout{5000};  // per try, on the monotonic clock
  std::chrono::milliseconds pause{200};     // after each successful try but the last
  std::function<void(std::chrono::milliseconds)> sleep = DefaultSleep;
  EchoSocketKind socket_kind = EchoSocketKind::kDatagramOrRaw;

  static void DefaultSleep(std::chrono::milliseconds duration);
};

// True when the terminal answered at least one echo request before the first failed one. With
// `debug_output` the probe prints its own diagnostic lines on stdout; otherwise nothing. Once
// the echo socket is open (or could not be opened) the process gives up its capabilities for
// good (see probe/privilege.h).
bool ExecPing(const std::string& terminal_name, bool debug_output);
bool ExecPing(const std::string& terminal_name, bool debug_output, const EchoProbeOptions& options);

// The same with a socket opened earlier by OpenEchoSocket.
bool ExecPing(const std::string& terminal_name, bool debug_output, IcmpEchoSocket& socket,
              const EchoProbeOptions& options);

// The probe of ExecPing, telling why it failed: empty when the terminal answered, else the reason
// in words that can follow "failed: " in a report (the name did not resolve, no echo reply in
// time, the request could not be sent).
std::string ProbeTerminal(const std::string& terminal_name, bool debug_output,
                          IcmpEchoSocket& socket, const EchoProbeOptions& options);

// Opens the echo socket while the process still may, then gives up every capability for good.
// A run calls this before it touches any server file, setting or database.
std::unique_ptr<IcmpEchoSocket> OpenEchoSocket(EchoSocketKind kind);

}  // namespace ps
