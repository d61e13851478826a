// Puts the calling test process into a network namespace of its own with the loopback link up, so
// that it may listen on port 5010 and send ICMP echoes without touching the machine's network.
#pragma once

#include <string>

namespace ps::testing {

// Returns false with `error` set when the process may not create a namespace (not root).
bool EnterPrivateNetworkNamespace(std::string* error);

}  // namespace ps::testing
