#include "session/upload.h"

#include <algorithm>
#include <limits>

#include "checksum/crc16.h"
#include "common/text.h"

namespace ps {

namespace {

constexpr std::string_view kBegin = "BEGIN ";

// The declared length: from just after the first "BEGIN " up to the first CR LF.
std::optional<std::uint64_t> LengthField(std::string_view reply, std::size_t first_crlf) {
  const std::size_t begin = Pos(kBegin, reply.substr(0, first_crlf));
  if (begin == 0) return std::nullopt;
  const std::size_t from = begin - 1 + kBegin.size();
  return ParseDecimal(reply.substr(from, first_crlf - from));
}

std::uint16_t CrcOf(std::string_view data) {
  std::uint16_t crc = 0;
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

void UploadCollector::Marker::Scan(std::string_view reply, std::size_t limit) {
  if (at || scan_from_ >= limit) return;
  const std::size_t found = reply.substr(0, limit).find(text, scan_from_);
  if (found != std::string_view::npos) {
    at = found;
    return;
  }
  // Resume far enough back that a marker split across two appends is still found.
  scan_from_ = limit >= text.size() - 1 ? limit - (text.size() - 1) : 0;
}

std::optional<std::size_t> UploadCollector::BodyOffset() const {
  if (!crlf_.at) return std::nullopt;
  return *crlf_.at + 2;
}

UploadCollector::State UploadCollector::Update(std::string_view reply) {
  if (!zero_seen_) {
    const std::size_t zero = reply.find('\0', searchable_);
    zero_seen_ = zero != std::string_view::npos;
    searchable_ = zero_seen_ ? zero : reply.size();
  }

  if (!crlf_.at) {
    crlf_.Scan(reply, searchable_);
    if (crlf_.at) {
      declared_length_ = LengthField(reply, *crlf_.at);
      if (!declared_length_) return State::kMalformed;
    } else if (reply.size() > kMaxFirstLine) {
      return State::kMalformed;
    }
  }

  end_line_.Scan(reply, searchable_);
  end_.Scan(reply, searchable_);
  if (end_.at) return State::kComplete;

  if (crlf_.at && reply.size() - *BodyOffset() > *declared_length_ + kEndSlack) {
    return State::kMalformed;
  }
  return State::kCollecting;
}

UploadCheck UploadCollector::Check(std::string_view reply) const {
  UploadCheck check;
  if (!declared_length_ || !end_.at) return check;
  const std::size_t body_from = *BodyOffset();
  if (end_line_.at && *end_line_.at > body_from) {
    check.body = reply.substr(body_from, *end_line_.at - body_from);
  }
  const std::string declared_crc = Copy(reply, *end_.at + 1 + end_.text.size(), 4);
  check.good = check.body.size() == *declared_length_ && CrcText(CrcOf(check.body)) == declared_crc;
  return check;
}

UploadCheck CheckUpload(std::string_view reply) {
  UploadCollector collector;
  collector.Update(reply);
  return collector.Check(reply);
}

}  // namespace ps
