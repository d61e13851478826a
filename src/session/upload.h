// The terminal's reply to UPLOADFILE: "200 ... BEGIN <length>" CR LF, the file's bytes, then
// "250 END <CRC text>". UploadCollector follows the reply while it grows, decides whether it is
// complete or can never become valid, and then checks it against its declared length and CRC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ps {

struct UploadCheck {
  bool good = false;
  std::string_view body;  // points into the checked reply
};

// Every piece is located by its first occurrence in the whole reply, and no search looks past the
// first zero byte. Each Update() scans only what was appended since the last one, so collecting
// and checking stay linear in the size of the reply.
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
  State Update(std::string_view reply);

  // Locates length field, body and CRC field and compares the body's length and CRC text with the
  // declared ones. Call with the reply of the last Update().
  UploadCheck Check(std::string_view reply) const;

  // The declared length, once the first line has arrived and holds a decimal number.
  std::optional<std::uint64_t> DeclaredLength() const { return declared_length_; }

  // Where the body starts, once the first line has arrived.
  std::optional<std::size_t> BodyOffset() const;

 private:
  // The first occurrence of one marker, searched for piece by piece as the reply grows.
  class Marker {
   public:
    explicit Marker(std::string_view text) : text(text) {}
    void Scan(std::string_view reply, std::size_t limit);

    const std::string_view text;
    std::optional<std::size_t> at;

   private:
    std::size_t scan_from_ = 0;
  };

  std::size_t searchable_ = 0;  // bytes before the first zero byte seen so far
  bool zero_seen_ = false;
  Marker crlf_{"\r\n"};
  Marker end_{"END "};
  Marker end_line_{"250 END"};
  std::optional<std::uint64_t> declared_length_;
};

// Checks a complete reply in one go.
UploadCheck CheckUpload(std::string_view reply);

// Parses a plain decimal number (digits only, no sign, no blanks); empty on anything else.
std::optional<std::uint64_t> ParseDecimal(std::string_view text);

}  // namespace ps
