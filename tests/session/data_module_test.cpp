// The session module against a scripted peer on a loopback socket, pumped by the real event loop.
#include "session/data_module.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "checksum/crc16.h"
#include "host/loopback_peer.h"
#include "support/scripted_connection.h"
#include "support/temp_dir.h"

namespace ps {
namespace {

using namespace std::chrono_literals;

// The terminal's end of the connection, driven step by step by the test.
class Peer {
 public:
  // Closes the accepted connection if one is still open.
  ~Peer() {
    if (connection_ >= 0) ::close(connection_);
  }
  int port() const { return listener_.Port(); }
  // Keeps the accepted descriptor; a negative one means no terminal connected.
  bool Accept() {
    connection_ = listener_.Accept();
    return connection_ >= 0;
  }
  void Send(const std::string& bytes) { host_test::SendAll(connection_, bytes); }
  // Returns everything that arrives until the line has been quiet for 300 ms.
  std::string Receive() { return host_test::ReceiveUntilQuiet(connection_, 300ms); }
  // Resets the descriptor so the destructor does not close it a second time.
  void Close() {
    ::close(connection_);
    connection_ = -1;
  }

 private:
  host_test::LoopbackListener listener_;
  int connection_ = -1;
};

class DataModuleTest : public ::testing::Test {
 protected:
  // The module plays the test's own script vector. Its status starts as "NULL", and each pause it
  // asks for is only recorded, so tests can check the pauses.
  void SetUp() override {
    module_.CommandScript = &script_;
    module_.StatusText = "NULL";
    module_.Pause = [this](std::chrono::milliseconds pause) { pauses_.push_back(pause); };
  }

  // Opens the connection and takes the greeting.
  void Connect(std::vector<std::string> script) {
    script_ = std::move(script);
    module_.ClientSocket1->SetHost("127.0.0.1");
    module_.ClientSocket1->SetPort(peer_.port());
    module_.ClientSocket1->SetActive(true);
    module_.ScriptIndex = 0;
    PumpUntil([this] { return module_.ClientSocket1->Active(); });
    ASSERT_TRUE(peer_.Accept());
  }

  // Delivers events until `done` holds; bounded to a few seconds.
  void PumpUntil(const std::function<bool()>& done) { host_test::PumpUntil(Application(), done); }

  // Sends `reply` and pumps until the module has answered or ended the exchange.
  std::string Exchange(const std::string& reply) {
    // Remembers the script line before sending. The pump then ends either once the module moves on
    // to another line or once the exchange ends.
    const std::size_t line = static_cast<std::size_t>(module_.ScriptIndex);
    peer_.Send(reply);
    PumpUntil([&] {
      return module_.ExchangeEnded() || static_cast<std::size_t>(module_.ScriptIndex) != line;
    });
    // After the end nothing is read; otherwise this returns the command the module sent in answer.
    return module_.ExchangeEnded() ? std::string() : peer_.Receive();
  }

  // The greeting makes the module send USER, and the 331 reply makes it send PASS.
  void Login() {
    EXPECT_EQ(Exchange("200 ready\r\n").substr(0, 5), "USER ");
    EXPECT_EQ(Exchange("331 ok\r\n").substr(0, 5), "PASS ");
  }

  std::string Captured(const std::function<void()>& action) {
    ::testing::internal::CaptureStdout();
    action();
    return ::testing::internal::GetCapturedStdout();
  }

