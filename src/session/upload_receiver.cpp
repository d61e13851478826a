#include "session/upload_receiver.h"

#include <algorithm>

namespace ps {

UploadReceiver::Outcome UploadReceiver::Take(std::string_view piece) {
  const UploadScanner::Step step = scanner_.Feed(piece);
  if (!space_checked_ && scanner_.DeclaredLength()) {
    space_checked_ = true;
    const std::string error = file_.CheckSpace(*scanner_.DeclaredLength());
    if (!error.empty()) {
      storing_ = false;
      unstored_.assign(step.from_body);
      return Outcome::kMalformed;
    }
  }
  if (storing_ && !step.from_body.empty()) {
    store_error_ = file_.Append(step.from_body);
    if (!store_error_.empty()) {
      storing_ = false;
      return Outcome::kStoreFailed;
    }
    stored_ += step.from_body.size();
  }
  switch (step.state) {
    case UploadScanner::State::kCollecting:
      return Outcome::kCollecting;
    case UploadScanner::State::kComplete:
      return Outcome::kComplete;
    case UploadScanner::State::kMalformed:
      break;
  }
  return Outcome::kMalformed;
}

void UploadReceiver::WriteTranscript(std::FILE* out) {
  // As "%s" of the reply less its last two bytes: up to the first zero byte.
  const std::uint64_t whole = scanner_.Seen() < 3 ? 0 : scanner_.Seen() - 2;
  std::uint64_t left = std::min(whole, scanner_.Searchable());
  const std::string& head = scanner_.Head();
  const std::size_t from_head =
      static_cast<std::size_t>(std::min<std::uint64_t>(left, head.size()));
  std::fwrite(head.data(), 1, from_head, out);
  left -= from_head;
  char block[64 * 1024];
  for (std::uint64_t offset = 0; left > 0 && offset < stored_;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof block));
    const std::size_t got = file_.ReadBack(offset, block, want);
    if (got == 0) break;
    std::fwrite(block, 1, got, out);
    offset += got;
    left -= got;
  }
  const std::size_t from_unstored =
      static_cast<std::size_t>(std::min<std::uint64_t>(left, unstored_.size()));
  std::fwrite(unstored_.data(), 1, from_unstored, out);
}

}  // namespace ps
