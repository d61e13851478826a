// Whole runs of build/portalshuttle against the terminal simulator, as an operator would start
// them: each test lives in a private network namespace with the simulator on 127.0.0.1:5010, a
// working folder below the settings file, and a SQLite journal behind an ODBC data source.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace ps::e2e {

struct ProcessResult {
  int exit_code = -1;
  bool timed_out = false;
  std::string out;
  std::string err;
  std::chrono::milliseconds elapsed{0};
};

// Runs `argv` in `cwd` with `env` added to the environment; kills it after `timeout`.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::vector<std::string>& env, std::chrono::seconds timeout);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& contents);
bool FileExists(const std::string& path);
std::vector<std::string> ListFolder(const std::string& path);

// The terminal simulator running in the background for one test.
class Simulator {
 public:
  // Listens on `address`:5010; keeps its transcript and log in `log_dir`.
  Simulator(const std::string& terminal_dir, const std::string& log_dir,
            const std::vector<std::string>& options, const std::string& address = "127.0.0.1");
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  bool ready() const { return ready_; }
  // Command lines the simulator received, one per line.
  std::string Transcript() const;
  std::string Log() const;

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
  std::string transcript_;
  std::string log_;
};

// A journal row as stored, columns separated by '|'.
struct World {
  std::string root;
  std::string work;      // the working folder; the settings file is ../../Keoyy/96499 from here
  std::string terminal;  // the simulator's files
  std::string server;    // files on the server side, journaled under the user "nord"
  std::string odbc;      // ODBCSYSINI
  std::string journal;   // the SQLite journal file

  // Creates everything under a fresh temporary folder; `error` says what failed.
  static bool Create(World& world, std::string* error);
  void Remove() const;

  // The journal's data source, dialect, user and password in the settings file.
  void WriteSettings(const std::string& alias, const std::string& dialect,
                     const std::string& user = "", const std::string& password = "") const;

  ProcessResult RunTool(const std::vector<std::string>& args,
                        std::chrono::seconds timeout = std::chrono::seconds(60)) const;
  // TRSUSR|TRSTYP|TRSFILE|TRSTRM|TRSSTA of every journal row, oldest first.
  std::vector<std::string> JournalRows() const;
};

}  // namespace ps::e2e
