// Measures what an idle wait costs: a connection to a listener that never speaks, a 5 s timer,
// and the driver's loop of PumpEvents and waits for the next event until the timer fires. Prints
// the process CPU time used during the wait and how often the loop woke up; a busy loop would
// show up as seconds and thousands of rounds.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "host/client_socket.h"
#include "host/loopback_peer.h"
#include "host/timer.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
  using namespace std::chrono;
  ps::TApplication& app = ps::Application();
  ps::host_test::LoopbackListener listener;
  ps::TClientSocket client;
  client.SetAddress("127.0.0.1");
  client.SetPort(listener.Port());
  client.SetActive(true);
  if (!ps::host_test::PumpUntil(app, [&] { return client.Active(); })) {
    std::fprintf(stderr, "host_idle_probe: no connection to 127.0.0.1:%d\n", listener.Port());
    return 1;
  }

  bool fired = false;
  ps::TTimer timer;
  timer.SetInterval(5000);
  timer.SetOnTimer([&](ps::TObject*) { fired = true; });

  const double cpu_before = CpuSeconds();
  const auto wall_before = steady_clock::now();
  int rounds = 0;
  while (!fired && rounds < 200) {
    app.PumpEvents();
    if (!fired && !app.WaitForNextEvent()) break;
    ++rounds;
  }
  const double cpu_ms = (CpuSeconds() - cpu_before) * 1000.0;
  const double wall_ms = duration<double, std::milli>(steady_clock::now() - wall_before).count();
  std::printf("timer fired: %s\nwall: %.0f ms\nrounds: %d\ncpu: %.2f ms\n", fired ? "yes" : "no",
              wall_ms, rounds, cpu_ms);
  return fired ? 0 : 1;
}
