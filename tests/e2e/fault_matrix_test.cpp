// Whole runs in which the terminal closes, resets or falls silent at each phase of the
// conversation. Whatever the terminal does, a run must end within the limit the tool sets itself,
// fail with 99 and a status that names the failure, journal that status, leave nothing
// half-written on the server, and delete the terminal's file only once the server holds it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness.h"
#include "e2e/whole_run_fixture.h"

namespace ps::e2e {
namespace {

using std::chrono::seconds;

enum class Fault { kClose, kReset, kSilent };
enum class Transfer { kUpload, kDownload };

// How long the tool lets the terminal keep it waiting before it gives up by itself.
constexpr seconds kAtOnce{0};
constexpr seconds kGreetingTimeout{5};
constexpr seconds kSilenceLimit{60};
// Room for the probe, start-up and a loaded machine on top of the tool's own limit.
constexpr seconds kMargin{10};

const std::string kPrematureEnd = "Verbindung vorzeitig beendet";
const std::string kResetByPeer = "SocketError: 104";
const std::string kBrokenPipe = "SocketError: 32";  // the terminal closed while data was going out
const std::string kTimeout = "Terminal Timeout";

// The event loop's error reports.
const std::string kResetReport = "Asynchroner Socket-Fehler 104.";
const std::string kResetWhileSending =
    "Windows-Socket-Fehler: Connection reset by peer (104), auf API 'send'";
const std::string kResetWhileReceiving =
    "Windows-Socket-Fehler: Connection reset by peer (104), auf API 'recv'";
const std::string kClosedWhileSending = "Windows-Socket-Fehler: Broken pipe (32), auf API 'send'";

struct FaultRun {
  const char* name;
  Fault fault;
  const char* phase;  // as the simulator names it
  Transfer transfer;
  seconds limit;       // how long the tool itself waits before it gives up
  std::string status;  // the last line on stdout and the journal's status column
  // The event loop's error report on stderr before the run's own line: one of these, or nothing
  // when there are none.
  std::vector<std::string> reports;
};

void PrintTo(const FaultRun& run, std::ostream* out) { *out << run.name; }

const char* OptionFor(Fault fault) {
  switch (fault) {
    case Fault::kClose:
      return "--close-at";
    case Fault::kReset:
      return "--reset-at";
    case Fault::kSilent:
      return "--silent-at";
  }
  return "";
}

// The fault strikes when the simulator has received DELETEFILE, so the server copy is complete.
bool StoredBeforeTheFault(const FaultRun& run) {
  return std::string_view(run.phase) == "DELETEFILE";
}

// The event loop's report, when there is one, and then the run's own line naming the failure.
void ExpectReportIsOneOf(const std::string& err, const std::vector<std::string>& reports,
                         const std::string& failure_line) {
  if (reports.empty()) {
    EXPECT_EQ(err, failure_line);
    return;
  }
  std::vector<std::string> lines;
  for (const std::string& report : reports) {
    lines.push_back("portalshuttle: " + report + "\n" + failure_line);
  }
  EXPECT_THAT(lines, ::testing::Contains(err));
}

class FaultMatrixTest : public WholeRunTest, public ::testing::WithParamInterface<FaultRun> {
 protected:
  // Large enough that the fault at half the data strikes with data still to come: the download
  // goes out in ten 512-byte blocks.
  const std::string upload_data_ = BinaryData(20002);
  const std::string download_data_ = BinaryData(5000);
  const std::string previous_copy_ = "previous\r\n";

  ProcessResult RunUpload(seconds bound) {
    WriteFile(TerminalFile("B.dta"), upload_data_);
    WriteFile(ServerFile("B.dta"), previous_copy_);
    return world_.RunTool({"UPL", "127.0.0.1", "B.dta", ServerFile("B.dta"), "1"}, bound);
  }

  ProcessResult RunDownload(seconds bound) {
    WriteFile(ServerFile("Leser.dta"), download_data_);
    return world_.RunTool({"DNL", "127.0.0.1", ServerFile("Leser.dta"), "Leser.dta"}, bound);
  }

  std::string FailureLine(const FaultRun& run) const {
    const std::string what =
        run.transfer == Transfer::kUpload
            ? "upload of \"B.dta\" from terminal 127.0.0.1 to \"" + ServerFile("B.dta") + "\""
            : "download of \"" + ServerFile("Leser.dta") +
                  "\" to terminal 127.0.0.1 as \"Leser.dta\"";
    return "portalshuttle: " + what + " failed: " + run.status + "\n";
  }

  std::string JournalRow(const FaultRun& run) const {
    const std::string source =
        run.transfer == Transfer::kUpload ? "UPL|B.dta" : "DNL|" + ServerFile("Leser.dta");
    return "nord|" + source + "|127.0.0.1|" + run.status;
  }

  // The server holds the earlier copy or, once stored, the whole file; the terminal keeps its
  // file, and DELETEFILE went out only after the server copy was stored.
  void ExpectUploadLeftNoTrace(const FaultRun& run) const {
    const bool stored = StoredBeforeTheFault(run);
    EXPECT_EQ(ReadFile(ServerFile("B.dta")), stored ? upload_data_ : previous_copy_);
    ExpectServerFolderHolds({"B.dta"});
    EXPECT_EQ(ReadFile(TerminalFile("B.dta")), upload_data_);
    ExpectTerminalFolderHolds({"B.dta"});
    const std::string transcript = simulator_->Transcript();
    const std::size_t upload_request = transcript.find("UPLOADFILE");
    const std::size_t deletion = transcript.find("DELETEFILE");
    if (stored) {
      ASSERT_NE(deletion, std::string::npos) << transcript;
      EXPECT_LT(upload_request, deletion) << transcript;
    } else {
      EXPECT_EQ(deletion, std::string::npos) << transcript;
    }
  }

