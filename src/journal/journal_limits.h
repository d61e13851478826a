// How long the journal waits for a database that is busy or slow. A run must end in bounded time,
// yet a database that is locked for a while by another program should not cost the run its row.
#pragma once

#include <chrono>

namespace ps {

struct JournalLimits {
  // The whole time spent retrying a busy or locked database, on the monotonic clock.
  std::chrono::milliseconds busy_wait{60000};
  // The longest any one statement may run before the database is told to give up.
  std::chrono::seconds query_timeout{60};
  // Pauses between tries double from the first up to the longest.
  std::chrono::milliseconds first_pause{50};
  std::chrono::milliseconds longest_pause{1000};
};

}  // namespace ps
