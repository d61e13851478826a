// The run's own report on stderr: whenever a run ends with a non-zero exit code, one line says
// what failed and with which terminal or file, so that a scheduler's log tells an operator what
// to fix. Every text that came from the terminal, the arguments or the file system is masked
// (common/text.h), so that none of it can add lines or act on the operator's terminal.
#pragma once

#include <string>
#include <vector>

namespace ps {

// What a run was asked to do, as far as the arguments tell.
struct RunRequest {
  std::string transfer_typ;
  std::string terminal_name;
  std::string source_file;
  std::string target_file;
};

// Why the arguments do not make a run; `args` holds the tool's own name first.
std::string WrongArgumentsReason(const std::vector<std::string>& args);

// "upload of "<vonDatei>" from terminal <name> to "<nachDatei>" failed: <reason>", or the
// download's form, without the caption.
std::string TransferFailure(const RunRequest& request, const std::string& reason);

// Writes "<title>: <what>" and a line feed on stderr.
void ReportOnStderr(const std::string& what);

}  // namespace ps