  // The server file is untouched and the terminal kept nothing of the broken transfer.
  void ExpectDownloadLeftNoTrace() const {
    EXPECT_EQ(ReadFile(ServerFile("Leser.dta")), download_data_);
    ExpectServerFolderHolds({"Leser.dta"});
    ExpectTerminalFolderHolds({});
  }
};

TEST_P(FaultMatrixTest, EndsInTimeWithAStatusNamingTheFault) {
  const FaultRun& row = GetParam();
  StartSimulator({OptionFor(row.fault), row.phase});
  const seconds bound = row.limit + kMargin;
  const ProcessResult run =
      row.transfer == Transfer::kUpload ? RunUpload(bound) : RunDownload(bound);
  RecordProperty("elapsed_ms", static_cast<int>(run.elapsed.count()));

  EXPECT_FALSE(run.timed_out) << "still running after " << bound.count() << " s";
  EXPECT_EQ(run.exit_code, 99) << run.err << simulator_->Log();
  EXPECT_EQ(run.out, row.status + "\n");
  ExpectReportIsOneOf(run.err, row.reports, FailureLine(row));
  EXPECT_EQ(world_.JournalRows(), std::vector<std::string>{Utf8FromLatin1(JournalRow(row))});
  if (row.transfer == Transfer::kUpload) {
    ExpectUploadLeftNoTrace(row);
  } else {
    ExpectDownloadLeftNoTrace();
  }
}

constexpr Fault kClose = Fault::kClose;
constexpr Fault kReset = Fault::kReset;
constexpr Fault kSilent = Fault::kSilent;
constexpr Transfer kUp = Transfer::kUpload;
constexpr Transfer kDown = Transfer::kDownload;

// clang-format off
const std::vector<FaultRun> kRuns = {
    // Before the greeting only the greeting timeout guards the silence.
    {"CloseBeforeGreeting", kClose, "greeting", kDown, kAtOnce, kPrematureEnd, {}},
    {"ResetBeforeGreeting", kReset, "greeting", kDown, kAtOnce, kResetByPeer, {kResetReport}},
    {"SilentBeforeGreeting", kSilent, "greeting", kDown, kGreetingTimeout, kTimeout, {}},
    {"CloseAfterUser", kClose, "USER", kDown, kAtOnce, kPrematureEnd, {}},
    {"ResetAfterUser", kReset, "USER", kDown, kAtOnce, kResetByPeer, {kResetReport}},
    {"SilentAfterUser", kSilent, "USER", kDown, kSilenceLimit, kTimeout, {}},
    {"CloseAfterPass", kClose, "PASS", kUp, kAtOnce, kPrematureEnd, {}},
    {"ResetAfterPass", kReset, "PASS", kUp, kAtOnce, kResetByPeer, {kResetReport}},
    {"SilentAfterPass", kSilent, "PASS", kUp, kSilenceLimit, kTimeout, {}},
    // Half the upload body sent. Whether the reset meets the tool reading the body or waiting for
    // its next event is a matter of microseconds.
    {"CloseMidUploadBody", kClose, "upload-body", kUp, kAtOnce, kCheckFailed, {}},
    {"ResetMidUploadBody", kReset, "upload-body", kUp, kAtOnce, kResetByPeer,
     {kResetReport, kResetWhileReceiving}},
    {"SilentMidUploadBody", kSilent, "upload-body", kUp, kSilenceLimit, kTimeout, {}},
    // The upload is stored and DELETEFILE received, the file not yet deleted: the stored upload's
    // status must not stand for a run whose deletion went unconfirmed.
    {"CloseAfterDeleteFile", kClose, "DELETEFILE", kUp, kAtOnce, kPrematureEnd, {}},
    {"ResetAfterDeleteFile", kReset, "DELETEFILE", kUp, kAtOnce, kResetByPeer, {kResetReport}},
    {"SilentAfterDeleteFile", kSilent, "DELETEFILE", kUp, kSilenceLimit, kTimeout, {}},
    // The download announced, no data sent yet.
    {"CloseAfterDownloadBegin", kClose, "DOWNLOADFILE-BEGIN", kDown, kAtOnce, kPrematureEnd, {}},
    {"ResetAfterDownloadBegin", kReset, "DOWNLOADFILE-BEGIN", kDown, kAtOnce, kResetByPeer,
     {kResetReport}},
    {"SilentAfterDownloadBegin", kSilent, "DOWNLOADFILE-BEGIN", kDown, kSilenceLimit, kTimeout, {}},
    // Half the download received. The terminal's close sends FIN before the RST that its unread
    // data draws, so the next block meets a broken pipe rather than a reset.
    {"CloseMidDownloadBlocks", kClose, "download-blocks", kDown, kAtOnce, kBrokenPipe,
     {kClosedWhileSending}},
    {"ResetMidDownloadBlocks", kReset, "download-blocks", kDown, kAtOnce, kResetByPeer,
     {kResetWhileSending}},
    {"SilentMidDownloadBlocks", kSilent, "download-blocks", kDown, kSilenceLimit, kTimeout, {}},
    // All data and the end line sent, the terminal's verdict outstanding.
    {"CloseAfterDownloadEnd", kClose, "DOWNLOADFILE-END", kDown, kAtOnce, kPrematureEnd, {}},
    {"ResetAfterDownloadEnd", kReset, "DOWNLOADFILE-END", kDown, kAtOnce, kResetByPeer,
     {kResetReport}},
    {"SilentAfterDownloadEnd", kSilent, "DOWNLOADFILE-END", kDown, kSilenceLimit, kTimeout, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Phases, FaultMatrixTest, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ps::e2e
