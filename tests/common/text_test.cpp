#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

namespace ps {
namespace {

using namespace std::string_literals;

TEST(PosTest, FindsFirstOccurrenceCountingFromOne) {
  EXPECT_EQ(Pos("END ", "250 END 1234 END "), 5u);
  EXPECT_EQ(Pos("x", "abc"), 0u);
  EXPECT_EQ(Pos("", "abc"), 0u);
  EXPECT_EQ(Pos("error", "ERROR"), 0u) << "case matters";
}

TEST(PosTest, StopsAtTheFirstZeroByte) {
  EXPECT_EQ(Pos("END ", "200\0END "s), 0u);
  EXPECT_EQ(Pos("20", "200\0END "s), 1u);
}

TEST(CopyTest, ShortensWhereTheTextEnds) {
  EXPECT_EQ(Copy("200DOWNLOADFILE", 4, 8), "DOWNLOAD");
  EXPECT_EQ(Copy("200", 4, 8), "");
  EXPECT_EQ(Copy("20", 1, 3), "20");
}

TEST(LessLastTwoTest, DropsTwoCharactersAndEmptiesShortTexts) {
  EXPECT_EQ(LessLastTwo("200 OK\r\n"), "200 OK");
  EXPECT_EQ(LessLastTwo("abc"), "a");
  EXPECT_EQ(LessLastTwo("ab"), "");
  EXPECT_EQ(LessLastTwo(""), "");
}

// The status taken from a terminal's reply is one line that cannot steer the screen.
TEST(StatusFromReplyTest, EndsAtTheFirstLineBreakOrZeroAndMasksControlBytes) {
  const struct {
    std::string reply;
    std::string status;
  } cases[] = {
      {"250 File \"Leser.dta\" received\r\n", "250 File \"Leser.dta\" received"},
      {"421 busy\r\n", "421 busy"},
      {"2", ""},
      {"500 x\x1b[2K\r\nDatei \"/srv/a.dta\" erfolgreich empfangen und gespeichert\r\n",
       "500 x?[2K"},
      {"500 a\rb\r\n", "500 a"},
      {"500 a\nb\r\n", "500 a"},
      {"500 a\0b\r\n"s, "500 a"},
      {"500 \x01\x07\t\x7F\x80\xE4\xFF\r\n", "500 ????\x80\xE4\xFF"},
      {"500 \"q\" \\ b\r\n", "500 \"q\" \\ b"},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusFromReply(c.reply), c.status) << c.reply;
}

TEST(MaskControlBytesTest, MasksEveryByteATerminalMayActOnAndKeepsTheRest) {
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  const std::string masked = MaskControlBytes(every_byte);
  ASSERT_EQ(masked.size(), 256u);
  for (int byte = 0; byte < 256; ++byte) {
    const bool acted_on = byte < 0x20 || (byte >= 0x7F && byte <= 0x9F);
    EXPECT_EQ(masked[byte], acted_on ? '?' : static_cast<char>(byte)) << byte;
  }
  // UTF-8 CSI (C2 9B) loses its second byte; Latin-1 umlauts stay.
  EXPECT_EQ(MaskControlBytes("a\xC2\x9B"
                             "2J \xE4\r\n"),
            "a\xC2?2J \xE4??");
}

// Every byte's small form in Windows-1252, written out from the code page's own definition (each
// character's lower case, encoded back), one row per 16 bytes from 0x00. The five bytes the code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stay as they are, as do the small letters
// whose capital lies outside the code page (0x83 f-hook, 0xB5 micro, 0xDF sharp s).
constexpr unsigned char kCp1252Lower[256] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x9A, 0x8B, 0x9C, 0x8D, 0x9E, 0x8F,
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0xFF,
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xD7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

TEST(LowerCp1252Test, MapsEveryByteAsTheCodePageDefinesIt) {
  std::string all_bytes;
  std::string all_lowered;
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const char lowered = static_cast<char>(kCp1252Lower[byte]);
    EXPECT_EQ(LowerCp1252(c), lowered) << "byte 0x" << std::hex << byte;
    all_bytes += c;
    all_lowered += lowered;
  }
  EXPECT_EQ(LowerCp1252(all_bytes), all_lowered);
}

TEST(LowerCp1252Test, MapsAsciiAndAccentedCapitals) {
  EXPECT_EQ(LowerCp1252("ABC.Dta"), "abc.dta");
  EXPECT_EQ(LowerCp1252("\xC4\xD6\xDC\xDF"), "\xE4\xF6\xFC\xDF");  // ÄÖÜ -> äöü, ß stays
  EXPECT_EQ(LowerCp1252("\xD7\x8A\x9F"), "\xD7\x9A\xFF");          // × stays, Š -> š, Ÿ -> ÿ
}

TEST(EqualsIgnoringCaseTest, ComparesAsciiLetters) {
  EXPECT_TRUE(EqualsIgnoringCase("uPl", "UPL"));
  EXPECT_TRUE(EqualsIgnoringCase("/d", "/D"));
  EXPECT_FALSE(EqualsIgnoringCase("UPLX", "UPL"));
  EXPECT_FALSE(EqualsIgnoringCase("", "DNL"));
}

}  // namespace
}  // namespace ps
