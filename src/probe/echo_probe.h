// Reachability check made before connecting: up to three ICMP echo requests to the terminal.
#pragma once

#include <string>

namespace ps {

// True when the terminal answered at least one echo request before the first failed one. With
// `debug_output` the probe prints its own diagnostic lines on stdout; otherwise nothing.
bool ExecPing(const std::string& terminal_name, bool debug_output);

}  // namespace ps
