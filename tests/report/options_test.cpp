// The report's command line.
#include "report/options.h"

#include <gtest/gtest.h>

namespace ps::report {
namespace {

// One accepted command line and the options it must leave behind.
struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string settings_path;
  int hours;
  std::string html_path;
  bool help;
};

// Lets gtest print the case by its name.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ReportOptionsTest : public ::testing::TestWithParam<Case> {};

// A successful parse returns an empty string and sets every field shown here.
TEST_P(ReportOptionsTest, TakesTheArguments) {
  ReportOptions options;
  EXPECT_EQ(ParseReportOptions(GetParam().args, options), "");
  EXPECT_EQ(options.settings_path, GetParam().settings_path);
  EXPECT_EQ(options.hours, GetParam().hours);
  EXPECT_EQ(options.html_path, GetParam().html_path);
  EXPECT_EQ(options.help, GetParam().help);
}

// Without arguments the defaults hold: the settings path shown, 24 hours, no HTML file and no
// help. Each case's name becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Good, ReportOptionsTest,
    ::testing::Values(Case{"None", {}, "../../Keoyy/96499", 24, "", false},
                      Case{"All",
                           {"--settings", "/etc/s", "--hours", "72", "--html", "/tmp/r.html"},
                           "/etc/s",
                           72,
                           "/tmp/r.html",
                           false},
                      Case{"Help", {"--help"}, "../../Keoyy/96499", 24, "", true},
                      Case{"OneHour", {"--hours", "1"}, "../../Keoyy/96499", 1, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Each refusal returns one message naming the argument. Hours must be a whole number from 1 to
// 87840, so zero, negatives, trailing text and overflowing digits are all refused. An empty --html
// counts as missing. Control bytes echoed from the argument come back as '?', so the message
// carries no raw escape or newline.
TEST(ReportOptionsRefusalTest, NamesWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{"--hours"}, "--hours wants a value"},
      {{"--hours", "0"}, "--hours wants a whole number from 1 to 87840, not \"0\""},
      {{"--hours", "-3"}, "--hours wants a whole number from 1 to 87840, not \"-3\""},
      {{"--hours", "12x"}, "--hours wants a whole number from 1 to 87840, not \"12x\""},
      {{"--hours", "99999999999"},
       "--hours wants a whole number from 1 to 87840, not \"99999999999\""},
      {{"--html", ""}, "--html wants a value"},
      {{"--settings"}, "--settings wants a value"},
      {{"--colour"}, "unknown argument \"--colour\""},
      {{"UPL"}, "unknown argument \"UPL\""},
      {{"\x1b]0;x\x07\n"}, "unknown argument \"?]0;x??\""},
      {{"--hours", "1\x1b[2J"}, "--hours wants a whole number from 1 to 87840, not \"1?[2J\""},
  };
  for (const auto& c : cases) {
    ReportOptions options;
    // The first argument labels a failing case.
    EXPECT_EQ(ParseReportOptions(c.args, options), c.reason) << c.args[0];
  }
}

}  // namespace
}  // namespace ps::report
