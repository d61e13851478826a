// Byte-string helpers shared by the subsystems. Texts are std::string holding Windows-1252 bytes;
// positions count from 1, as the protocol and message rules are stated that way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ps {

// 1-based position of the first occurrence of `needle` in `text`, 0 when absent. The search
// stops at the first zero byte of `text`: nothing behind a zero byte is ever found.
std::size_t Pos(std::string_view needle, std::string_view text);

inline bool Contains(std::string_view text, std::string_view needle) {
  return Pos(needle, text) != 0;
}

// `count` characters from 1-based `index`; shorter or empty where `text` ends sooner.
std::string Copy(std::string_view text, std::size_t index, std::size_t count);

// The text less its last two characters (a reply less its CR LF); empty below three characters.
std::string LessLastTwo(std::string_view text);

// 0x00-0x1F and 0x7F.
bool IsControlByte(char c);

// The status a terminal's reply gives the run: LessLastTwo of the reply, ending at its first CR,
// LF or zero byte, with every other control byte shown as '?'. Whatever a terminal sends, the
// status stays one line and cannot move the cursor or forge the lines that follow it.
std::string StatusFromReply(std::string_view reply);

// `text` with every byte a terminal may act on shown as '?': 0x00-0x1F, 0x7F, and 0x80-0x9F
// (C1 controls in Latin-1 terminals, and the second byte of a C1 control in UTF-8 ones). For
// texts of any origin that go into a report on stderr: they cannot end its line or move the
// cursor. The code page's few printable characters in 0x80-0x9F are masked as well.
std::string MaskControlBytes(std::string_view text);

// Windows-1252 case mapping: A-Z and the code page's accented letters.
char LowerCp1252(char c);
std::string LowerCp1252(std::string_view text);

// True when `text` equals the ASCII word `upper_word` apart from letter case.
bool EqualsIgnoringCase(std::string_view text, std::string_view upper_word);

}  // namespace ps
