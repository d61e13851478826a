// The simulator's command line: where it listens, which folder holds the terminal's files, where
// the transcript goes, and the faults it commits.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "terminal_sim/faults.h"

namespace ps::terminal {

struct Options {
  std::string address = "127.0.0.1";
  std::uint16_t port = 5010;
  std::string dir = ".";
  bool once = false;
  std::string transcript;  // empty: no transcript
  std::string greeting = "200 portalshuttle-terminal ready";
  Faults faults;
};

struct HelpRequested {};
struct UsageError {
  std::string message;
};

using ParseResult = std::variant<Options, HelpRequested, UsageError>;

ParseResult ParseOptions(int argc, char** argv);
std::string UsageText();

}  // namespace ps::terminal
