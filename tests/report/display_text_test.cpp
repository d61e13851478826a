// Journal texts as the report shows them: UTF-8, control characters neutralised, HTML escaped.
#include "report/display_text.h"

#include <gtest/gtest.h>

namespace ps::report {
namespace {

struct Case {
  const char* name;
  std::u16string from_database;
  std::string shown;
};

// Makes gtest print the case name instead of the raw strings.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class DisplayTextTest : public ::testing::TestWithParam<Case> {};

TEST_P(DisplayTextTest, GivesUtf8WithoutControlCharacters) {
  EXPECT_EQ(DisplayText(GetParam().from_database), GetParam().shown);
}

// Covers control characters (ESC, CR, LF, tab, DEL and C1), which become '?'. A surrogate pair
// becomes one 4-byte character. A lone surrogate of either kind becomes U+FFFD (EF BF BD).
INSTANTIATE_TEST_SUITE_P(
    Texts, DisplayTextTest,
    ::testing::Values(Case{"Ascii", u"250 ok", "250 ok"},
                      Case{"Umlaut", u"M\u00FCller", "M\xC3\xBCller"},
                      Case{"EuroFromWindows1252", u"\u20AC", "\xE2\x82\xAC"},
                      Case{"EscapeSequence", u"\x1B[2J", "?[2J"},
                      Case{"LineBreaks", u"a\r\nb\tc", "a??b?c"},
                      Case{"Delete", u"a\x7F", "a?"},
                      Case{"C1ControlKeptByTheCodePage", u"\u0081\u009D", "??"},
                      Case{"SurrogatePair", u"\U0001F600", "\xF0\x9F\x98\x80"},
                      Case{"LoneHighSurrogate", std::u16string(1, u'\xD800') + u"x",
                           "\xEF\xBF\xBDx"},
                      Case{"LoneLowSurrogate", std::u16string(1, u'\xDC00'), "\xEF\xBF\xBD"},
                      Case{"Empty", u"", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// "Müller" is 7 bytes but 6 code points. PaddedTo pads "Mü" (width 2) with two spaces to reach 4,
// and leaves longer text unchanged.
TEST(DisplayWidthTest, CountsCodePointsNotBytes) {
  EXPECT_EQ(DisplayWidth("M\xC3\xBCller"), 6u);
  EXPECT_EQ(DisplayWidth("\xE2\x82\xAC"), 1u);
  EXPECT_EQ(PaddedTo("M\xC3\xBC", 4), "M\xC3\xBC  ");
  EXPECT_EQ(PaddedTo("long", 2), "long");
}

// An existing "&amp;" is escaped again to "&amp;amp;", while UTF-8 bytes pass through untouched.
TEST(HtmlEscapedTest, WritesEveryMarkupCharacterAsAReference) {
  EXPECT_EQ(HtmlEscaped("<b a=\"1\" c='2'>&amp;</b>"),
            "&lt;b a=&quot;1&quot; c=&#39;2&#39;&gt;&amp;amp;&lt;/b&gt;");
  EXPECT_EQ(HtmlEscaped("M\xC3\xBCller"), "M\xC3\xBCller");
}

// Only the fraction after the seconds is dropped; a time without one stays the same.
TEST(ShownTimeTest, CutsTheFractionOfASecond) {
  EXPECT_EQ(ShownTime("2024-05-01 10:00:00.123456"), "2024-05-01 10:00:00");
  EXPECT_EQ(ShownTime("2024-05-01 10:00:00"), "2024-05-01 10:00:00");
}

}  // namespace
}  // namespace ps::report
