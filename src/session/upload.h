// The terminal's reply to UPLOADFILE: "200 ... BEGIN <length>" CR LF, the file's bytes, then
// "250 END <CRC text>". UploadCollector decides, while the reply grows, whether it is complete or
// can never become valid; CheckUpload locates the pieces and verifies length and CRC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ps {

// Watches a growing reply. Each Update() scans only what was appended since the last one, so
// collecting stays linear in the size of the reply.
class UploadCollector {
 public:
  enum class State {
    kCollecting,  // "END " not seen yet and the reply may still become valid
    kComplete,    // "END " has arrived: the reply can be checked
    kMalformed,   // the reply can never pass the check (bad length field, overlong, no end)
  };

  // A first line longer than this without CR LF is no upload reply.
  static constexpr std::size_t kMaxFirstLine = 1024;
  // Bytes allowed after the declared body before "END " must have shown up ("250 END " is 8).
  static constexpr std::size_t kEndSlack = 8;

  // Call after every append to `reply`.
  State Update(const std::string& reply);

  // The declared length, once the first line has arrived and holds a decimal number.
  std::optional<std::uint64_t> DeclaredLength() const { return declared_length_; }

  // Where the body starts, once the first line has arrived.
  std::optional<std::size_t> BodyOffset() const {
    return first_crlf_ ? std::optional<std::size_t>(*first_crlf_ + 2) : std::nullopt;
  }

 private:
  std::size_t searchable_ = 0;  // bytes before the first zero byte seen so far
  bool zero_seen_ = false;      // searches never look past a zero byte
  std::size_t crlf_scan_from_ = 0;
  std::optional<std::size_t> first_crlf_;
  std::size_t end_scan_from_ = 0;
  std::optional<std::uint64_t> declared_length_;
};

struct UploadCheck {
  bool good = false;
  std::string_view body;  // points into the checked reply
};

// Locates length field, body and CRC field by their first occurrences and compares the body's
// length and CRC text with the declared ones. A length field that is not a decimal number fails.
UploadCheck CheckUpload(std::string_view reply);

// Parses a plain decimal number (digits only, no sign, no blanks); empty on anything else.
std::optional<std::uint64_t> ParseDecimal(std::string_view text);

}  // namespace ps