  ps::testing::TempDir temp_;
  Peer peer_;
  TDataModule1 module_;
  std::vector<std::string> script_;
  std::vector<std::chrono::milliseconds> pauses_;
};

// Each line gives the three-digit reply expected, then the command sent before that reply. The
// first line has no command and waits for the greeting.
const std::vector<std::string> kLogin = {"200", "331USER PSHUTTL01012026000000",
                                         "230PASS PSHUTTL01012026000000"};

// Puts the three login lines in front of the test's own lines.
std::vector<std::string> With(std::vector<std::string> lines) {
  lines.insert(lines.begin(), kLogin.begin(), kLogin.end());
  return lines;
}

// After the last line's reply the module sends nothing more. ReplyText becomes "QUIT", the status
// keeps "NULL", the code stays 0 and the socket closes.
TEST_F(DataModuleTest, PlaysTheScriptAndClosesAfterTheLastReply) {
  Connect(With({"200DELETEFILE 0000 1 x"}));
  Login();
  EXPECT_EQ(Exchange("230 in\r\n"), "DELETEFILE 0000 1 x\r\n");
  Exchange("200 deleted\r\n");
  EXPECT_TRUE(module_.ExchangeEnded());
  EXPECT_TRUE(module_.ScriptCompleted());
  EXPECT_EQ(module_.ReplyText, "QUIT");
  EXPECT_EQ(module_.StatusText, "NULL");
  EXPECT_EQ(module_.ResultCode, 0);
  EXPECT_FALSE(module_.ClientSocket1->Active());
}

// A greeting other than 200 ends the run. Its text, without the CRLF, becomes the status, and the
// code is 99.
TEST_F(DataModuleTest, WrongCodeEndsWithTheReplyAsStatus) {
  Connect(With({}));
  Exchange("421 busy\r\n");
  EXPECT_EQ(module_.ReplyText, "QUIT");
  EXPECT_EQ(module_.StatusText, "421 busy");
  EXPECT_EQ(module_.ResultCode, 99);
  EXPECT_EQ(peer_.Receive(), "") << "no USER after a wrong greeting";
}

// A lone "2" ends the run with code 99 and an empty status.
TEST_F(DataModuleTest, ReplySplitAfterItsFirstByteIsJudgedOnThatByte) {
  Connect(With({}));
  Exchange("2");
  EXPECT_EQ(module_.StatusText, "");
  EXPECT_EQ(module_.ResultCode, 99);
}

// Only the code is compared, so words inside a matching reply do not end the exchange. ReplyText
// keeps the whole reply, CRLF included.
TEST_F(DataModuleTest, MatchedReplyContainingQuitOrErrorGoesOn) {
  Connect(With({}));
  EXPECT_EQ(Exchange("200 QUIT ERROR\r\n").substr(0, 5), "USER ");
  EXPECT_FALSE(module_.ExchangeEnded());
  EXPECT_EQ(module_.ReplyText, "200 QUIT ERROR\r\n");
}

// Each reply and sent command is printed. A sent line holding USER or PASS shows its first four
// characters and a fixed mask, which also covers the DOWNLOADFILE line because of its "PASSWD"
// text.
TEST_F(DataModuleTest, DiagnosticsMaskEveryLineWithUserOrPass) {
  module_.DebugOutput = true;
  const std::string out = Captured([&] {
    Connect(With({"200DOWNLOADFILE BEGIN TYP=1 \"PASSWD\" 0 /C:X", "250DOWNLOADFILE END "}));
    Login();
    Exchange("230 in\r\n");
  });
  EXPECT_EQ(out,
            "Socket Connecting\nSocket connected\nTerminalantwort: 200 ready\n"
            "An Terminal gesendet: USER xxxxxxxxxx\nTerminalantwort: 331 ok\n"
            "An Terminal gesendet: PASS xxxxxxxxxx\nTerminalantwort: 230 in\n"
            "An Terminal gesendet: DOWN xxxxxxxxxx\n");
}

// The peer closing mid-script ends the exchange with ReplyText "QUIT". The script is not
// completed, and status and code stay as they were.
TEST_F(DataModuleTest, PeerCloseBeforeTheScriptEndsLeavesStatusAndCode) {
  Connect(With({}));
  Exchange("200 ready\r\n");
  peer_.Close();
  PumpUntil([&] { return module_.ExchangeEnded(); });
  EXPECT_EQ(module_.ReplyText, "QUIT");
  EXPECT_FALSE(module_.ScriptCompleted());
  EXPECT_EQ(module_.ResultCode, 0);
}

// Download: blocks of 512 with a pause after each read, the CRC text on the end line.
class DownloadTest : public DataModuleTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(DownloadTest, SendsTheFileInBlocksAndEndsWithItsCrc) {
  const std::size_t size = GetParam();
  std::string data(size, '\0');
  // Bytes that vary with their position, so a reordered or dropped block would change both the
  // data and its CRC.
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + 3);
  module_.SourceFile = temp_.File("Leser.dta", data);

