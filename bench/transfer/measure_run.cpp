// Runs one program and appends to a report file what run.sh compares: wall time from start to
// exit, the child's user and system CPU time, its peak resident memory, and how often it slept. The peak can also be
// read at a fixed moment of the run (--peak-at-ms), optionally ending the child there
// (--stop-at-ms: SIGTERM, SIGKILL after a second), so that a run too long to wait out can still be
// compared with a short one over the same window.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr int kGraceMillis = 1000;

struct Options {
  long window_ms = -1;
  bool stop_at_window = false;
  const char* report_path = nullptr;
  char** command = nullptr;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "measure_run: %s\n", what.c_str());
  std::exit(125);
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: measure_run [--peak-at-ms N | --stop-at-ms N] REPORT_FILE PROGRAM [ARG]...\n"
               "appends: wall_us user_us sys_us peak_kib exit window_peak_kib stopped sleeps\n");
  std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  int next = 1;
  if (argc > 2 &&
      (std::strcmp(argv[1], "--peak-at-ms") == 0 || std::strcmp(argv[1], "--stop-at-ms") == 0)) {
    options.stop_at_window = std::strcmp(argv[1], "--stop-at-ms") == 0;
    options.window_ms = std::atol(argv[2]);
    if (options.window_ms < 0) Usage();
    next = 3;
  }
  if (argc - next < 2) Usage();
  options.report_path = argv[next];
  options.command = argv + next + 1;
  return options;
}

long long Micros(const timeval& t) { return t.tv_sec * 1000000LL + t.tv_usec; }

// VmHWM of a running process in KiB; -1 when it cannot be read.
long long PeakResidentKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
  }
  return -1;
}

bool EndsWithin(int pidfd, int millis) {
  pollfd ready{pidfd, POLLIN, 0};
  for (;;) {
    const int n = poll(&ready, 1, millis);
    if (n >= 0) return n > 0;
    if (errno != EINTR) Fail(std::string("poll: ") + std::strerror(errno));
  }
}

pid_t Start(char** command) {
  const pid_t pid = fork();
  if (pid < 0) Fail(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    execvp(command[0], command);
    std::fprintf(stderr, "measure_run: cannot run %s: %s\n", command[0], std::strerror(errno));
    _exit(127);
  }
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = Start(options.command);
  // Called through syscall(): this C library's header declares it without C linkage.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) Fail(std::string("pidfd_open: ") + std::strerror(errno));

  long long window_peak_kib = -1;
  bool stopped = false;
  if (options.window_ms >= 0 && !EndsWithin(pidfd, static_cast<int>(options.window_ms))) {
    window_peak_kib = PeakResidentKib(pid);
    if (options.stop_at_window) {
      stopped = true;
      kill(pid, SIGTERM);
      if (!EndsWithin(pidfd, kGraceMillis)) kill(pid, SIGKILL);
    }
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) Fail(std::string("wait4: ") + std::strerror(errno));
  const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
  close(pidfd);

  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  FILE* report = std::fopen(options.report_path, "a");
  if (report == nullptr) {
    Fail(std::string("cannot open ") + options.report_path + ": " + std::strerror(errno));
  }
  // Voluntary context switches: how often the run went to sleep waiting for something.
  std::fprintf(report, "%lld %lld %lld %ld %d %lld %d %ld\n", static_cast<long long>(wall),
               Micros(usage.ru_utime), Micros(usage.ru_stime), usage.ru_maxrss, code,
               window_peak_kib, stopped ? 1 : 0, usage.ru_nvcsw);
  std::fclose(report);
  return code;
}
