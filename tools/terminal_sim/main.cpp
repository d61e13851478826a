// portalshuttle-terminal: a stand-in for the terminal, to try the tool and to test whole runs.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

#include "terminal_sim/log.h"
#include "terminal_sim/options.h"
#include "terminal_sim/server.h"

int main(int argc, char** argv) {
  using namespace ps::terminal;
  const ParseResult parsed = ParseOptions(argc, argv);
  if (std::holds_alternative<HelpRequested>(parsed)) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    std::fprintf(stderr, "portalshuttle-terminal: %s\nTry --help.\n", error->message.c_str());
    return 2;
  }
  // A peer that vanishes mid-write must show up as a failed send, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return Serve(std::get<Options>(parsed));
  } catch (const std::exception& failure) {
    Log(std::string("stopped: ") + failure.what());
    return 1;
  }
}
