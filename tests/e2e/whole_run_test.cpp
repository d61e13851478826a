// Whole runs: the real binary, the real probe, the simulator on 127.0.0.1:5010 and a SQLite
// journal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/whole_run_fixture.h"

namespace ps::e2e {
namespace {

using std::chrono::seconds;

// A download without /D prints only the terminal's last reply, so the whole output is one status
// line.
TEST_F(WholeRunTest, DownloadSendsTheFileAndReportsTheTerminalsLastReply) {
  StartSimulator();
  const std::string data = BinaryData(1500);
  WriteFile(ServerFile("Leser.dta"), data);
  const ProcessResult run =
      world_.RunTool({"DNL", "127.0.0.1", ServerFile("Leser.dta"), "Leser.dta"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err << simulator_->Log();
  EXPECT_EQ(run.out.substr(0, 4), "250 ");
  // The only newline is the last byte, so the output is exactly one line.
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
  EXPECT_EQ(ReadFile(TerminalFile("Leser.dta")), data);
  const std::string status = run.out.substr(0, run.out.size() - 1);
  // A journal row joins its fields with '|'. The status field is the printed line without its
  // newline.
  EXPECT_EQ(world_.JournalRows(), std::vector<std::string>{"nord|DNL|" + ServerFile("Leser.dta") +
                                                           "|127.0.0.1|" + status});
}

TEST_F(WholeRunTest, UploadStoresTheFileAndKeepsItOnTheTerminal) {
  StartSimulator();
  const std::string data = "Zeile 1\r\nZeile 2\r\n" + BinaryData(3000) + "\r\n";
  WriteFile(TerminalFile("Bewegungsdaten.dta"), data);
  const std::string target = ServerFile("Bewegungsdaten.dta");
  // The command and the host are accepted in lower case and journaled as given. The journaled
  // source of an upload is the terminal's file name, not the target path.
  const ProcessResult run = world_.RunTool({"upl", "localhost", "Bewegungsdaten.dta", target, "0"});
  const std::string status = "Datei \"" + target + "\" erfolgreich empfangen und gespeichert";
  EXPECT_EQ(run.exit_code, 0) << run.err << simulator_->Log();
  EXPECT_EQ(run.out, status + "\n");
  EXPECT_EQ(ReadFile(target), data);
  EXPECT_TRUE(FileExists(TerminalFile("Bewegungsdaten.dta")));
  // A final "0" keeps the terminal's file, so no DELETEFILE may be sent.
  EXPECT_EQ(simulator_->Transcript().find("DELETEFILE"), std::string::npos);
  EXPECT_EQ(world_.JournalRows(),
            std::vector<std::string>{"nord|upl|Bewegungsdaten.dta|localhost|" + status});
  ExpectServerFolderHolds({"Bewegungsdaten.dta"});
}

// A final "1" asks for deletion on the terminal. The longer old content shows that the target is
// replaced, not overwritten in place.
TEST_F(WholeRunTest, UploadWithDeletionReplacesTheTargetAndDeletesOnTheTerminal) {
  StartSimulator();
  WriteFile(TerminalFile("B.dta"), "neu\r\n");
  WriteFile(ServerFile("B.dta"), "alt und l\xE4nger\r\n");
  const ProcessResult run = world_.RunTool({"UPL", "127.0.0.1", "B.dta", ServerFile("B.dta"), "1"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(ReadFile(ServerFile("B.dta")), "neu\r\n");
  EXPECT_FALSE(FileExists(TerminalFile("B.dta")));
  const std::string transcript = simulator_->Transcript();
  // Deletion is sent only after the upload. The FileExists check above already ensures that
  // DELETEFILE was sent at all.
  EXPECT_LT(transcript.find("UPLOADFILE"), transcript.find("DELETEFILE")) << transcript;
}

TEST_F(WholeRunTest, DebugOutputNeverShowsTheLoginWord) {
  StartSimulator();
  WriteFile(TerminalFile("B.dta"), "x\r\n");
  const ProcessResult run =
      world_.RunTool({"UPL", "127.0.0.1", "B.dta", ServerFile("B.dta"), "1", "/D"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  // rfind at position 0 is a starts-with check.
  EXPECT_EQ(run.out.rfind("Befehlsfolge festlegen.\nStart Transfer\nPing an ", 0), 0u) << run.out;
  for (const char* line :
       {"Socket Connecting\n", "Socket connected\n", "An Terminal gesendet: USER xxxxxxxxxx\n",
        "An Terminal gesendet: PASS xxxxxxxxxx\n", "An Terminal gesendet: UPLOADFILE ",
        "An Terminal gesendet: DELETEFILE ", "Ende Transfer\nQuery1->Prepare\nExecSQL:INSERT"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
  // The login word reaches the simulator (checked below) but is masked in the debug lines, so it
  // never appears in the tool's output.
  EXPECT_EQ(run.out.find("PSHUTTL"), std::string::npos) << run.out;
  const std::string transcript = simulator_->Transcript();
  EXPECT_NE(transcript.find("USER PSHUTTL"), std::string::npos) << transcript;
}

TEST_F(WholeRunTest, WrongGreetingCodeEndsBeforeTheLogIn) {
  // The simulator answers the greeting with 421, so the tool must stop before sending USER.
  StartSimulator({"--code-at", "greeting:421"});
  // /proc/self/exe is a source that always exists. It gets the run past the missing-file check,
  // which would otherwise end it with 255 before the probe.
  const ProcessResult run = world_.RunTool({"DNL", "127.0.0.1", "/proc/self/exe", "x"});
  EXPECT_EQ(run.exit_code, 99);
  EXPECT_EQ(run.out.substr(0, 4), "421 ") << run.out;
  EXPECT_EQ(simulator_->Transcript().find("USER"), std::string::npos);
  // A failed run still leaves exactly one journal row.
  EXPECT_EQ(world_.JournalRows().size(), 1u);
}

TEST_F(WholeRunTest, WrongCodeLaterEndsWithThatReply) {
  // The code is rejected at PASS, after the greeting and USER were accepted, so nothing is
  // uploaded and nothing is stored.
  StartSimulator({"--code-at", "PASS:530"});
  WriteFile(TerminalFile("B.dta"), "x\r\n");
  const ProcessResult run = world_.RunTool({"UPL", "127.0.0.1", "B.dta", ServerFile("B.dta"), "1"});
  EXPECT_EQ(run.exit_code, 99);
  EXPECT_EQ(run.out.substr(0, 4), "530 ") << run.out;
  EXPECT_EQ(simulator_->Transcript().find("UPLOADFILE"), std::string::npos);
  EXPECT_TRUE(FileExists(TerminalFile("B.dta")));
  ExpectServerFolderHolds({});
}

TEST_F(WholeRunTest, ReplyShorterThanItsCodeNeverMatches) {
  StartSimulator({"--reply", "USER:3"});
  const ProcessResult run = world_.RunTool({"DNL", "127.0.0.1", "/proc/self/exe", "x"});
  EXPECT_EQ(run.exit_code, 99);
  EXPECT_EQ(run.out, "3\n");  // "3" CR LF less its last two characters
  EXPECT_EQ(simulator_->Transcript().find("PASS"), std::string::npos);
}

// No simulator is started, so the connect is refused with errno 111. The status goes to stdout,
// and the reported error, with its added full stop, goes to stderr.
TEST_F(WholeRunTest, RefusedConnectionIsSocketError111) {
  const ProcessResult run = world_.RunTool({"DNL", "127.0.0.1", "/proc/self/exe", "x"});
  EXPECT_EQ(run.exit_code, 99);
  EXPECT_EQ(run.out, "SocketError: 111\n");
  EXPECT_NE(run.err.find("Asynchroner Socket-Fehler 111."), std::string::npos) << run.err;
}

TEST_F(WholeRunTest, UnansweredProbeEndsWithoutConnecting) {
  StartSimulator();
  // The reserved .invalid name never resolves, so the probe fails and the simulator is never
  // contacted.
  const ProcessResult run =
      world_.RunTool({"DNL", "no-such-terminal.invalid", "/proc/self/exe", "x"});
  EXPECT_EQ(run.exit_code, 99);
  EXPECT_EQ(run.out, "ExecPing nicht erfolgreich.\n");
  EXPECT_EQ(simulator_->Transcript(), "");
  // Here the journal row's first field is empty, unlike the "nord" of a run that reached the
  // terminal.
  EXPECT_EQ(world_.JournalRows(),
            std::vector<std::string>{
                "|DNL|/proc/self/exe|no-such-terminal.invalid|ExecPing nicht erfolgreich."});
}

TEST_F(WholeRunTest, TerminalIgnoringEchoRequestsIsNotConnected) {
  StartSimulator();
  // With echo requests ignored, the simulator still listens, but the probe gets no answer and the
  // run ends before connecting.
  WriteFile("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1");  // this namespace's own setting
  const ProcessResult run = world_.RunTool({"DNL", "127.0.0.1", "/proc/self/exe", "x"});
  EXPECT_EQ(run.exit_code, 99);
  EXPECT_EQ(run.out, "ExecPing nicht erfolgreich.\n");
  EXPECT_EQ(simulator_->Transcript(), "");
  EXPECT_EQ(world_.JournalRows().size(), 1u);
}

TEST_F(WholeRunTest, QuitOrErrorInsideARepliedTextDoesNotEndTheRun) {
  // QUIT and ERROR appear in the greeting and in the file name, so they show up in both replies
  // and commands without ending the run.
  StartSimulator({"--greeting", "200 QUIT ERROR ready"});
  WriteFile(ServerFile("QUIT_ERROR.dta"), "data\r\n");
  const ProcessResult run =
      world_.RunTool({"DNL", "127.0.0.1", ServerFile("QUIT_ERROR.dta"), "QUIT_ERROR.dta"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(ReadFile(TerminalFile("QUIT_ERROR.dta")), "data\r\n");
}

TEST_F(WholeRunTest, MissingDownloadFileEndsAtOnceWith255) {
  // No simulator is needed: a missing source ends the run with 255 before the probe. Even with /D,
  // only the first debug line is printed.
  const ProcessResult run = world_.RunTool({"DNL", "127.0.0.1", ServerFile("none.dta"), "x", "/D"});
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(run.out, "Befehlsfolge festlegen.\n");
  // Unlike the failures that exit 99, this run journals nothing.
  EXPECT_TRUE(world_.JournalRows().empty());
}

TEST_F(WholeRunTest, UsageErrorIsJournaled) {
  const ProcessResult run = world_.RunTool({});
  EXPECT_EQ(run.exit_code, 99);
  // Without arguments the output ends in an empty line, and the exit code is 99.
  EXPECT_EQ(run.out.substr(run.out.size() - 2), "\n\n");
  // A usage error journals "unknown" and leaves every other field empty.
  EXPECT_EQ(world_.JournalRows(), std::vector<std::string>{"unknown||||"});
}

// Failed uploads: exit 99, a status naming the failure, no file stored or half-written, and the
// terminal's file never deleted.
struct FailedUpload {
  const char* name;
  // The options passed to the simulator for this failure.
  std::vector<std::string> simulator_options;
  // The exact line the run must print.
  std::string expected_status;
};

void PrintTo(const FailedUpload& failure, std::ostream* out) { *out << failure.name; }

class FailedUploadTest : public WholeRunTest, public ::testing::WithParamInterface<FailedUpload> {};

TEST_P(FailedUploadTest, StoresNothingAndKeepsTheTerminalsFile) {
  StartSimulator(GetParam().simulator_options);
  WriteFile(TerminalFile("B.dta"), BinaryData(20002));  // CRC C2DA: lower case differs
  WriteFile(ServerFile("B.dta"), "previous\r\n");
  const ProcessResult run =
      world_.RunTool({"UPL", "127.0.0.1", "B.dta", ServerFile("B.dta"), "1"}, seconds(90));
  EXPECT_EQ(run.exit_code, 99) << run.err;
  EXPECT_EQ(run.out, GetParam().expected_status + "\n");
  // The old content survives every failure, and no temporary file is left beside it.
  EXPECT_EQ(ReadFile(ServerFile("B.dta")), "previous\r\n");
  ExpectServerFolderHolds({"B.dta"});
  EXPECT_TRUE(FileExists(TerminalFile("B.dta")));
  EXPECT_EQ(simulator_->Transcript().find("DELETEFILE"), std::string::npos);
  EXPECT_EQ(world_.JournalRows().size(), 1u);
}

// All four simulator faults (a wrong CRC, a CRC in lower case, a declared length one byte short of
// the 20002 sent, and an endless stream) end with the same check-failed status.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedUploadTest,
    ::testing::Values(FailedUpload{"CorruptCrc", {"--corrupt-crc"}, kCheckFailed},
                      FailedUpload{"LowerCaseCrc", {"--lowercase-crc"}, kCheckFailed},
                      FailedUpload{"WrongLength", {"--declare-length", "20001"}, kCheckFailed},
                      FailedUpload{"StreamsWithoutEnd", {"--stream-forever"}, kCheckFailed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WholeRunTest, UnwritableTargetFolderEndsWithAStatusNamingTheFile) {
  StartSimulator();
  WriteFile(TerminalFile("B.dta"), "x\r\n");
  // The target's folder does not exist, so the file cannot be created.
  const std::string target = world_.root + "/missing-folder/B.dta";
  const ProcessResult run = world_.RunTool({"UPL", "127.0.0.1", "B.dta", target, "1"});
  EXPECT_EQ(run.exit_code, 99);
  // Only the start of the status is fixed; what follows the colon is not checked.
  EXPECT_EQ(run.out.rfind("Datei \"" + target + "\" nicht gespeichert: ", 0), 0u) << run.out;
  EXPECT_TRUE(FileExists(TerminalFile("B.dta")));
  EXPECT_EQ(simulator_->Transcript().find("DELETEFILE"), std::string::npos);
}

}  // namespace
}  // namespace ps::e2e
