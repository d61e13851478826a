// The simulator's own checks against values computed outside this code base: published CRC-16/ARC
// check values and values from an independent bit-by-bit computation, the Windows-1252 code
// page's case pairs and MD5 digests of known inputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "terminal_sim/crc16_arc.h"
#include "terminal_sim/md5_stream.h"
#include "terminal_sim/name_case.h"

namespace ps::terminal {
namespace {

using namespace std::string_literals;

std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// Bytes (7i + 3) mod 256: every byte value, none in a run.
std::string Pattern(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + 3);
  return data;
}

TEST(TerminalCrcTest, MatchesKnownValues) {
  const struct {
    const char* what;
    std::string bytes;
    std::uint16_t crc;
    const char* text;
  } cases[] = {
      {"empty", "", 0x0000, "0000"},
      {"check value", "123456789", 0xBB3D, "BB3D"},
      {"abc", "abc", 0x9738, "9738"},
      {"high byte 0x80", "\x80", 0xA001, "A001"},
      {"high byte 0xFF", "\xFF", 0x4040, "4040"},
      {"zero byte inside", "a\0b"s, 0x37D0, "37D0"},
      {"zero byte left out", "ab", 0x79A8, "79A8"},
      {"a parameter text", "TYP=1 \"Leser.dta\" /d:1", 0x5388, "5388"},
      {"sentence", "The quick brown fox jumps over the lazy dog", 0xFCDF, "FCDF"},
      {"every byte value", AllBytes(), 0xBAD3, "BAD3"},
      {"1500 pattern bytes", Pattern(1500), 0x27C5, "27C5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Crc16Arc(c.bytes), c.crc);
    EXPECT_EQ(CrcHex(Crc16Arc(c.bytes)), c.text);
  }
}

TEST(TerminalCrcTest, PiecesCarryingTheValueGiveTheWholeValue) {
  const std::string data = Pattern(1500);
  std::uint16_t crc = 0;
  crc = Crc16ArcUpdate(crc, std::string_view(data).substr(0, 512));
  crc = Crc16ArcUpdate(crc, "");
  crc = Crc16ArcUpdate(crc, std::string_view(data).substr(512, 512));
  crc = Crc16ArcUpdate(crc, std::string_view(data).substr(1024));
  EXPECT_EQ(crc, 0x27C5);
}

TEST(TerminalCrcTest, TextKeepsLeadingZerosAndUsesCapitalDigits) {
  EXPECT_EQ(CrcHex(0x0A3F), "0A3F");
  EXPECT_EQ(CrcHex(0x0007), "0007");
  EXPECT_EQ(CrcHex(0xFFFF), "FFFF");
  EXPECT_EQ(CrcHex(0xBEEF ^ 0xFFFF), "4110");
}

// Capital and small form of every letter pair of Windows-1252, written from the code page's
// definition; the byte at the same position in `small` is the small form of the one in `capital`.
TEST(TerminalNameCaseTest, LowersEveryCapitalOfTheCodePage) {
  const std::string capital =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
      "\x8A\x8C\x8E\x9F"
      "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF"
      "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD8\xD9\xDA\xDB\xDC\xDD\xDE";
  const std::string small =
      "abcdefghijklmnopqrstuvwxyz"
      "\x9A\x9C\x9E\xFF"
      "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF"
      "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF8\xF9\xFA\xFB\xFC\xFD\xFE";
  EXPECT_EQ(LowerWindows1252(capital), small);
  EXPECT_EQ(LowerWindows1252(small), small);
}

TEST(TerminalNameCaseTest, LeavesEveryOtherByteAsItIs) {
  const struct {
    const char* what;
    std::string name;
  } cases[] = {
      {"digits, marks and the zero byte", "0123456789 .-_~\0/\\\""s},
      {"signs beside the letters", "@[`{\x7F"},
      {"undefined in the code page", "\x81\x8D\x8F\x90\x9D"},
      {"small letters without a capital here", "\x83\xB5\xDF\xAA\xBA"},
      {"multiplication and division sign", "\xD7\xF7"},
      {"other signs", "\x80\x8B\x9B\xA0\xA7\xBF"},
  };
  for (const auto& c : cases) EXPECT_EQ(LowerWindows1252(c.name), c.name) << c.what;
}

// The download's digest: MD5 of the name's small form followed by the file's bytes.
TEST(TerminalDigestTest, MatchesKnownDigestsOfLoweredNameAndData) {
  const struct {
    std::string name;
    std::string data;
    const char* digest;
  } cases[] = {
      {"ABC", "", "900150983CD24FB0D6963F7D28E17F72"},
      {"\x8EIVOT.DTA", "data\r\n", "868F82213DBF2D4D907070516D385A41"},
      {"\xC4RGER \x8CUVRE \x9F.txt", "x", "17B409BE1858FB77F18072874ADC2627"},
  };
  for (const auto& c : cases) {
    Md5Stream md5;
    md5.Add(LowerWindows1252(c.name));
    md5.Add(c.data);
    EXPECT_EQ(md5.FinishAsText(), c.digest) << c.name;
  }
}

}  // namespace
}  // namespace ps::terminal