  Connect(With({"200DOWNLOADFILE BEGIN TYP=1 \"t\" 0 /C:", "250DOWNLOADFILE END "}));
  Login();
  Exchange("230 in\r\n");
  const std::string sent = Exchange("200 go\r\n");
  // The CRC covers the whole file, and its text follows "DOWNLOADFILE END ".
  const std::string crc = CrcText(Crc16(data.data(), static_cast<std::uint32_t>(size)));
  EXPECT_EQ(sent, data + "DOWNLOADFILE END " + crc + "\r\n");
  // One pause per read of up to 512 bytes: size 0 gives one empty read, 512 gives a full read and
  // an empty one (two pauses), and 1500 gives 512, 512 and 476 (three pauses).
  EXPECT_EQ(pauses_, std::vector<std::chrono::milliseconds>(size / 512 + 1, 10ms))
      << "a pause of 10 ms after each read, the last short or empty one included";
  Exchange("250 stored\r\n");
  EXPECT_EQ(module_.StatusText, "250 stored");
  EXPECT_EQ(module_.ResultCode, 0);
}

// An empty file, exactly one block, and a short last block.
INSTANTIATE_TEST_SUITE_P(Sizes, DownloadTest, ::testing::Values(0, 512, 1500));

// At the go reply the run ends with code 99. The status names the file and the system's error
// text, and nothing is sent.
TEST_F(DataModuleTest, UnreadableDownloadSourceEndsTheRunNamingTheFile) {
  module_.SourceFile = "/nonexistent/Leser.dta";
  Connect(With({"200DOWNLOADFILE BEGIN TYP=1 \"t\" 0 /C:", "250DOWNLOADFILE END "}));
  Login();
  Exchange("230 in\r\n");
  Exchange("200 go\r\n");
  EXPECT_TRUE(module_.ExchangeEnded());
  EXPECT_EQ(module_.ResultCode, 99);
  EXPECT_EQ(module_.StatusText,
            "Datei \"/nonexistent/Leser.dta\" nicht gesendet: No such file or directory");
  EXPECT_EQ(peer_.Receive(), "") << "no end line after a failed send";
}

// The file announced is the file sent: opened once, and exactly its announced size goes out.
TEST_F(DataModuleTest, SourceThatGrowsAfterItWasAnnouncedIsCutAtTheAnnouncedSize) {
  // Source is opened at 1500 bytes, and then 2000 more are appended. Only the announced 1500 go
  // out, and the CRC covers just those.
  const std::string data(1500, 'a');
  const std::string path = temp_.File("Leser.dta", data);
  module_.SourceFile = path;
  module_.Source = DownloadSource::Open(path);
  std::ofstream(path, std::ios::app) << std::string(2000, 'b');
  Connect(With({"200DOWNLOADFILE BEGIN TYP=1 \"t\" 1500 /C:", "250DOWNLOADFILE END "}));
  Login();
  Exchange("230 in\r\n");
  const std::string crc = CrcText(Crc16(data.data(), 1500));
  EXPECT_EQ(Exchange("200 go\r\n"), data + "DOWNLOADFILE END " + crc + "\r\n");
}

// Cut to 700 bytes after opening. The first 512-byte block still goes out, then the run ends with
// code 99 and a status giving 700 of 1500 bytes.
TEST_F(DataModuleTest, SourceThatShrinksAfterItWasAnnouncedEndsTheRunNamingTheFile) {
  const std::string path = temp_.File("Leser.dta", std::string(1500, 'a'));
  module_.SourceFile = path;
  module_.Source = DownloadSource::Open(path);
  ASSERT_EQ(::truncate(path.c_str(), 700), 0);
  Connect(With({"200DOWNLOADFILE BEGIN TYP=1 \"t\" 1500 /C:", "250DOWNLOADFILE END "}));
  Login();
  Exchange("230 in\r\n");
  Exchange("200 go\r\n");
  EXPECT_TRUE(module_.ExchangeEnded());
  EXPECT_EQ(module_.ResultCode, 99);
  EXPECT_EQ(module_.StatusText, "Datei \"" + path +
                                    "\" nicht gesendet: Datei ist k\xFCrzer als angek\xFC"
                                    "ndigt (700 von 1500 Bytes)");
  EXPECT_EQ(peer_.Receive(), std::string(512, 'a')) << "no end line after a failed send";
}

// Opening a FIFO would wait for a writer: it is refused without being opened.
TEST_F(DataModuleTest, DownloadSourceThatIsAFifoEndsTheRunAtOnce) {
  // No process ever writes to this FIFO, so an open that waited for a writer would hang the test.
  // The status says it is not a regular file, and the code is 99.
  const std::string path = (temp_.path() / "fifo").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  module_.SourceFile = path;
  Connect(With({"200DOWNLOADFILE BEGIN TYP=1 \"t\" 0 /C:", "250DOWNLOADFILE END "}));
  Login();
  Exchange("230 in\r\n");
  Exchange("200 go\r\n");
  EXPECT_EQ(module_.ResultCode, 99);
  EXPECT_EQ(module_.StatusText, "Datei \"" + path + "\" nicht gesendet: keine regul\xE4re Datei");
}

TEST_F(DataModuleTest, UploadSplitOverSeveralReadsIsCollectedAndStored) {
  // With DeleteFlag "1", storing the upload leads on to the DELETEFILE line.
  module_.TargetFile = (temp_.path() / "B.dta").string();
  module_.DeleteFlag = "1";
  Connect(With({"200UPLOADFILE x", "200DELETEFILE y"}));
  Login();
  Exchange("230 in\r\n");
  // The announced length 5 counts the trailing CRLF as part of the body, and the CRC covers all 5
  // bytes.
  const std::string body = "abc\r\n";
  peer_.Send("200 BEGIN 5\r\nab");
  // The rest arrives while the upload step waits inside the read handler.
  std::thread rest([&] {
    std::this_thread::sleep_for(200ms);
    peer_.Send("c\r\n250 END " + CrcText(Crc16(body.data(), 5)) + "\r\n");
  });
  PumpUntil([&] { return module_.ScriptIndex == 4; });
  rest.join();
  EXPECT_EQ(peer_.Receive(), "DELETEFILE y\r\n");
  EXPECT_EQ(module_.StatusText,
            "Datei \"" + module_.TargetFile + "\" erfolgreich empfangen und gespeichert");
  std::ifstream stored(module_.TargetFile, std::ios::binary);
  // The stored file holds exactly the 5 body bytes, with neither the BEGIN nor the END line.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), body);
}

// Replies of any bytes end the run with a defined status instead of crashing or hanging.
TEST_F(DataModuleTest, ArbitraryGreetingsAreJudgedByTheirFirstThreeBytes) {
  // A 1 MiB greeting of varied bytes, beside three zero bytes, a single byte, and "200" followed
  // by a zero byte.
  std::string noise(1 << 20, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i)
    noise[i] = static_cast<char>(i * 2654435761u >> 13);
  const std::vector<std::string> greetings = {std::string("\0\0\0", 3), "x", noise,
                                              std::string("200\0tail", 8)};
  for (const std::string& greeting : greetings) {
    // Each greeting gets a fresh module and peer, so no state carries over between them.
    TDataModule1 module;
    Peer peer;
    std::vector<std::string> script = With({});
    module.CommandScript = &script;
    module.ClientSocket1->SetHost("127.0.0.1");
    module.ClientSocket1->SetPort(peer.port());
    module.ClientSocket1->SetActive(true);
    host_test::PumpUntil(Application(), [&] { return module.ClientSocket1->Active(); });
    ASSERT_TRUE(peer.Accept());
    peer.Send(greeting);
    host_test::PumpUntil(Application(),
                         [&] { return module.ExchangeEnded() || module.ScriptIndex > 0; });
    if (greeting.substr(0, 3) == "200") {
      EXPECT_EQ(module.ScriptIndex, 1) << "a matching greeting advances";
    } else {
      EXPECT_TRUE(module.ExchangeEnded());
      EXPECT_EQ(module.ResultCode, 99);
    }
    // Closes the module's socket before the next greeting.
    module.ClientSocket1->SetActive(false);
  }
}

// Upload replies that can never pass end the run as a failed check, and nothing is stored.
TEST_F(DataModuleTest, MalformedUploadRepliesFailTheCheck) {
  // Four replies: a length with a trailing letter, 5000 zero bytes after a length of 3, a length
  // of 3000 digits, and data with no CRLF before a cut-off END line.
  const std::vector<std::string> replies = {
      "200 BEGIN 5x\r\nabc\r\n250 END 9738\r\n",
      "200 BEGIN 3\r\n" + std::string(5000, '\0'),
      "200 BEGIN " + std::string(3000, '7'),
      "200 BEGIN 3\r\nabc250 END 97",
  };
  for (const std::string& reply : replies) {
    TDataModule1 module;
    Peer peer;
    std::vector<std::string> script = With({"200UPLOADFILE x", "200DELETEFILE y"});
    module.CommandScript = &script;
    module.DeleteFlag = "1";
    module.TargetFile = (temp_.path() / "B.dta").string();
    module.ClientSocket1->SetHost("127.0.0.1");
    module.ClientSocket1->SetPort(peer.port());
    module.ClientSocket1->SetActive(true);
    host_test::PumpUntil(Application(), [&] { return module.ClientSocket1->Active(); });
    ASSERT_TRUE(peer.Accept());
    // Each login step waits until the module has moved to another line, so every reply is judged
    // on its own.
    for (const char* step : {"200 ready\r\n", "331 ok\r\n", "230 in\r\n"}) {
      const int line = module.ScriptIndex;
      peer.Send(step);
      host_test::PumpUntil(Application(), [&] { return module.ScriptIndex != line; });
    }
    peer.Receive();  // unread commands would turn the close into a reset
    peer.Send(reply);
    peer.Close();  // a reply that would wait for more data ends with the connection
    host_test::PumpUntil(Application(), [&] { return module.ExchangeEnded(); });
    EXPECT_EQ(module.ResultCode, 99) << reply.substr(0, 20);
    EXPECT_EQ(module.StatusText,
              "ERROR: Erhaltene L\xE4nge oder CRC stimmt nicht mit Daten \xFC"
              "berein");
    // The script had five lines, and the DELETEFILE line is removed.
    EXPECT_EQ(script.size(), 4u) << "the delete line is dropped";
    // The target file was never created.
    EXPECT_FALSE(std::ifstream(module.TargetFile).good());
  }
}

// Memory running out, for the bytes of a receive (true) or while an upload grows (false), would
// leave the connection open with no reply timer: the run ends at once and keeps the terminal's
// file.
class MemoryRunningOutTest : public DataModuleTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MemoryRunningOutTest, EndsTheRunAndKeepsTheTerminalsFile) {
  script_ = With({"200UPLOADFILE x", "200DELETEFILE y"});
  module_.ScriptIndex = 3;
  module_.DeleteFlag = "1";
  ps::testing::ManualClock clock;
  ps::testing::ScriptedConnection socket(clock);
  if (GetParam()) {
    socket.RunOutOfMemory().Reply("200 BEGIN 5\r\nabcde");
  } else {
    socket.Reply("200 BEGIN 5\r\nab").RunOutOfMemory();
  }
  // std::bad_alloc leaves ClientSocket1Read, yet by then the module has already ended the run. The
  // code is 99, the status starts with "Abbruch: ", the timer is off, and nothing was written to
  // the terminal.
  EXPECT_THROW(module_.ClientSocket1Read(nullptr, &socket), std::bad_alloc);
  EXPECT_TRUE(module_.ExchangeEnded());
  EXPECT_EQ(module_.ResultCode, 99);
  EXPECT_EQ(module_.StatusText.rfind("Abbruch: ", 0), 0u) << module_.StatusText;
  EXPECT_FALSE(module_.Timer1->Enabled());
  EXPECT_EQ(script_.size(), 4u) << "the delete line is dropped";
  EXPECT_EQ(socket.Written(), "");
}

// true runs out of memory before any bytes are received, and false after the first part of the
// upload.
INSTANTIATE_TEST_SUITE_P(OnTheReplysReceiveOrInsideTheUpload, MemoryRunningOutTest,
                         ::testing::Bool());

}  // namespace
}  // namespace ps
