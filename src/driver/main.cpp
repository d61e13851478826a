// portalshuttle: moves one file between a terminal and this server and records the run.
#include <sys/prctl.h>

#include <csignal>
#include <exception>
#include <string>
#include <vector>

#include "driver/run.h"
#include "host/application.h"
#include "probe/privilege.h"

int main(int argc, char** argv) {
  // Before anything else: at most the echo probe's CAP_NET_RAW, and that only as permitted.
  ps::KeepOnlyEchoPrivilege();
  // A reader that went away must not kill the run before it has ended with its exit code.
  std::signal(SIGPIPE, SIG_IGN);
  // The download's 10 ms pauses pace the terminal; without the kernel's default timer slack they
  // last 10 ms and not noticeably more.
  ::prctl(PR_SET_TIMERSLACK, 1UL);
  ps::Application().SetTitleFromPath(argc > 0 ? argv[0] : "portalshuttle");
  try {
    const std::vector<std::string> args(argv, argv + argc);
    // -1 becomes the process status 255.
    return ps::RunTransfer(args, ps::RealRunServices()) & 0xFF;
  } catch (const std::exception& error) {
    ps::Application().ReportError(error);
    return 99;
  }
}
