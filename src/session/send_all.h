// Sending everything: a non-blocking connection may take only part of what is offered, or
// nothing while the terminal is not reading. File blocks and command lines alike must arrive whole.
#pragma once

#include <cstddef>

#include "host/client_socket.h"
#include "session/rate_floor.h"

namespace ps {

enum class Sent { kAll, kClosed, kStalled };

// Offers the bytes not yet accepted again until all are taken, sleeping until the connection
// accepts more in between; gives up when it has closed or falls below `floor`, which counts what
// is accepted.
Sent SendAll(TCustomWinSocket& socket, const char* data, std::size_t count, RateFloor& floor);

}  // namespace ps
