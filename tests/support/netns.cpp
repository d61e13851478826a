/*
 * Moves the process into a new network namespace with unshare, then marks that namespace's
 * loopback interface up and running through interface-flag ioctls on a datagram socket. Either
 * step can fail, and its errno text is then put into `error`.
 */
#include "support/netns.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ps::testing {

namespace {

bool BringLoopbackUp(std::string* error) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  ifreq request{};
  // IFNAMSIZ - 1 keeps the last byte of the zero-initialised name, so the name stays terminated.
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  // The current flags are read first, so setting them adds the two bits instead of replacing the
  // others.
  bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (ok) {
    request.ifr_flags |= IFF_UP | IFF_RUNNING;
    ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  if (!ok) *error = std::string("bringing lo up: ") + std::strerror(errno);
  ::close(fd);
  return ok;
}

}  // namespace

bool EnterPrivateNetworkNamespace(std::string* error) {
  if (::unshare(CLONE_NEWNET) != 0) {
    *error = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
    return false;
  }
  return BringLoopbackUp(error);
}

}  // namespace ps::testing
