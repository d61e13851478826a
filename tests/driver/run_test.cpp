// The run sequence with the probe, settings check and journal replaced by recorders; no connection
// is made because the recorded probe never answers.
#include "driver/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver/usage.h"

namespace ps {
namespace {

// Records what the run asked of its services: each probe socket opened, each terminal name probed,
// and the last journal entry written. It also holds the answers the fakes give back.
struct Recorder {
  int probe_sockets = 0;
  std::vector<std::string> probed;
  std::optional<JournalEntry> journal;
  bool settings_exist = true;
  // Returned by the fake ping for every name; a test sets it to shape the failure text shown on
  // stderr.
  std::string probe_failure = "no echo reply";
};

// The lambdas capture the recorder by reference, so it has to outlive the run; RunTool's callers
// keep it on their stack.
RunServices FakeServices(Recorder& recorder) {
  RunServices services;
  services.open_probe = [&recorder] { ++recorder.probe_sockets; };
  services.exec_ping = [&recorder](const std::string& name, bool) {
    recorder.probed.push_back(name);
    return recorder.probe_failure;
  };
  services.settings_file_exists = [&recorder](const std::string&) {
    return recorder.settings_exist;
  };
  services.write_journal = [&recorder](const JournalEntry& entry, const std::string&) {
    recorder.journal = entry;
  };
  // A zeroed time makes the login word and any journal time stamp the same on every run.
  services.local_time = [] { return std::tm{}; };
  // A relative path, which the run reports resolved against the working directory.
  services.settings_path = "settings";
  return services;
}

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

Outcome RunTool(std::vector<std::string> args, Recorder& recorder) {
  // The tool's own name is put first, as argv[0], so the test cases list only the real arguments.
  args.insert(args.begin(), "portalshuttle");
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int code = RunTransfer(args, FakeServices(recorder));
  std::string err = ::testing::internal::GetCapturedStderr();
  return {code, ::testing::internal::GetCapturedStdout(), std::move(err)};
}

// The four cases cover no arguments, an unknown type, an upload without its flag and a download
// that is one argument short. Each prints the usage followed by an empty status line, and each
// journals only the type as typed.
TEST(RunTest, UsageErrorsPrintUsageJournalAnEmptyStatusAndEndWith99) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"XYZ", "t", "a", "b", "1"},
      {"UPL", "t", "a", "b"},  // an upload needs its flag
      {"DNL", "t", "a"},
  };
  for (const auto& args : cases) {
    Recorder recorder;
    const Outcome outcome = RunTool(args, recorder);
    EXPECT_EQ(outcome.code, 99);
    EXPECT_EQ(outcome.out, BannerAndUsageText() + "\n");
    EXPECT_TRUE(recorder.probed.empty());
    ASSERT_TRUE(recorder.journal.has_value());
    // With no arguments the type is empty too; otherwise the first argument is journaled
    // unchanged.
    EXPECT_EQ(recorder.journal->transfer_typ, args.empty() ? "" : args[0]);
    EXPECT_EQ(recorder.journal->terminal_name, "");
    EXPECT_EQ(recorder.journal->source_file, "");
    EXPECT_EQ(recorder.journal->status_text, "");
  }
}

// Upper, lower and mixed case are all accepted, but the journal keeps the spelling as given.
TEST(RunTest, TransferTypeInAnyCaseIsAcceptedAndJournaledAsTyped) {
  Recorder upload;
  Outcome outcome = RunTool({"uPl", "term", "a.dta", "/tmp/b.dta", "0"}, upload);
  EXPECT_EQ(outcome.out, "ExecPing nicht erfolgreich.\n");
  EXPECT_EQ(upload.probed, std::vector<std::string>{"term"});
  EXPECT_EQ(upload.probe_sockets, 1);
  EXPECT_EQ(upload.journal->transfer_typ, "uPl");
  EXPECT_EQ(upload.journal->status_text, "ExecPing nicht erfolgreich.");
  EXPECT_EQ(outcome.code, 99);

  Recorder download;
  // The test binary itself stands in for an existing regular server file, so the download gets
  // past the source check and reaches the probe.
  outcome = RunTool({"dnl", "term", "/proc/self/exe", "x"}, download);
  EXPECT_EQ(outcome.out, "ExecPing nicht erfolgreich.\n");
  EXPECT_EQ(download.journal->source_file, "/proc/self/exe");
}

