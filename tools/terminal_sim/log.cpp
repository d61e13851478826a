/*
 * Writes each message as one prefixed line to standard error and flushes it immediately.
 */
#include "terminal_sim/log.h"

#include <cstdio>

namespace ps::terminal {

void Log(std::string_view message) {
  std::fprintf(stderr, "portalshuttle-terminal: %.*s\n", static_cast<int>(message.size()),
               message.data());
  std::fflush(stderr);
}

}  // namespace ps::terminal
