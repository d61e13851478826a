// Receives the terminal's upload reply straight into the replacement of the target file: each
// piece is scanned and its bytes from the body on are appended to the temporary file as they
// arrive, so memory stays small whatever the declared length. What the file holds beyond the body
// (the end line, anything after it) is cut off when the file is stored.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/safe_file.h"
#include "session/upload.h"

namespace ps {

class UploadReceiver {
 public:
  enum class Outcome { kCollecting, kComplete, kMalformed, kStoreFailed };

  explicit UploadReceiver(FileOps& ops = PosixFileOps()) : file_(ops) {}

  // Opens the replacement of `target`; the reason of a failure, else empty.
  std::string Open(const std::string& target) { return file_.Open(target); }

  // Takes the next piece of the reply. A declared length larger than the space left in the
  // target's file system makes the reply malformed before any of its body is stored.
  Outcome Take(std::string_view piece);

  const UploadScanner& Scanner() const { return scanner_; }
  // Why storing failed (kStoreFailed, or a failed Store()).
  const std::string& StoreError() const { return store_error_; }

  // Writes the reply as received up to its first zero byte, less its last two bytes, to `out`.
  void WriteTranscript(std::FILE* out);

  // Stores the checked body under the target; the reason of a failure, else empty.
  std::string Store() { return store_error_ = file_.Commit(scanner_.BodyLength()); }

 private:
  UploadScanner scanner_;
  ReplacementFile file_;
  bool space_checked_ = false;
  bool storing_ = true;
  std::string store_error_;
  // Bytes from the body on that were not stored (the reply failed before): kept for the
  // transcript only, at most one piece.
  std::string unstored_;
  std::uint64_t stored_ = 0;
};

}  // namespace ps
