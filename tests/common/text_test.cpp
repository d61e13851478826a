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
