// What a scheduler's log shows of a run: every run that fails says on stderr, in its own line, what
// failed and with which terminal or file, while stdout and the exit code stay what calling
// scripts rely on; a run that succeeds writes nothing on stderr.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/usage.h"
#include "e2e/harness.h"
#include "e2e/whole_run_fixture.h"

namespace ps::e2e {
namespace {

using std::chrono::seconds;

// What the world needs before the run, besides the terminal's and the server's files.
enum class Setup { kSimulator, kNoSimulator, kIgnoredEcho, kNoSettings };

struct DiagnosticRun {
  const char* name;
  Setup setup;
  std::vector<std::string> simulator_options;
  std::vector<std::string> args;  // "{server}" and "{root}" stand for the world's folders
  int exit_code;
  std::string out;  // the whole of stdout
  // The lines on stderr, in order. A line given with its line feed must match whole; one given
  // without must begin the line (for the parts a resolver or the system words its own way).
  std::vector<std::string> err;
};

void PrintTo(const DiagnosticRun& run, std::ostream* out) { *out << run.name; }

const std::string kStored = "Datei \"{server}/B.dta\" erfolgreich empfangen und gespeichert";
const std::string kUpload =
    "portalshuttle: upload of \"B.dta\" from terminal 127.0.0.1 to "
    "\"{server}/B.dta\" failed: ";
const std::string kDownload =
    "portalshuttle: download of \"{server}/Leser.dta\" to terminal "
    "127.0.0.1 as \"Leser.dta\" failed: ";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line + (in.eof() ? "" : "\n"));
  return lines;
}

class DiagnosticsTest : public WholeRunTest, public ::testing::WithParamInterface<DiagnosticRun> {
 protected:
  std::string Expand(std::string text) const {
    for (const auto& [name, value] :
         {std::pair<std::string, std::string>{"{server}", world_.server},
          {"{root}", world_.root}}) {
      for (std::size_t at; (at = text.find(name)) != std::string::npos;) {
        text.replace(at, name.size(), value);
      }
    }
    return text;
  }

  void Prepare(const DiagnosticRun& run) {
    WriteFile(TerminalFile("B.dta"), "Zeile\r\n" + BinaryData(3000));
    WriteFile(ServerFile("Leser.dta"), BinaryData(1500));
    if (run.setup != Setup::kNoSimulator) StartSimulator(run.simulator_options);
    if (run.setup == Setup::kIgnoredEcho) {
      WriteFile("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1");  // this namespace's own
    }
    if (run.setup == Setup::kNoSettings) std::remove((world_.root + "/Keoyy/96499").c_str());
  }
};

TEST_P(DiagnosticsTest, StderrNamesWhatFailedAndStdoutStaysAsItWas) {
  const DiagnosticRun& row = GetParam();
  Prepare(row);
  std::vector<std::string> args;
  for (const std::string& arg : row.args) args.push_back(Expand(arg));
  const ProcessResult run = world_.RunTool(args, seconds(60));

  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, row.exit_code) << run.out << run.err;
  EXPECT_EQ(run.out, Expand(row.out));
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_EQ(lines.size(), row.err.size()) << run.err;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string expected = Expand(row.err[i]);
    EXPECT_EQ(lines[i].substr(0, expected.size()), expected) << "line " << i;
    EXPECT_EQ(lines[i].back(), '\n') << "every line is ended: " << lines[i];
  }
}

