// Done when: a journal built by real runs of portalshuttle against simulated terminals, some of
// them failing, gives a report that shows exactly those terminals as failing, in its text and in
// the page as a real browser renders it. Everything in a private network namespace, the
// terminals on 127.0.1.x, the journal a SQLite file of the test's own.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "e2e/harness.h"
#include "support/netns.h"

namespace ps::e2e {
namespace {

using std::chrono::seconds;

// One simulated terminal and what is run against it.
struct Terminal {
  std::string address;
  std::vector<std::string> faults;
  std::vector<std::vector<std::string>> runs;  // the tool's arguments, with the address at {T}
  bool failing;
};

std::set<std::string> Set(std::initializer_list<const char*> names) {
  return std::set<std::string>(names.begin(), names.end());
}

// Terminal names of the text report's lines that start with `state`.
std::set<std::string> TextLines(const std::string& text, const std::string& state) {
  std::set<std::string> names;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string first, name;
    words >> first >> name;
    if (first == state) names.insert(name);
  }
  return names;
}

// Terminal names of the rendered table's rows of `row_class`.
std::set<std::string> DomRows(const std::string& dom, const std::string& row_class) {
  const std::regex row("<tr class=\"" + row_class +
                       "\"><td class=\"state\">[^<]*</td><td class=\"terminal\">([^<]*)</td>");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(dom.begin(), dom.end(), row); it != std::sregex_iterator();
       ++it) {
    names.insert((*it)[1]);
  }
  return names;
}

std::size_t Count(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

class FleetRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!ps::testing::EnterPrivateNetworkNamespace(&error)) GTEST_SKIP() << error;
    ASSERT_TRUE(World::Create(world_, &error)) << error;
  }
  void TearDown() override { world_.Remove(); }

  // Starts the terminal's simulator, makes its runs, stops it.
  void RunAgainst(const Terminal& terminal) {
    const std::string dir = world_.root + "/" + terminal.address;
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "/files'").c_str()), 0);
    WriteFile(dir + "/files/a.dta", "Bewegungsdaten\r\n");
    std::vector<std::string> options = {"--address", terminal.address};
    options.insert(options.end(), terminal.faults.begin(), terminal.faults.end());
    Simulator simulator(dir + "/files", dir, options);
    ASSERT_TRUE(simulator.ready()) << simulator.Log();
    for (std::vector<std::string> args : terminal.runs) {
      for (std::string& arg : args) {
        if (arg == "{T}") arg = terminal.address;
      }
      const ProcessResult run = world_.RunTool(args, seconds(30));
      ASSERT_FALSE(run.timed_out) << terminal.address;
      EXPECT_EQ(run.exit_code, terminal.failing ? 99 : 0) << terminal.address << "\n" << run.out;
    }
  }

  ProcessResult Report(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {REPORT_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, world_.work,
                      {"ODBCSYSINI=" + world_.odbc, "ODBCINI=" + world_.odbc + "/odbc.ini"},
                      seconds(30));
  }

  // Chromium, headless, bounded by `timeout` (which ends its whole process group) and by
  // RunProcess's own limit behind that.
  ProcessResult Browser(const std::vector<std::string>& what) const {
    std::vector<std::string> argv = {"/usr/bin/timeout", "-k", "5", "60", "chromium",
                                     "--headless", "--no-sandbox", "--disable-gpu",
                                     "--user-data-dir=" + world_.root + "/browser"};
    argv.insert(argv.end(), what.begin(), what.end());
    return RunProcess(argv, world_.root, {"HOME=" + world_.root}, seconds(90));
  }

  World world_;
};

TEST_F(FleetRunTest, ShowsExactlyTheFailingTerminalsInTextAndInTheBrowser) {
  const std::string server = world_.server + "/";
  // A download keeps its file name on the terminal, which checks the digest under that name.
  WriteFile(server + "c.dta", "Stammdaten\r\n");
  const std::vector<Terminal> terminals = {
      {"127.0.1.1", {}, {{"UPL", "{T}", "a.dta", server + "a1.dta", "0"},
                          {"DNL", "{T}", server + "a1.dta", "a1.dta"}}, false},
      {"127.0.1.2", {}, {{"DNL", "{T}", server + "c.dta", "c.dta"}}, false},
      {"127.0.1.3", {"--silent"}, {{"DNL", "{T}", server + "c.dta", "c.dta"}}, true},
      {"127.0.1.4", {"--reset-at", "UPLOADFILE"},
       {{"UPL", "{T}", "a.dta", server + "a4.dta", "0"}}, true},
      {"127.0.1.5", {}, {{"UPL", "{T}", "missing.dta", server + "a5.dta", "0"}}, true},
  };
  for (const Terminal& terminal : terminals) {
    RunAgainst(terminal);
    if (HasFatalFailure()) return;
  }
  // A usage error: journaled, counted apart, no terminal of its own.
  EXPECT_EQ(world_.RunTool({"UPL"}).exit_code, 99);
  ASSERT_EQ(world_.JournalRows().size(), 7u);

  const std::string journal_before = ReadFile(world_.journal);
  const ProcessResult text = Report({});
  EXPECT_EQ(text.exit_code, 1) << text.err;
  EXPECT_EQ(TextLines(text.out, "FAIL"), Set({"127.0.1.3", "127.0.1.4", "127.0.1.5"})) << text.out;
  EXPECT_EQ(TextLines(text.out, "ok"), Set({"127.0.1.1", "127.0.1.2"})) << text.out;
  EXPECT_NE(text.out.find("Terminal Timeout"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("550 File not found"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\n5 terminals, 3 failing; 6 runs in the last 24 hours, 3 failed; "
                          "1 usage error row\n"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find('\x1B'), std::string::npos) << "colour without a terminal";
  // Failing terminals come first: the three FAIL lines follow the heading.
  EXPECT_EQ(text.out.find("\nok "), text.out.find("\n", text.out.find("127.0.1.5")));

  const std::string page = world_.root + "/fleet.html";
  const ProcessResult html = Report({"--html", page, "--hours", "2"});
  EXPECT_EQ(html.exit_code, 1) << html.err;
  EXPECT_EQ(ReadFile(world_.journal), journal_before) << "the report changed the journal file";

  const ProcessResult dom = Browser({"--dump-dom", "file://" + page});
  ASSERT_EQ(dom.exit_code, 0) << dom.err;
  EXPECT_EQ(DomRows(dom.out, "failing"), Set({"127.0.1.3", "127.0.1.4", "127.0.1.5"}));
  EXPECT_EQ(DomRows(dom.out, "healthy"), Set({"127.0.1.1", "127.0.1.2"}));
  EXPECT_EQ(Count(dom.out, "<div class=\"strip\">"), 5u);
  EXPECT_EQ(Count(dom.out, "<span class=\"run fail\""), 3u);
  EXPECT_EQ(Count(dom.out, "<span class=\"run ok\""), 3u);
  EXPECT_NE(dom.out.find("<table id=\"fleet\">"), std::string::npos);
  EXPECT_NE(dom.out.find("Terminal Timeout</td>"), std::string::npos);

  // Kept under the build folder for a look.
  const std::string screenshot = REPORT_SCREENSHOT;
  std::remove(screenshot.c_str());
  const ProcessResult shot =
      Browser({"--screenshot=" + screenshot, "--window-size=1400,500", "file://" + page});
  ASSERT_EQ(shot.exit_code, 0) << shot.err;
  EXPECT_EQ(ReadFile(screenshot).substr(0, 8), "\x89PNG\r\n\x1A\n");
}

}  // namespace
}  // namespace ps::e2e
