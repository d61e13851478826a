// Runs a list of jobs with at most P at a time, as a scheduler on a transfer server would, and
// writes one line of figures per job: its exit code, when it started and ended, its user and system
// CPU time and its peak memory (from wait4, so the figures are the job's own). Two jobs with the
// same key never run at once: a terminal serves one connection at a time, so a scheduler keeps
// one transfer per terminal. A job still running after the timeout is killed (SIGKILL) and
// reported as timed out.
//
//   fleet_runner PARALLEL TIMEOUT_S JOBS REPORT LOG_DIR
//
// JOBS holds one job a line, fields separated by tabs: KEY, working folder, program, arguments.
// REPORT gets "index key exit timed_out start_us end_us user_us sys_us maxrss_kib" per job, in
// the order they ended, start and end on the system's monotonic clock so that the reports of
// runners in other namespaces line up; job N's stdout and stderr go to LOG_DIR/N.log.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Job {
  std::string key;
  std::string folder;
  std::vector<std::string> argv;
};

struct Running {
  std::size_t index = 0;
  pid_t pid = -1;
  int pidfd = -1;
  Clock::time_point started;
  bool killed = false;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fleet_runner: %s\n", what.c_str());
  std::exit(125);
}

std::vector<Job> ReadJobs(const char* path) {
  std::ifstream in(path);
  if (!in) Fail(std::string("cannot read ") + path);
  std::vector<Job> jobs;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    if (fields.size() < 3) Fail(std::string("a job needs KEY, folder and program in ") + path);
    jobs.push_back({fields[0], fields[1], {fields.begin() + 2, fields.end()}});
  }
  return jobs;
}

pid_t Spawn(const Job& job, const std::string& log_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, job.folder.c_str());
  std::vector<char*> argv;
  for (const std::string& arg : job.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) Fail("cannot start " + job.argv[0] + ": " + std::strerror(error));
  return pid;
}

long long Micros(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

long long Micros(const timeval& t) { return t.tv_sec * 1000000LL + t.tv_usec; }

class Runner {
 public:
  Runner(std::vector<Job> jobs, std::size_t parallel, std::chrono::seconds timeout,
         std::string log_dir, FILE* report)
      : jobs_(std::move(jobs)),
        started_(jobs_.size(), false),
        parallel_(parallel),
        timeout_(timeout),
        log_dir_(std::move(log_dir)),
        report_(report) {}

  void RunAll() {
    std::size_t ended = 0;
    while (ended < jobs_.size()) {
      StartWhatMay();
      ended += AwaitEnds();
    }
  }

 private:
  // The earliest jobs in the list whose terminal is free, up to the parallel limit.
  void StartWhatMay() {
    for (std::size_t i = first_waiting_; i < jobs_.size() && running_.size() < parallel_; ++i) {
      if (started_[i] || busy_keys_.count(jobs_[i].key) != 0) continue;
      Running run;
      run.index = i;
      run.started = Clock::now();
      run.pid = Spawn(jobs_[i], log_dir_ + "/" + std::to_string(i) + ".log");
      run.pidfd = static_cast<int>(syscall(SYS_pidfd_open, run.pid, 0));
      if (run.pidfd < 0) Fail(std::string("pidfd_open: ") + std::strerror(errno));
      started_[i] = true;
      busy_keys_.insert(jobs_[i].key);
      running_.push_back(run);
    }
    while (first_waiting_ < jobs_.size() && started_[first_waiting_]) ++first_waiting_;
  }

  // Sleeps until a job ends or the next one is due to be killed; returns how many ended.
  std::size_t AwaitEnds() {
    std::vector<pollfd> fds;
    Clock::time_point next_deadline = Clock::time_point::max();
    for (const Running& run : running_) {
      fds.push_back({run.pidfd, POLLIN, 0});
      if (!run.killed) next_deadline = std::min(next_deadline, run.started + timeout_);
    }
    const auto wait = next_deadline == Clock::time_point::max()
                          ? -1
                          : std::max<long long>(0, Micros(next_deadline - Clock::now()) / 1000 + 1);
    if (poll(fds.data(), fds.size(), static_cast<int>(wait)) < 0 && errno != EINTR) {
      Fail(std::string("poll: ") + std::strerror(errno));
    }
    std::size_t ended = 0;
    std::vector<Running> still;
    for (std::size_t i = 0; i < running_.size(); ++i) {
      Running& run = running_[i];
      if ((fds[i].revents & POLLIN) != 0) {
        Reap(run);
        ++ended;
        continue;
      }
      if (!run.killed && Clock::now() >= run.started + timeout_) {
        kill(run.pid, SIGKILL);
        run.killed = true;
      }
      still.push_back(run);
    }
    running_ = std::move(still);
    return ended;
  }

  void Reap(const Running& run) {
    int status = 0;
    rusage usage{};
    if (wait4(run.pid, &status, 0, &usage) != run.pid) {
      Fail(std::string("wait4: ") + std::strerror(errno));
    }
    const Clock::time_point end = Clock::now();
    close(run.pidfd);
    busy_keys_.erase(jobs_[run.index].key);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::fprintf(report_, "%zu %s %d %d %lld %lld %lld %lld %ld\n", run.index,
                 jobs_[run.index].key.c_str(), code, run.killed ? 1 : 0,
                 Micros(run.started.time_since_epoch()), Micros(end.time_since_epoch()), Micros(usage.ru_utime),
                 Micros(usage.ru_stime), usage.ru_maxrss);
  }

  std::vector<Job> jobs_;
  std::vector<bool> started_;
  std::size_t first_waiting_ = 0;
  std::size_t parallel_;
  std::chrono::seconds timeout_;
  std::string log_dir_;
  FILE* report_;
  std::set<std::string> busy_keys_;
  std::vector<Running> running_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 || std::atoi(argv[1]) <= 0 || std::atoi(argv[2]) <= 0) {
    std::fprintf(stderr, "usage: fleet_runner PARALLEL TIMEOUT_S JOBS REPORT LOG_DIR\n");
    return 2;
  }
  std::vector<Job> jobs = ReadJobs(argv[3]);
  FILE* report = std::fopen(argv[4], "w");
  if (report == nullptr) Fail(std::string("cannot write ") + argv[4] + ": " + std::strerror(errno));
  Runner runner(std::move(jobs), static_cast<std::size_t>(std::atoi(argv[1])),
                std::chrono::seconds(std::atoi(argv[2])), argv[5], report);
  runner.RunAll();
  if (std::fclose(report) != 0) Fail(std::string("cannot write ") + argv[4]);
  return 0;
}
