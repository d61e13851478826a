/*
 * Turns UTF-16 database text into UTF-8 fit for display, then measures, pads, HTML-escapes or
 * trims that UTF-8. DisplayText joins surrogate pairs into one code point, replaces lone
 * surrogates and masks control characters, and only then hands each code point to AppendUtf8.
 */
#include "report/display_text.h"

namespace ps::report {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// C0 is below 0x20, DEL is 0x7F, and C1 is 0x80 to 0x9F.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Picks 1 to 4 bytes by range; input from DisplayText never exceeds 0x10FFFF.
void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string DisplayText(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // A pair needs a high surrogate directly followed by a low one. Example: D83D DE00 gives
      // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      c = kReplacement;
    }
    AppendUtf8(IsControl(c) ? U'?' : c, out);
  }
  return out;
}

std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t width = 0;
  for (const char c : utf8) {
    // Counts every byte that is not a continuation byte (10xxxxxx), so each code point counts
    // once: "é" (C3 A9) counts 1.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

std::string PaddedTo(std::string_view utf8, std::size_t width) {
  std::string out(utf8);
  const std::size_t shown = DisplayWidth(utf8);
  // Text already as wide as `width` or wider is returned unchanged, never cut.
  if (shown < width) out.append(width - shown, ' ');
  return out;
}

std::string HtmlEscaped(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// With no '.', find gives npos and the whole text stays: "12:30:05.123" becomes "12:30:05", while
// "12:30:05" is unchanged.
std::string ShownTime(std::string_view time) { return std::string(time.substr(0, time.find('.'))); }

}  // namespace ps::report
