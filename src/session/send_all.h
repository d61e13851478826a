// Sending everything: a non-blocking connection may take only part of what is offered, or
// nothing while the terminal is not reading. File blocks and command lines alike must arrive whole.
#pragma once

#include <cstddef>

#include "host/client_socket.h"

namespace ps {

enum class Sent { kAll, kClosed, kStalled };

// Offers the bytes not yet accepted again until all are taken, waiting for the connection to
// accept more in between; gives up when it has closed or has taken nothing for 60 s.
Sent SendAll(TCustomWinSocket& socket, const char* data, std::size_t count);

}  // namespace ps
