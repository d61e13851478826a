// The listening side: binds the address, announces readiness, and holds one conversation at a
// time.
#pragma once

#include "terminal_sim/options.h"

namespace ps::terminal {

// Serves until killed, or for one connection with --once; returns the process exit status.
int Serve(const Options& options);

}  // namespace ps::terminal