// clang-format off
const std::vector<DiagnosticRun> kRuns = {
    {"UploadSucceeds", Setup::kSimulator, {}, {"UPL", "127.0.0.1", "B.dta", "{server}/B.dta", "0"},
     0, kStored + "\n", {}},
    {"DownloadSucceeds", Setup::kSimulator, {}, {"DNL", "127.0.0.1", "{server}/Leser.dta",
     "Leser.dta"}, 0, "250 File \"Leser.dta\" received\n", {}},
    {"NameDoesNotResolve", Setup::kSimulator, {}, {"DNL", "no-such-terminal.invalid",
     "{server}/Leser.dta", "Leser.dta"}, 99, "ExecPing nicht erfolgreich.\n",
     {"portalshuttle: download of \"{server}/Leser.dta\" to terminal no-such-terminal.invalid as "
      "\"Leser.dta\" failed: terminal name no-such-terminal.invalid does not resolve to an IPv4 "
      "address: "}},
    {"TerminalIgnoresTheProbe", Setup::kIgnoredEcho, {}, {"UPL", "127.0.0.1", "B.dta",
     "{server}/B.dta", "1"}, 99, "ExecPing nicht erfolgreich.\n",
     {kUpload + "terminal 127.0.0.1 (127.0.0.1) did not answer the echo probe within 5000 ms\n"}},
    {"DownloadSourceMissing", Setup::kSimulator, {}, {"DNL", "127.0.0.1", "{server}/none.dta",
     "none.dta"}, 255, "",
     {"portalshuttle: download of \"{server}/none.dta\" to terminal 127.0.0.1 as \"none.dta\" "
      "failed: the server file is missing or no regular file (No such file or directory); "
      "nothing is journaled\n"}},
    {"DownloadSourceIsAFolder", Setup::kSimulator, {}, {"DNL", "127.0.0.1", "{server}",
     "nord"}, 255, "",
     {"portalshuttle: download of \"{server}\" to terminal 127.0.0.1 as \"nord\" failed: the "
      "server file is missing or no regular file (keine regul\xE4re Datei); nothing is "
      "journaled\n"}},
    {"SettingsFileMissing", Setup::kNoSettings, {}, {"UPL", "127.0.0.1", "B.dta",
     "{server}/B.dta", "0"}, 99, "Konvertierte Ini-Datei nicht gefunden",
     {"portalshuttle: settings file {root}/Keoyy/96499 not found: no journal row, exit code 99 "
      "(the transfer itself succeeded)\n"}},
    {"SettingsFileMissingAfterAFailure", Setup::kNoSettings, {"--code-at", "PASS:530"},
     {"UPL", "127.0.0.1", "B.dta", "{server}/B.dta", "0"}, 99,
     "Konvertierte Ini-Datei nicht gefunden",
     {kUpload + "530 ", "portalshuttle: settings file {root}/Keoyy/96499 not found: no journal "
      "row, exit code 99\n"}},
    {"GreetingNeverComes", Setup::kSimulator, {"--silent-at", "greeting"}, {"DNL", "127.0.0.1",
     "{server}/Leser.dta", "Leser.dta"}, 99, "Terminal Timeout\n",
     {kDownload + "Terminal Timeout\n"}},
    {"ConnectionRefused", Setup::kNoSimulator, {}, {"DNL", "127.0.0.1", "{server}/Leser.dta",
     "Leser.dta"}, 99, "SocketError: 111\n",
     {"portalshuttle: Asynchroner Socket-Fehler 111.\n", kDownload + "SocketError: 111\n"}},
    {"UnexpectedReply", Setup::kSimulator, {"--code-at", "PASS:530"}, {"UPL", "127.0.0.1",
     "B.dta", "{server}/B.dta", "1"}, 99, "530 Logged in\n", {kUpload + "530 Logged in\n"}},
    {"CrcMismatch", Setup::kSimulator, {"--corrupt-crc"}, {"UPL", "127.0.0.1", "B.dta",
     "{server}/B.dta", "1"}, 99, kCheckFailed + "\n", {kUpload + kCheckFailed + "\n"}},
    {"TargetCannotBeStored", Setup::kSimulator, {}, {"UPL", "127.0.0.1", "B.dta",
     "{root}/missing/B.dta", "1"}, 99,
     "Datei \"{root}/missing/B.dta\" nicht gespeichert: open folder: No such file or directory\n",
     {"portalshuttle: upload of \"B.dta\" from terminal 127.0.0.1 to \"{root}/missing/B.dta\" "
      "failed: Datei \"{root}/missing/B.dta\" nicht gespeichert: open folder: No such file or "
      "directory\n"}},
    // The status keeps what the terminal sent apart from its C0 bytes; stderr masks C1 too.
    {"HostileReply", Setup::kSimulator, {"--greeting", "421 x\x9b" "2J\x1b[2K"}, {"DNL",
     "127.0.0.1", "{server}/Leser.dta", "Leser.dta"}, 99, "421 x\x9b" "2J?[2K\n",
     {kDownload + "421 x?2J?[2K\n"}},
    {"WrongArguments", Setup::kSimulator, {}, {"UPL", "127.0.0.1\x1b[2J", "B.dta"}, 99,
     BannerAndUsageText() + "\n",  // the banner and usage, then the empty status
     {"portalshuttle: wrong arguments: an upload takes TransferTyp Terminalname vonDatei "
      "nachDatei Flag, 3 argument(s) given (usage on stdout)\n"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Runs, DiagnosticsTest, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ps::e2e
