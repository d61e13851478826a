/*
 * Narrows the calling thread's capabilities to CAP_NET_RAW, held as permitted only, raises it to
 * effective just around one socket() call, and later drops every capability. KeepOnlyEchoPrivilege
 * must run first, because only its success sets the flag that lets GiveUpPrivileges act. Each
 * function reads the current sets anew through CurrentCapabilities, whose handle releases itself
 * through cap_free.
 */
#include "probe/privilege.h"

#include <sys/capability.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

namespace ps {

namespace {

const cap_value_t kNetRaw[] = {CAP_NET_RAW};

// Set only after cap_set_proc has succeeded in KeepOnlyEchoPrivilege; while it is false,
// GiveUpPrivileges returns at once.
bool limited_at_start = false;

struct CapFree {
  void operator()(cap_t caps) const { ::cap_free(caps); }
};
using Capabilities = std::unique_ptr<std::remove_pointer_t<cap_t>, CapFree>;

// Going on with rights the program meant to shed would hand them to whatever it loads next.
[[noreturn]] void EndRun(const char* what) {
  // Captured first, so the message reports the error left by the call that failed, not one left by
  // fprintf.
  const int error = errno;
  std::fprintf(stderr, "portalshuttle: %s: %s\n", what, std::strerror(error));
  std::exit(99);
}

Capabilities CurrentCapabilities() {
  Capabilities caps(::cap_get_proc());
  if (!caps) EndRun("reading the process capabilities");
  return caps;
}

bool HoldsNetRaw(const Capabilities& caps, cap_flag_t set) {
  cap_flag_value_t value = CAP_CLEAR;
  // A failed cap_get_flag counts the same as not holding the capability.
  return ::cap_get_flag(caps.get(), CAP_NET_RAW, set, &value) == 0 && value == CAP_SET;
}

}  // namespace

void KeepOnlyEchoPrivilege() {
  Capabilities caps = CurrentCapabilities();
  // Read before cap_clear wipes the set, so CAP_NET_RAW is kept only when it was already
  // permitted.
  const bool net_raw = HoldsNetRaw(caps, CAP_PERMITTED);
  ::cap_clear(caps.get());
  if (net_raw) ::cap_set_flag(caps.get(), CAP_PERMITTED, 1, kNetRaw, CAP_SET);
  // With the inheritable set empty the kernel clears the ambient set as well: an ambient
  // capability must be both permitted and inheritable.
  if (::cap_set_proc(caps.get()) != 0) EndRun("limiting the capabilities to cap_net_raw");
  limited_at_start = true;
}

int OpenSocketWithNetRaw(int domain, int type, int protocol) {
  Capabilities caps = CurrentCapabilities();
  bool raised = false;
  // Raised only when permitted but not yet effective. If it was already effective, nothing is
  // lowered afterwards either. If raising fails, socket() is still tried without it.
  if (HoldsNetRaw(caps, CAP_PERMITTED) && !HoldsNetRaw(caps, CAP_EFFECTIVE)) {
    ::cap_set_flag(caps.get(), CAP_EFFECTIVE, 1, kNetRaw, CAP_SET);
    raised = ::cap_set_proc(caps.get()) == 0;
  }
  const int fd = ::socket(domain, type, protocol);
  // cap_set_proc below may overwrite errno, so socket()'s error is restored before returning.
  const int socket_error = errno;
  if (raised) {
    ::cap_set_flag(caps.get(), CAP_EFFECTIVE, 1, kNetRaw, CAP_CLEAR);
    if (::cap_set_proc(caps.get()) != 0) EndRun("lowering cap_net_raw after opening the socket");
  }
  errno = socket_error;
  return fd;
}

void GiveUpPrivileges() {
  if (!limited_at_start) return;
  const Capabilities none(::cap_init());
  if (!none || ::cap_set_proc(none.get()) != 0) EndRun("giving up the capabilities");
}

}  // namespace ps
