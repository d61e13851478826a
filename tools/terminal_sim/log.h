// The simulator's running account on standard error: what it received and what it did.
#pragma once

#include <string_view>

namespace ps::terminal {

// One line, prefixed with the program name and flushed at once.
void Log(std::string_view message);

}  // namespace ps::terminal
