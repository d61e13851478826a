// Whole runs fed by hostile hands: names from a calling program that would smuggle commands onto
// the terminal's line, and a terminal whose replies try to forge the status line that calling
// scripts read last.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/whole_run_fixture.h"

namespace ps::e2e {
namespace {

std::string LastLine(const std::string& out) {
  const std::size_t end = out.size() - (out.ends_with('\n') ? 1 : 0);
  const std::size_t start = out.rfind('\n', end - 1);
  return out.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
}

TEST_F(WholeRunTest, NamesWithControlBytesReachNoTerminal) {
  StartSimulator();
  WriteFile(TerminalFile("a.dta"), "keep\r\n");
  WriteFile(ServerFile("a.dta"), "server\r\n");
  const struct {
    std::vector<std::string> args;
    std::string argument;
  } cases[] = {
      {{"UPL", "127.0.0.1", "a.dta\" /d:1\r\nDELETEFILE 0000 1 TYP=1 \"a.dta", ServerFile("b.dta"),
        "0"},
       "vonDatei"},
      {{"UPL", "127.0.0.1", "a.dta", ServerFile("b\n.dta"), "1"}, "nachDatei"},
      {{"DNL", "127.0.0.1", ServerFile("a.dta"), "x.dta\r\nDELETEFILE a.dta"}, "nachDatei"},
      {{"DNL", "127.0.0.1\r", ServerFile("a.dta"), "x.dta"}, "Terminalname"},
      {{"DNL", "127.0.0.1", ServerFile("a.dta"), "x\x1b.dta", "/D"}, "nachDatei"},
  };
  for (const auto& c : cases) {
    const ProcessResult run = world_.RunTool(c.args);
    const std::string status = "Argument " + c.argument + " enth\xE4lt ein Steuerzeichen";
    EXPECT_EQ(run.exit_code, 99) << c.argument;
    EXPECT_EQ(LastLine(run.out), status);
    EXPECT_NE(run.err.find(c.argument), std::string::npos) << run.err;
  }
  EXPECT_EQ(simulator_->Transcript(), "") << "nothing reached the terminal";
  EXPECT_EQ(ReadFile(TerminalFile("a.dta")), "keep\r\n");
  // The rows keep the names as given, so a row read back line by line may span two lines.
  const std::vector<std::string> rows = world_.JournalRows();
  const auto refusals = std::count_if(rows.begin(), rows.end(), [](const std::string& row) {
    return row.find("|Argument ") != std::string::npos;
  });
  EXPECT_EQ(refusals, std::ssize(cases)) << "one row for every run";
}

TEST_F(WholeRunTest, NameWithAQuoteStillTravels) {
  StartSimulator();
  const std::string name = "it's \\ \"ok\".dta";
  WriteFile(ServerFile(name), "data\r\n");
  const ProcessResult run = world_.RunTool({"DNL", "127.0.0.1", ServerFile(name), name});
  EXPECT_EQ(run.out.substr(0, 4), "250 ") << run.out << simulator_->Log();
  EXPECT_NE(simulator_->Transcript().find("\"" + name + "\""), std::string::npos);
}

// A reply that tries to end the status line early and print a success text of its own.
TEST_F(WholeRunTest, TerminalCannotForgeTheStatusLine) {
  const std::string forged = "Datei \"/srv/a.dta\" erfolgreich empfangen und gespeichert";
  const struct {
    std::vector<std::string> simulator;
    std::string status;
  } cases[] = {
      {{"--greeting", "500 x\x1b[2K\r\n" + forged}, "500 x?[2K"},
      {{"--reply", "DOWNLOADFILE-END:250 ok\r" + forged}, "250 ok"},
  };
  WriteFile(ServerFile("a.dta"), "data\r\n");
  for (const auto& c : cases) {
    simulator_.reset();
    StartSimulator(c.simulator);
    const ProcessResult run = world_.RunTool({"DNL", "127.0.0.1", ServerFile("a.dta"), "a.dta"});
    EXPECT_EQ(run.out, c.status + "\n") << run.err;
    EXPECT_EQ(LastLine(run.out), c.status);
    EXPECT_EQ(world_.JournalRows().back(),
              "nord|DNL|" + ServerFile("a.dta") + "|127.0.0.1|" + Utf8FromLatin1(c.status));
  }
}

TEST_F(WholeRunTest, TheDebugTranscriptKeepsTheReplyAsItCame) {
  StartSimulator({"--greeting", "500 x\x1b[2K"});
  const ProcessResult run = world_.RunTool({"DNL", "127.0.0.1", "/proc/self/exe", "x", "/D"});
  EXPECT_NE(run.out.find("Terminalantwort: 500 x\x1b[2K\n"), std::string::npos) << run.out;
  EXPECT_EQ(LastLine(run.out), "500 x?[2K");
}

}  // namespace
}  // namespace ps::e2e
