#include "probe/echo_probe.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstdio>
#include <optional>
#include <thread>

#include "probe/privilege.h"

namespace ps {

namespace {

constexpr int kTries = 3;

struct ResolvedHost {
  std::string official_name;
  in_addr address{};
};

// inet_aton accepts the same forms as the original's inet_addr ("10.1.2.3", but also "10.258",
// "0x0a.1.2.3"), so a terminal name means the same address on both.
std::optional<in_addr> ParseDottedAddress(const std::string& text) {
  in_addr address{};
  if (::inet_aton(text.c_str(), &address) == 0) return std::nullopt;
  return address;
}

// An address without a reverse name keeps its dotted text as its name: it is still reachable.
ResolvedHost ResolveReverse(in_addr address) {
  sockaddr_in socket_address{};
  socket_address.sin_family = AF_INET;
  socket_address.sin_addr = address;
  char name[NI_MAXHOST];
  const bool named =
      ::getnameinfo(reinterpret_cast<const sockaddr*>(&socket_address), sizeof socket_address, name,
                    sizeof name, nullptr, 0, NI_NAMEREQD) == 0;
  return {named ? name : ::inet_ntoa(address), address};
}

// The resolver's own words when the name is not found.
struct Resolution {
  std::optional<ResolvedHost> host;
  std::string failure;
};

Resolution ResolveForward(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_RAW;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  const int error = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (error != 0 || found == nullptr) {
    return {std::nullopt, error != 0 ? ::gai_strerror(error) : "no address"};
  }
  ResolvedHost host{found->ai_canonname != nullptr ? found->ai_canonname : name,
                    reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr};
  ::freeaddrinfo(found);
  return {host, {}};
}

Resolution Resolve(const std::string& terminal_name) {
  if (const auto address = ParseDottedAddress(terminal_name)) {
    return {ResolveReverse(*address), {}};
  }
  return ResolveForward(terminal_name);
}

// Why the first try without an echo reply got none.
std::string EchoFailure(const std::string& terminal_name, in_addr address, const EchoReply& reply,
                        std::chrono::milliseconds timeout) {
  const std::string target = "terminal " + terminal_name + " (" + ::inet_ntoa(address) + ")";
  if (!reply.failure.empty()) return "echo probe of " + target + ": " + reply.failure;
  if (reply.status == kEchoStatusTimedOut) {
    return target + " did not answer the echo probe within " + std::to_string(timeout.count()) +
           " ms";
  }
  return target + " did not answer the echo probe (status " + std::to_string(reply.status) + ")";
}

void PrintReplyLine(const EchoReply& reply) {
  std::printf("Antwort von %s: Zeit=%u ms, Time to Live=%u ms\n", ::inet_ntoa(reply.responder),
              reply.round_trip_ms, reply.ttl);
}

}  // namespace

void EchoProbeOptions::DefaultSleep(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

bool ExecPing(const std::string& terminal_name, bool debug_output) {
  return ExecPing(terminal_name, debug_output, EchoProbeOptions{});
}

std::unique_ptr<IcmpEchoSocket> OpenEchoSocket(EchoSocketKind kind) {
  auto socket = std::make_unique<IcmpEchoSocket>(kind);
  GiveUpPrivileges();
  return socket;
}

bool ExecPing(const std::string& terminal_name, bool debug_output,
              const EchoProbeOptions& options) {
  // The socket comes first, so that no capability outlives it: the name lookup, which may load
  // the resolver's modules, already runs without any.
  const auto socket = OpenEchoSocket(options.socket_kind);
  return ExecPing(terminal_name, debug_output, *socket, options);
}

bool ExecPing(const std::string& terminal_name, bool debug_output, IcmpEchoSocket& socket,
              const EchoProbeOptions& options) {
  return ProbeTerminal(terminal_name, debug_output, socket, options).empty();
}

std::string ProbeTerminal(const std::string& terminal_name, bool debug_output,
                          IcmpEchoSocket& socket, const EchoProbeOptions& options) {
  const Resolution resolution = Resolve(terminal_name);
  if (!resolution.host) {
    if (debug_output) {
      std::printf("Fehler: Adresse %s wurde nicht gefunden !\n", terminal_name.c_str());
    }
    return "terminal name " + terminal_name +
           " does not resolve to an IPv4 address: " + resolution.failure;
  }
  const ResolvedHost& host = *resolution.host;
  if (debug_output) {
    std::printf("Ping an %s [%s]\n", host.official_name.c_str(), ::inet_ntoa(host.address));
  }
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const EchoReply reply =
        socket.Echo(host.address, static_cast<std::uint16_t>(attempt), options.timeout);
    if (debug_output) PrintReplyLine(reply);
    if (reply.status != kEchoStatusSuccess) {
      if (debug_output) std::printf("Fehler: IcmpEcho-Status=%u\n", reply.status);
      // Answers before the first failed try still count: the terminal is there.
      return attempt > 0 ? std::string()
                         : EchoFailure(terminal_name, host.address, reply, options.timeout);
    }
    if (attempt < kTries - 1) options.sleep(options.pause);
  }
  return {};
}

}  // namespace ps
