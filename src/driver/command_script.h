// The conversation with the terminal, written down before connecting: a list of lines whose first
// three characters are the reply code expected to the command that follows from character 4 on.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "session/download_source.h"
#include "session/script_line.h"

namespace ps {

// The generator behind the /d: numbers. It starts from the same state in every process, so a run
// always draws 184549 first and 584604 second.
class FixedSeedRandom {
 public:
  // The next number from 0 to 999999.
  std::uint32_t Next();

 private:
  std::uint64_t state_ = 0x00000000015A4E36ULL;
};

// Seven-letter prefix and "ddmmyyyyhhnnss" of `local_time`: user name and password for the
// terminal.
std::string LoginWord(const std::tm& local_time);

// TYP=1 "<terminal file>" /d:<number>
std::string ParameterText(const std::string& terminal_file, std::uint32_t number);

// "<CRC text> <length>" of a parameter text.
std::string CheckPrefix(const std::string& parameter_text);

// What the driver knows when it writes the script.
struct ScriptRequest {
  std::string transfer_typ;
  std::string source_file;
  std::string target_file;
  std::string delete_flag;
  std::tm local_time{};
};

struct ScriptResult {
  TCommandScript script;
  // Download only: the begin line, which the session also starts with as its current line.
  std::string download_begin_line;
  // Download only: the server file does not exist or is no regular file; the run ends at once.
  bool source_file_missing = false;
  // Download only: why the server file cannot be sent, for the report.
  std::string source_problem;
  // Download only: the server file as announced, to be handed to the session for the send.
  std::optional<DownloadSource> source;
};

// Builds the script for an upload or download request; `random` supplies the /d: numbers.
ScriptResult BuildCommandScript(const ScriptRequest& request, FixedSeedRandom& random);

}  // namespace ps
