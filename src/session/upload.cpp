#include "session/upload.h"

#include <algorithm>
#include <limits>

#include "checksum/crc16.h"
#include "common/text.h"

namespace ps {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kBegin = "BEGIN ";
constexpr std::string_view kEnd = "END ";
constexpr std::string_view kEndLine = "250 END";

// First occurrence of `needle` in text[from, limit), as a 0-based index.
std::optional<std::size_t> FindIn(std::string_view text, std::string_view needle, std::size_t from,
                                  std::size_t limit) {
  if (from >= limit) return std::nullopt;
  const std::size_t at = text.substr(0, limit).find(needle, from);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

// Where an interrupted search resumes: far enough back that a marker split across two appends is
// still found.
std::size_t ResumeFrom(std::size_t scanned_up_to, std::string_view needle) {
  return scanned_up_to >= needle.size() - 1 ? scanned_up_to - (needle.size() - 1) : 0;
}

std::optional<std::uint64_t> LengthField(std::string_view reply, std::size_t first_crlf) {
  const std::size_t begin = Pos(kBegin, reply);
  if (begin == 0) return std::nullopt;
  const std::size_t from = begin - 1 + kBegin.size();
  if (from > first_crlf) return std::nullopt;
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

UploadCollector::State UploadCollector::Update(const std::string& reply) {
  if (!zero_seen_) {
    const std::size_t zero = reply.find('\0', searchable_);
    zero_seen_ = zero != std::string::npos;
    searchable_ = zero_seen_ ? zero : reply.size();
  }

  if (!first_crlf_) {
    first_crlf_ = FindIn(reply, kCrLf, crlf_scan_from_, searchable_);
    crlf_scan_from_ = ResumeFrom(searchable_, kCrLf);
    if (first_crlf_) {
      declared_length_ = LengthField(reply, *first_crlf_);
      if (!declared_length_) return State::kMalformed;
    } else if (reply.size() > kMaxFirstLine) {
      return State::kMalformed;
    }
  }

  if (FindIn(reply, kEnd, end_scan_from_, searchable_)) return State::kComplete;
  end_scan_from_ = ResumeFrom(searchable_, kEnd);

  if (first_crlf_) {
    const std::size_t after_first_line = reply.size() - (*first_crlf_ + kCrLf.size());
    if (after_first_line > *declared_length_ + kEndSlack) return State::kMalformed;
  }
  return State::kCollecting;
}

UploadCheck CheckUpload(std::string_view reply) {
  UploadCheck check;
  const std::size_t p = Pos(kCrLf, reply);
  if (p == 0) return check;
  const std::size_t first_crlf = p - 1;
  const auto declared = LengthField(reply, first_crlf);
  if (!declared) return check;

  const std::size_t body_from = first_crlf + kCrLf.size();
  const std::size_t q = Pos(kEndLine, reply);
  if (q != 0 && q - 1 > body_from) check.body = reply.substr(body_from, q - 1 - body_from);

  const std::size_t e = Pos(kEnd, reply);
  const std::string declared_crc = e == 0 ? std::string() : Copy(reply, e + kEnd.size(), 4);

  check.good = check.body.size() == *declared && CrcText(CrcOf(check.body)) == declared_crc;
  return check;
}

}  // namespace ps
