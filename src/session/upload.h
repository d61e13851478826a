// The terminal's reply to UPLOADFILE: "200 ... BEGIN <length>" CR LF, the file's bytes, then
// "250 END <CRC text>". UploadScanner follows the reply piece by piece as it arrives, without
// keeping it: it decides whether the reply is complete or can never become valid, hands on the
// bytes from the body on so they can be stored as they come, and checks the body's length and CRC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ps {

// Every piece is located by its first occurrence in the whole reply, and no search looks past the
// first zero byte. Only the first line, the last few bytes of the previous piece and the CRC field
// are kept, so memory stays the same whatever the length of the reply.
class UploadScanner {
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

  struct Step {
    State state = State::kCollecting;
    // The bytes of this piece from the body's start on and before the first zero byte: the body
    // and what follows it, as far as a search may see it. A view into the piece.
    std::string_view from_body;
  };

  // Takes the next piece of the reply. Call only while the state is kCollecting.
  Step Feed(std::string_view piece);

  std::uint64_t Seen() const { return seen_; }
  // Bytes before the first zero byte.
  std::uint64_t Searchable() const { return searchable_; }
  // The reply before its body (while the first line is incomplete: all of it so far), up to the
  // first zero byte.
  const std::string& Head() const { return head_; }
  // The declared length, once the first line has arrived and holds a decimal number.
  std::optional<std::uint64_t> DeclaredLength() const { return declared_length_; }
  // Where the body starts, once the first line has arrived.
  std::optional<std::uint64_t> BodyOffset() const;

  // Once complete: the body is the reply from BodyOffset() up to the first "250 END" (empty when
  // that is missing or comes before the body); Good() when its length and CRC text are the
  // declared ones.
  bool Ended() const { return end_.has_value(); }
  std::uint64_t BodyLength() const;
  bool Good() const;
  // The reply from "END " on, as far as it had arrived (at most 1 KiB).
  const std::string& EndText() const { return end_text_; }

 private:
  std::optional<std::uint64_t> Find(std::string_view marker, std::string_view searchable,
                                    std::uint64_t start) const;
  void AddToCrc(std::uint64_t from, std::uint64_t to, std::string_view searchable,
                std::uint64_t start);
  void KeepCarry(std::string_view searchable);

  std::uint64_t seen_ = 0;
  std::uint64_t searchable_ = 0;
  bool zero_seen_ = false;
  std::string head_;
  // The last bytes before the current piece that a search may see, for markers and body bytes
  // that straddle two pieces.
  std::string carry_;
  std::optional<std::uint64_t> crlf_;
  std::optional<std::uint64_t> end_line_;
  std::optional<std::uint64_t> end_;
  std::optional<std::uint64_t> declared_length_;
  // The CRC runs over body bytes once no "250 END" can start at them any more.
  std::uint64_t crc_until_ = 0;
  bool body_closed_ = false;
  std::uint16_t crc_ = 0;
  std::string crc_field_;
  std::string end_text_;
};

struct UploadCheck {
  bool good = false;
  std::string_view body;  // points into the checked reply
};

// The scanner over a reply held whole in memory, as it grows: each Update() passes only what was
// appended since the last one.
class UploadCollector {
 public:
  using State = UploadScanner::State;

  // Call after every append to `reply`.
  State Update(std::string_view reply);
  // Locates the body and checks it. Call with the reply of the last Update().
  UploadCheck Check(std::string_view reply) const;
  std::optional<std::uint64_t> DeclaredLength() const { return scanner_.DeclaredLength(); }

 private:
  UploadScanner scanner_;
  std::size_t fed_ = 0;
};

// Checks a complete reply in one go.
UploadCheck CheckUpload(std::string_view reply);

// Parses a plain decimal number (digits only, no sign, no blanks); empty on anything else.
std::optional<std::uint64_t> ParseDecimal(std::string_view text);

}  // namespace ps
