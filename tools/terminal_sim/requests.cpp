/*
 * Checks and takes apart the argument text of the file commands. For UPLOADFILE and DELETEFILE,
 * the CRC text and length in front must match the parameter text that follows before the quoted
 * name is read. For a download, the name, size and digest are read from the end backwards. Each
 * result starts as kMalformed. Only a fully parsed request gets kOk, or kBadName when its name
 * could leave the folder.
 */
#include "terminal_sim/requests.h"

#include <charconv>
#include <optional>

#include "terminal_sim/crc16_arc.h"

namespace ps::terminal {
namespace {

constexpr std::string_view kTypePrefix = "TYP=1 \"";

bool IsDecimal(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<unsigned long long> ParseSize(std::string_view text) {
  if (!IsDecimal(text)) return std::nullopt;
  unsigned long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool MatchesCheckPrefix(std::string_view crc_text, std::string_view length_text,
                        std::string_view parameters) {
  // Both must match exactly: the CRC as four upper-case digits and the length as plain decimal.
  // "0a3f" and "012" therefore count as mismatches.
  return crc_text == CrcHex(Crc16Arc(parameters)) &&
         length_text == std::to_string(parameters.size());
}

// The name between `TYP=1 "` and the quote at `closing_quote`.
std::optional<std::string> QuotedName(std::string_view text, std::size_t closing_quote) {
  // A closing quote right after the prefix gives an empty name. That passes here, and the callers
  // turn it into kBadName.
  if (!text.starts_with(kTypePrefix) || closing_quote == std::string_view::npos ||
      closing_quote < kTypePrefix.size()) {
    return std::nullopt;
  }
  return std::string(text.substr(kTypePrefix.size(), closing_quote - kTypePrefix.size()));
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  // The explicit length of 2 keeps the zero byte in the search set; a plain literal would end at
  // it.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

FileRequest ParseFileRequest(std::string_view arguments) {
  FileRequest request;
  const std::size_t first_blank = arguments.find(' ');
  const std::size_t second_blank = arguments.find(' ', first_blank + 1);
  if (first_blank == std::string_view::npos || second_blank == std::string_view::npos) {
    return request;
  }
  const std::string_view parameters = arguments.substr(second_blank + 1);
  if (!MatchesCheckPrefix(arguments.substr(0, first_blank),
                          arguments.substr(first_blank + 1, second_blank - first_blank - 1),
                          parameters)) {
    request.verdict = Verdict::kCheckMismatch;
    return request;
  }
  // rfind takes the last quote followed by /d:, so in TYP=1 "a" /d:1" /d:2 the name is a" /d:1.
  const std::size_t marker = parameters.rfind("\" /d:");
  const auto name = QuotedName(parameters, marker);
  // The number after /d: is only checked to be decimal; its value is not used.
  if (!name || !IsDecimal(parameters.substr(marker + 5))) return request;
  request.name = *name;
  request.verdict = IsPlainFileName(request.name) ? Verdict::kOk : Verdict::kBadName;
  return request;
}

DownloadRequest ParseDownloadRequest(std::string_view arguments) {
  DownloadRequest request;
  // Parsing from the right lets the name hold blanks. The last " /C:" ends the size, the last
  // blank before it starts the size, and a quote must sit just before that blank.
  const std::size_t digest_marker = arguments.rfind(" /C:");
  if (digest_marker == std::string_view::npos) return request;
  const std::string_view head = arguments.substr(0, digest_marker);
  const std::size_t size_blank = head.rfind(' ');
  if (size_blank == std::string_view::npos || size_blank == 0 || head[size_blank - 1] != '"') {
    return request;
  }
  const auto name = QuotedName(head, size_blank - 1);
  const auto size = ParseSize(head.substr(size_blank + 1));
  if (!name || !size) return request;
  request.name = *name;
  request.size = *size;
  // The digest text is kept as sent, so Download's comparison with the upper-case computed digest
  // is case-sensitive.
  request.digest = std::string(arguments.substr(digest_marker + 4));
  request.verdict = IsPlainFileName(request.name) ? Verdict::kOk : Verdict::kBadName;
  return request;
}

}  // namespace ps::terminal
