/*
 * Implements the byte-string helpers: 1-based search and slicing, trimming a reply's line end,
 * masking control bytes for status lines and stderr reports, and Windows-1252 case mapping.
 * StatusFromReply builds on LessLastTwo and IsControlByte, and MaskControlBytes widens
 * IsControlByte by the range 0x80-0x9F.
 */
#include "common/text.h"

#include <algorithm>

namespace ps {

std::size_t Pos(std::string_view needle, std::string_view text) {
  // The text is cut at its first zero byte before the empty-needle check, so searching "ab\0cd"
  // for "cd" gives 0.
  const std::size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  // An empty needle yields 0, so Contains reports it as absent.
  if (needle.empty()) return 0;
  const std::size_t at = text.find(needle);
  // The 0-based find result plus one: "b" in "abc" gives 2.
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string Copy(std::string_view text, std::size_t index, std::size_t count) {
  // Index 0 is treated as 1.
  if (index < 1) index = 1;
  if (index > text.size()) return {};
  // substr clamps the count: Copy("abc", 2, 10) gives "bc".
  return std::string(text.substr(index - 1, count));
}

std::string LessLastTwo(std::string_view text) {
  // Below two characters, size() - 2 would wrap around; "abc" gives "a".
  if (text.size() < 3) return {};
  return std::string(text.substr(0, text.size() - 2));
}

bool IsControlByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

std::string StatusFromReply(std::string_view reply) {
  std::string status = LessLastTwo(reply);
  // find_first_of gives npos when no CR, LF or zero byte occurs, so min keeps the whole text. The
  // explicit length 3 makes the zero byte part of the set instead of ending the literal.
  status.resize(std::min(status.size(), status.find_first_of(std::string_view("\r\n\0", 3))));
  std::replace_if(status.begin(), status.end(), IsControlByte, '?');
  return status;
}

std::string MaskControlBytes(std::string_view text) {
  std::string masked(text);
  std::replace_if(
      masked.begin(), masked.end(),
      [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return IsControlByte(c) || (byte >= 0x80 && byte <= 0x9F);
      },
      '?');
  return masked;
}

char LowerCp1252(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'A' && b <= 'Z') return static_cast<char>(b + 32);
  // Accented capitals 0xC0-0xDE (except the multiplication sign 0xD7) map 0x20 up.
  if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return static_cast<char>(b + 0x20);
  switch (b) {
    case 0x8A:
      return static_cast<char>(0x9A);  // S caron
    case 0x8C:
      return static_cast<char>(0x9C);  // OE
    case 0x8E:
      return static_cast<char>(0x9E);  // Z caron
    case 0x9F:
      return static_cast<char>(0xFF);  // Y diaeresis
    default:
      return c;
  }
}

std::string LowerCp1252(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return LowerCp1252(c); });
  return out;
}

bool EqualsIgnoringCase(std::string_view text, std::string_view upper_word) {
  if (text.size() != upper_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Only `text` is upper-cased, and only a-z, so `upper_word` must be in capitals: "dnl" matches
    // "DNL", but nothing matches "Dnl".
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != upper_word[i]) return false;
  }
  return true;
}

}  // namespace ps
