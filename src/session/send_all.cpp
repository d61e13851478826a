#include "session/send_all.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace ps {

namespace {

constexpr auto kWritePass = std::chrono::milliseconds(100);
constexpr auto kStallLimit = std::chrono::seconds(60);

}  // namespace

Sent SendAll(TCustomWinSocket& socket, const char* data, std::size_t count) {
  auto last_progress = std::chrono::steady_clock::now();
  while (count > 0) {
    const int offered =
        static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
    const int accepted = socket.WriteBytes(data, offered);
    if (accepted == 0) return Sent::kClosed;
    if (accepted > 0) {
      data += accepted;
      count -= static_cast<std::size_t>(accepted);
      last_progress = std::chrono::steady_clock::now();
      continue;
    }
    if (std::chrono::steady_clock::now() - last_progress >= kStallLimit) return Sent::kStalled;
    socket.WaitWritable(kWritePass);
  }
  return Sent::kAll;
}

}  // namespace ps
