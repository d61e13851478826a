/*
 * Runs the processes of the end-to-end tests. Spawn forks a child whose stdin is /dev/null and
 * whose stdout and stderr go to files, in a given folder and with extra environment entries;
 * RunProcess polls that child, kills it past its timeout and reads both files back. Simulator
 * starts the terminal simulator the same way and waits for it to report that it listens. World
 * builds a temporary tree of folders, ODBC settings and a SQLite journal, runs the tool in its
 * working folder and reads journal rows back through sqlite3.
 */
#include "e2e/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// The current process environment, appended after the given entries in Spawn.
extern char** environ;

namespace ps::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// The pointers point into the buffers of `strings`, so `strings` must outlive them unchanged; the
// trailing nullptr ends the list as execve requires.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts `argv` in `cwd` with stdout and stderr going to the given files.
pid_t Spawn(std::vector<std::string> argv, const std::string& cwd, std::vector<std::string> env,
            const std::string& out_path, const std::string& err_path) {
  // The first definition of a name wins, so the given ones go before the inherited ones.
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  // The pointer lists are built before fork, so the child needs nothing but system calls.
  std::vector<char*> c_argv = CStrings(argv);
  std::vector<char*> c_env = CStrings(env);
  const pid_t pid = ::fork();
  // Only the child continues past this line.
  if (pid != 0) return pid;
  const int null_in = ::open("/dev/null", O_RDONLY);
  const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // 126 marks a child that could not open its streams or enter `cwd`; 127 below is reached only
  // when execve fails.
  if (null_in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
  ::dup2(null_in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::execve(c_argv[0], c_argv.data(), c_env.data());
  ::_exit(127);
}

// Single quotes keep spaces and other shell characters in a path literal for std::system.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// Binary mode keeps "\r\n" exactly as given, and an existing file is truncated.
void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Names come in readdir order, unsorted; a folder that cannot be opened gives an empty list.
std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(path.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  return names;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::vector<std::string>& env, std::chrono::seconds timeout) {
  // mkstemp creates each file and fills in the XXXXXX; its descriptor is closed at once because
  // the child reopens the path with O_TRUNC.
  char out_pattern[] = "/tmp/ps-e2e-out-XXXXXX";
  char err_pattern[] = "/tmp/ps-e2e-err-XXXXXX";
  ::close(::mkstemp(out_pattern));
  ::close(::mkstemp(err_pattern));
  ProcessResult result;
  const auto started = Clock::now();
  const pid_t pid = Spawn(argv, cwd, env, out_pattern, err_pattern);
  int status = 0;
  // waitpid with WNOHANG returns 0 while the child runs, so this polls every 5 ms until the child
  // exits or the timeout passes.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() - started > timeout) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  // A child ended by a signal, including the SIGKILL above, has no exit status and reports -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(out_pattern);
  result.err = ReadFile(err_pattern);
  ::unlink(out_pattern);
  ::unlink(err_pattern);
  return result;
}

Simulator::Simulator(const std::string& terminal_dir, const std::string& log_dir,
                     const std::vector<std::string>& options, const std::string& address)
    : transcript_(log_dir + "/transcript.txt"), log_(log_dir + "/simulator.log") {
  std::vector<std::string> argv = {TERMINAL_SIM_BIN, "--address",    address,
                                   "--port",         "5010",         "--dir",
                                   terminal_dir,     "--transcript", transcript_};
  argv.insert(argv.end(), options.begin(), options.end());
  // The simulator's stdout is discarded; its stderr is the log that the loop below polls.
  pid_ = Spawn(argv, terminal_dir, {}, "/dev/null", log_);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    // A simulator that exits first leaves ready_ false and pid_ -1, so the destructor skips it;
    // after ten seconds with neither, ready_ stays false but the process is still killed later.
    if (ReadFile(log_).find("listening on") != std::string::npos) {
      ready_ = true;
      return;
    }
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Simulator::~Simulator() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

std::string Simulator::Transcript() const { return ReadFile(transcript_); }
std::string Simulator::Log() const { return ReadFile(log_); }

bool World::Create(World& world, std::string* error) {
  char pattern[] = "/tmp/ps-e2e-XXXXXX";
  // mkdtemp rewrites `pattern` in place, so it then holds the new folder's path.
  if (::mkdtemp(pattern) == nullptr) {
    *error = std::string("mkdtemp: ") + std::strerror(errno);
    return false;
  }
  world.root = pattern;
  world.work = world.root + "/site/work";
  world.terminal = world.root + "/terminal";
  world.server = world.root + "/nord";  // /tmp/<root>/nord/...: the journal's user is "nord"
  world.odbc = world.root + "/odbc";
  world.journal = world.root + "/journal.sqlite";
  // The folders, including Keoyy for the settings file, are made first, then the two scripts run;
  // && stops at the first failing step.
  const std::string setup = "mkdir -p " + Quote(world.work) + " " + Quote(world.terminal) + " " +
                            Quote(world.server) + " " + Quote(world.odbc) + " " +
                            Quote(world.root + "/Keoyy") +
                            " && " SCRIPTS_DIR "/db/create-sqlite.sh " + Quote(world.journal) +
                            " && " SCRIPTS_DIR "/db/write-odbc-config.sh " + Quote(world.odbc) +
                            " " + Quote("sqlite:JOURNAL:" + world.journal);
  if (std::system(setup.c_str()) != 0) {
    *error = "setting up " + world.root + " failed: " + setup;
    return false;
  }
  // Default settings: data source JOURNAL, dialect SQLITE, empty user and password.
  world.WriteSettings("JOURNAL", "SQLITE");
  return true;
}

// Each setting is a "S;Datenbank;" line followed by a line of a number, a name and the value,
// every line ending in "\r\n".
void World::WriteSettings(const std::string& alias, const std::string& dialect,
                          const std::string& user, const std::string& password) const {
  // ../../Keoyy/96499 seen from the working folder.
  WriteFile(root + "/Keoyy/96499", "S;Datenbank;\r\n3;Alias;" + alias +
                                       "\r\nS;Datenbank;\r\n11;Dialekt;" + dialect +
                                       "\r\nS;Datenbank;\r\n5;Benutzer;" + user +
                                       "\r\nS;Datenbank;\r\n6;Passwort;" + password + "\r\n");
}

void World::Remove() const {
  // An empty root means Create failed before naming a folder, so nothing is removed.
  if (!root.empty()) std::system(("rm -rf " + Quote(root)).c_str());
}

ProcessResult World::RunTool(const std::vector<std::string>& args,
                             std::chrono::seconds timeout) const {
  std::vector<std::string> argv = {PORTALSHUTTLE_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  // These two variables point the tool's ODBC driver manager at this world's configuration, ahead
  // of any inherited values.
  return RunProcess(argv, work, {"ODBCSYSINI=" + odbc, "ODBCINI=" + odbc + "/odbc.ini"}, timeout);
}

std::vector<std::string> World::JournalRows() const {
  // A failed query leaves stdout empty and so yields no rows.
  const ProcessResult result = RunProcess(
      {"/usr/bin/sqlite3", journal,
       "SELECT TRSUSR, TRSTYP, TRSFILE, TRSTRM, TRSSTA FROM O2008TRANSPROT ORDER BY rowid"},
      root, {}, std::chrono::seconds(10));
  std::vector<std::string> rows;
  std::istringstream lines(result.out);
  // sqlite3 joins columns with '|', and a value holding a newline is split across two rows.
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  return rows;
}

}  // namespace ps::e2e
