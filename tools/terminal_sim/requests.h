// Reading the arguments of the file commands the tool sends: the check prefix and parameter text
// of UPLOADFILE and DELETEFILE, and the announcement of a download.
#pragma once

#include <string>
#include <string_view>

namespace ps::terminal {

enum class Verdict {
  kOk,
  kCheckMismatch,  // CRC text or length of the parameter text wrong
  kMalformed,
  kBadName,  // not a plain name inside the terminal's folder
};

struct FileRequest {
  Verdict verdict = Verdict::kMalformed;
  std::string name;
};

struct DownloadRequest {
  Verdict verdict = Verdict::kMalformed;
  std::string name;
  unsigned long long size = 0;
  std::string digest;
};

// `arguments` follow "UPLOADFILE " or "DELETEFILE ": <CRC text> <length> TYP=1 "name" /d:N
FileRequest ParseFileRequest(std::string_view arguments);

// `arguments` follow "DOWNLOADFILE BEGIN ": TYP=1 "name" <size> /C:<digest>
DownloadRequest ParseDownloadRequest(std::string_view arguments);

// A name that stays inside the terminal's folder: no '/', no zero byte, not "." or "..".
bool IsPlainFileName(std::string_view name);

}  // namespace ps::terminal
