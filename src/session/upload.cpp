#include "session/upload.h"

#include <string.h>

#include <algorithm>
#include <limits>

#include "checksum/crc16.h"
#include "common/text.h"

namespace ps {

namespace {

constexpr std::string_view kBegin = "BEGIN ";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kEndLine = "250 END";
constexpr std::string_view kEnd = "END ";
// Bytes kept from one piece to the next: a marker split across pieces has at most this many in
// the earlier one, and a body byte is only known to be one once this many bytes follow it.
constexpr std::size_t kCarry = kEndLine.size() - 1;
constexpr std::size_t kEndTextLimit = 1024;

// The declared length: from just after the first "BEGIN " up to the first CR LF.
std::optional<std::uint64_t> LengthField(std::string_view head, std::size_t first_crlf) {
  const std::size_t begin = Pos(kBegin, head.substr(0, first_crlf));
  if (begin == 0) return std::nullopt;
  const std::size_t from = begin - 1 + kBegin.size();
  return ParseDecimal(head.substr(from, first_crlf - from));
}

std::uint16_t CrcUpdate(std::string_view data, std::uint16_t crc) {
  constexpr std::size_t kPiece = std::numeric_limits<std::uint32_t>::max();
  for (std::size_t at = 0; at < data.size(); at += kPiece) {
    const std::size_t n = std::min(kPiece, data.size() - at);
    crc = Crc16Update(data.data() + at, static_cast<std::uint32_t>(n), crc);
  }
  return crc;
}

}  // namespace

std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::optional<std::uint64_t> UploadScanner::BodyOffset() const {
  if (!crlf_) return std::nullopt;
  return *crlf_ + kLineEnd.size();
}

// The first occurrence of `marker` that ends in this piece. One that starts in the carry comes
// first; one lying wholly in the carry would have been found with the piece before.
std::optional<std::uint64_t> UploadScanner::Find(std::string_view marker,
                                                 std::string_view searchable,
                                                 std::uint64_t start) const {
  if (searchable.empty()) return std::nullopt;
  const std::string junction = carry_ + std::string(searchable.substr(0, marker.size() - 1));
  const std::size_t straddling = junction.find(marker);
  if (straddling != std::string::npos && straddling < carry_.size()) {
    return start - carry_.size() + straddling;
  }
  // memmem: a body is searched whole for two markers, at memory speed rather than byte by byte.
  const void* inside = ::memmem(searchable.data(), searchable.size(), marker.data(), marker.size());
  if (inside == nullptr) return std::nullopt;
  return start + static_cast<std::uint64_t>(static_cast<const char*>(inside) - searchable.data());
}

// Runs the CRC over the reply's bytes [from, to), which lie in the carry and in this piece.
void UploadScanner::AddToCrc(std::uint64_t from, std::uint64_t to, std::string_view searchable,
                             std::uint64_t start) {
  if (from >= to) return;
  if (from < start) {
    const std::uint64_t carry_from = start - carry_.size();
    crc_ = CrcUpdate(std::string_view(carry_).substr(from - carry_from, std::min(to, start) - from),
                     crc_);
    from = start;
  }
  if (from < to) crc_ = CrcUpdate(searchable.substr(from - start, to - from), crc_);
}

void UploadScanner::KeepCarry(std::string_view searchable) {
  if (searchable.size() >= kCarry) {
    carry_.assign(searchable.substr(searchable.size() - kCarry));
    return;
  }
  carry_.append(searchable);
  if (carry_.size() > kCarry) carry_.erase(0, carry_.size() - kCarry);
}

UploadScanner::Step UploadScanner::Feed(std::string_view piece) {
  const std::uint64_t start = seen_;
  seen_ += piece.size();
  std::string_view searchable;
  if (!zero_seen_) {
    const std::size_t zero = piece.find('\0');
    zero_seen_ = zero != std::string_view::npos;
    searchable = piece.substr(0, zero);
    searchable_ += searchable.size();
  }

  Step step;
  if (!crlf_) {
    head_.append(searchable);
    crlf_ = Find(kLineEnd, searchable, start);
    if (crlf_) {
      head_.resize(static_cast<std::size_t>(*BodyOffset()));
      declared_length_ = LengthField(head_, static_cast<std::size_t>(*crlf_));
      crc_until_ = *BodyOffset();
    }
  }
  if (crlf_) {
    const std::uint64_t from = std::max(*BodyOffset(), start);
    if (from < searchable_) step.from_body = searchable.substr(from - start);
    if (!declared_length_) {
      step.state = State::kMalformed;
      return step;
    }
  } else if (seen_ > kMaxFirstLine) {
    step.state = State::kMalformed;
    return step;
  }

  if (!end_line_) end_line_ = Find(kEndLine, searchable, start);
  if (!end_) end_ = Find(kEnd, searchable, start);

  if (crlf_ && !body_closed_) {
    std::uint64_t until = searchable_ > kCarry ? searchable_ - kCarry : 0;
    if (end_line_) {
      until = *end_line_;
      body_closed_ = true;
    }
    until = std::max(until, crc_until_);
    AddToCrc(crc_until_, until, searchable, start);
    crc_until_ = until;
  }

  if (end_) {
    const std::uint64_t field = *end_ + kEnd.size();  // lies in this piece: "END " ends here
    crc_field_ = std::string(piece.substr(static_cast<std::size_t>(field - start), 4));
    if (*end_ < start) end_text_ = carry_.substr(carry_.size() - (start - *end_));
    end_text_ += piece.substr(static_cast<std::size_t>(std::max(*end_, start) - start),
                              kEndTextLimit - end_text_.size());
    step.state = State::kComplete;
    return step;
  }
  KeepCarry(searchable);
  if (crlf_ && seen_ - *BodyOffset() > *declared_length_ + kEndSlack) {
    step.state = State::kMalformed;
  }
  return step;
}

std::uint64_t UploadScanner::BodyLength() const {
  if (!crlf_ || !end_line_ || *end_line_ <= *BodyOffset()) return 0;
  return *end_line_ - *BodyOffset();
}

bool UploadScanner::Good() const {
  if (!declared_length_ || !end_) return false;
  const std::uint64_t length = BodyLength();
  return length == *declared_length_ && CrcText(length == 0 ? 0 : crc_) == crc_field_;
}

UploadCollector::State UploadCollector::Update(std::string_view reply) {
  const UploadScanner::Step step = scanner_.Feed(reply.substr(fed_));
  fed_ = reply.size();
  return step.state;
}

UploadCheck UploadCollector::Check(std::string_view reply) const {
  UploadCheck check;
  if (!scanner_.DeclaredLength() || !scanner_.Ended()) return check;
  check.good = scanner_.Good();
  check.body = reply.substr(static_cast<std::size_t>(*scanner_.BodyOffset()),
                            static_cast<std::size_t>(scanner_.BodyLength()));
  return check;
}

UploadCheck CheckUpload(std::string_view reply) {
  UploadCollector collector;
  collector.Update(reply);
  return collector.Check(reply);
}

}  // namespace ps
