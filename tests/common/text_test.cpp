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
