/*
 * Offers at most INT_MAX bytes per write. Accepted bytes advance the data and feed the rate floor,
 * zero means the connection has closed, and a refusal waits for writability until the floor's
 * deadline.
 */
#include "session/send_all.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace ps {

Sent SendAll(TCustomWinSocket& socket, const char* data, std::size_t count, RateFloor& floor) {
  while (count > 0) {
    const int offered =
        static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
    const int accepted = socket.WriteBytes(data, offered);
    if (accepted == 0) return Sent::kClosed;
    if (accepted > 0) {
      data += accepted;
      count -= static_cast<std::size_t>(accepted);
      floor.Add(static_cast<std::size_t>(accepted));
      continue;
    }
    if (floor.Missed()) return Sent::kStalled;
    // Rounding up keeps the wait from becoming zero milliseconds just before the deadline.
    socket.WaitWritable(std::chrono::ceil<std::chrono::milliseconds>(floor.Remaining()));
  }
  return Sent::kAll;
}

}  // namespace ps