// "/D" in any case counts only as the fifth or sixth argument after the program name. An upload's
// fifth argument is also its flag, so "/D" there turns on debug output and asks for no deletion.
TEST(RunTest, DebugSwitchIsSeenAtPositionsFiveAndSixOnly) {
  struct Case {
    std::vector<std::string> args;
    bool debug;
  };
  const std::vector<Case> cases = {
      {{"DNL", "t", "/proc/self/exe", "x", "/D"}, true},
      {{"UPL", "t", "a", "b", "1", "/d"}, true},
      {{"UPL", "t", "a", "b", "/D"}, true},  // also the flag: no deletion asked
      {{"UPL", "t", "a", "b", "1", "x", "/D"}, false},
      {{"DNL", "t", "/proc/self/exe", "x", "y", "z", "/D"}, false},
  };
  // With debug on, the stages are printed before the status, including the unreachable-terminal
  // error the failed probe causes.
  const std::string debug_lines =
      "Befehlsfolge festlegen.\nStart Transfer\nERROR 999 Terminal nicht erreichbar\nEnde "
      "Transfer\n"
      "ExecPing nicht erfolgreich.\n";
  for (const Case& c : cases) {
    Recorder recorder;
    const Outcome outcome = RunTool(c.args, recorder);
    EXPECT_EQ(outcome.out, c.debug ? debug_lines : "ExecPing nicht erfolgreich.\n") << c.args[4];
    EXPECT_EQ(recorder.journal->debug_output, c.debug);
  }
}

TEST(RunTest, MissingDownloadFileEndsAtOnceWithMinusOne) {
  for (bool debug : {false, true}) {
    Recorder recorder;
    std::vector<std::string> args = {"DNL", "t", "/nonexistent/file", "x"};
    if (debug) args.push_back("/D");
    const Outcome outcome = RunTool(args, recorder);
    EXPECT_EQ(outcome.code, -1);
    // The debug stage line is printed before the source is checked, and nothing is printed after
    // it.
    EXPECT_EQ(outcome.out, debug ? "Befehlsfolge festlegen.\n" : "");
    EXPECT_TRUE(recorder.probed.empty());
    // A missing source ends the run before the probe and before any journal row.
    EXPECT_FALSE(recorder.journal.has_value());
  }
}

TEST(RunTest, MissingSettingsFileOverridesEveryOutcome) {
  Recorder recorder;
  recorder.settings_exist = false;
  const Outcome outcome = RunTool({"DNL", "t", "/proc/self/exe", "x"}, recorder);
  EXPECT_EQ(outcome.code, 99);
  // The message has no line feed and replaces the probe's status; no row is written, and the exit
  // code is 99.
  EXPECT_EQ(outcome.out, "Konvertierte Ini-Datei nicht gefunden");
  EXPECT_FALSE(recorder.journal.has_value());
}

TEST(RunTest, ArgumentsOfAnyBytesAreHandled) {
  // Bytes that are not valid text, followed by 100000 letters, are used for every argument; the
  // terminal name is still journaled byte for byte.
  const std::string odd = std::string("\xFF\x01\xE4", 3) + std::string(100000, 'x');
  Recorder recorder;
  const Outcome outcome = RunTool({"UPL", odd, odd, "/nonexistent/dir/" + odd, odd}, recorder);
  EXPECT_EQ(outcome.code, 99);
  EXPECT_EQ(recorder.journal->terminal_name, odd);
  Recorder empty;
  // Five empty arguments make an unknown type, so the run ends as a usage error.
  EXPECT_EQ(RunTool({"", "", "", "", ""}, empty).code, 99);
}

// A name holding a control byte would put further commands on the terminal's line: the run ends
// before the probe, journaled like any other, with a status naming the argument.
TEST(RunTest, ControlByteInANameIsRefusedBeforeTheProbe) {
  // Control bytes covered include CR and LF, a lone LF, ESC, NUL (kept by giving the string its
  // length) and tab; the code also refuses DEL (0x7F). The last case holds two bad names, and the
  // status names vonDatei, so vonDatei is checked before nachDatei.
  const struct {
    std::vector<std::string> args;
    std::string argument;
  } cases[] = {
      {{"UPL", "t", "a.dta\r\nDELETEFILE x", "/srv/a.dta", "0"}, "vonDatei"},
      {{"DNL", "t\n", "/srv/a.dta", "a.dta"}, "Terminalname"},
      {{"DNL", "t", "/srv/a.dta", "a\x1b.dta", "/D"}, "nachDatei"},
      {{"UPL", "t", "a.dta", std::string("b\0.dta", 6), "1"}, "nachDatei"},
      {{"UPL", "t", "a\x7F", "b\t", "1"}, "vonDatei"},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    const Outcome outcome = RunTool(c.args, recorder);
    const std::string status = "Argument " + c.argument + " enth\xE4lt ein Steuerzeichen";
    EXPECT_EQ(outcome.code, 99);
    EXPECT_EQ(outcome.out, status + "\n");
    EXPECT_TRUE(recorder.probed.empty());
    // The check comes before the probe socket is even opened.
    EXPECT_EQ(recorder.probe_sockets, 0);
    ASSERT_TRUE(recorder.journal.has_value());
    EXPECT_EQ(recorder.journal->status_text, status);
    EXPECT_EQ(recorder.journal->source_file, c.args[2]);
  }
}

