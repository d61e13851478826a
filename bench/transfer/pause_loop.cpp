// Pauses COUNT times for MS milliseconds, each pause a relative sleep as the paced download takes
// after every block, and prints the mean length of one pause: what the machine's timers make of a
// 10 ms pause, which run.sh sets beside the download's own pacing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[1]) <= 0 || std::atoi(argv[2]) <= 0) {
    std::fprintf(stderr, "usage: pause_loop COUNT MS\n");
    return 2;
  }
  const int count = std::atoi(argv[1]);
  const std::chrono::milliseconds pause(std::atoi(argv[2]));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) std::this_thread::sleep_for(pause);
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  std::printf("%.1f\n", spent.count() / count);
  return 0;
}