// Quotes, backslashes, blanks and bytes above 0x7F pass the check, and the run goes on to the
// probe.
TEST(RunTest, QuotesBackslashesBlanksAndEightBitNamesAreOrdinary) {
  Recorder recorder;
  const Outcome outcome =
      RunTool({"UPL", "t", "B \"\\x\xE4\xFF.dta", "/srv/\xC4 b.dta", "1"}, recorder);
  EXPECT_EQ(outcome.out, "ExecPing nicht erfolgreich.\n");
  EXPECT_EQ(recorder.probed, std::vector<std::string>{"t"});
}

// A scheduler's log gets one line per failed run that names what failed and with which terminal
// or file; nothing taken from the arguments can add a line or act on the reader's terminal.
TEST(RunTest, EveryFailingRunSaysOnStderrWhatFailedWithWhichTerminalOrFile) {
  // The settings path is shown absolute, built from the working directory and the relative
  // "settings".
  const std::string settings_line = "portalshuttle: settings file " +
                                    std::filesystem::current_path().string() +
                                    "/settings not found: no journal row, exit code 99\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string probe_failure;
    bool settings_exist;
    int code;
    std::string err;
  } cases[] = {
      {"NoArguments",
       {},
       "no echo reply",
       true,
       99,
       "portalshuttle: wrong arguments: no arguments given (usage on stdout)\n"},
      {"UnknownType",
       {"XYZ", "t", "a", "b", "1"},
       "no echo reply",
       true,
       99,
       "portalshuttle: wrong arguments: transfer type \"XYZ\" is neither UPL nor DNL (usage on "
       "stdout)\n"},
      {"UploadWithoutFlag",
       {"upl", "t", "a", "b"},
       "no echo reply",
       true,
       99,
       "portalshuttle: wrong arguments: an upload takes TransferTyp Terminalname vonDatei "
       "nachDatei Flag, 4 argument(s) given (usage on stdout)\n"},
      {"ShortDownload",
       {"DNL", "t"},
       "no echo reply",
       true,
       99,
       "portalshuttle: wrong arguments: a download takes TransferTyp Terminalname vonDatei "
       "nachDatei, 2 argument(s) given (usage on stdout)\n"},
      {"HostileType",
       {"\x1b]0;x\x07\n", "t"},
       "no echo reply",
       true,
       99,
       "portalshuttle: wrong arguments: transfer type \"?]0;x??\" is neither UPL nor DNL (usage "
       "on stdout)\n"},
      {"ControlByte",
       {"UPL", "t\x1b[2J", "a\r\nDELETEFILE", "/srv/b", "0"},
       "no echo reply",
       true,
       99,
       "portalshuttle: upload of \"a??DELETEFILE\" from terminal t?[2J to \"/srv/b\" failed: "
       "argument Terminalname holds a control byte (shown as ?); nothing was sent to the "
       "terminal\n"},
      {"ProbeWithReason",
       {"UPL", "t17", "a.dta", "/x/y", "1"},
       "terminal name t17 does not resolve",
       true,
       99,
       "portalshuttle: upload of \"a.dta\" from terminal t17 to \"/x/y\" failed: terminal name "
       "t17 does not resolve\n"},
      {"MissingSource",
       {"DNL", "t", "/nonexistent/file", "x"},
       "no echo reply",
       true,
       -1,
       "portalshuttle: download of \"/nonexistent/file\" to terminal t as \"x\" failed: the "
       "server file is missing or no regular file (No such file or directory); nothing is "
       "journaled\n"},
      {"SourceIsAFolder",
       {"DNL", "t", "/proc", "x"},
       "no echo reply",
       true,
       -1,
       "portalshuttle: download of \"/proc\" to terminal t as \"x\" failed: the server file is "
       "missing or no regular file (keine regul\xE4re Datei); nothing is journaled\n"},
      {"MissingSettings",
       {"DNL", "t", "/proc/self/exe", "x"},
       "no echo reply",
       false,
       99,
       "portalshuttle: download of \"/proc/self/exe\" to terminal t as \"x\" failed: no echo "
       "reply\n" +
           settings_line},
  };
  // Each case gets a fresh recorder, and its whole stderr must match, including masking such as
  // ESC, BEL and LF each becoming '?'.
  for (const auto& c : cases) {
    Recorder recorder;
    recorder.probe_failure = c.probe_failure;
    recorder.settings_exist = c.settings_exist;
    const Outcome outcome = RunTool(c.args, recorder);
    EXPECT_EQ(outcome.code, c.code) << c.name;
    EXPECT_EQ(outcome.err, c.err) << c.name;
  }
}

}  // namespace
}  // namespace ps
