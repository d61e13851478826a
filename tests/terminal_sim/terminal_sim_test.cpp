/*
 * End-to-end tests that run the simulator as a child process serving a fresh temporary folder and
 * talk to it over loopback. Start stops any previous simulator and client, then numbers the new
 * run, so each run gets its own log and its own --transcript file. The fixture's helpers write
 * files, list the served folder and read the newest transcript. Together the tests cover login and
 * refused commands, upload framing with length and CRC, and refusal of bad check prefixes and of
 * names leaving the folder. They also cover deletes, downloads checked by digest and CRC, and the
 * fault options that close, reset, stay silent, split replies or alter them.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "checksum/crc16.h"
#include "checksum/file_digest.h"
#include "terminal_sim/sim_process.h"
#include "support/temp_dir.h"

namespace ps::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The CRC text in the form the simulator prints it; "123456789" gives "BB3D".
std::string Crc(std::string_view data) {
  return CrcText(Crc16(data.data(), static_cast<std::uint32_t>(data.size())));
}

// Bytes a text-minded implementation would mangle: zero bytes, lone CR and LF, CR LF, high bytes.
std::string BinaryContent(std::size_t size) {
  std::string data(size, '\0');
  // The i / 256 term shifts each 256-byte block: i = 0 gives 0x00, while i = 256 gives (1792 + 1)
  // & 0xFF = 0x01.
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  // The first four bytes become CR LF, LF, CR so line-ending handling is met at once; sizes of
  // four or less keep only the pattern.
  if (size > 4) data.replace(0, 4, "\r\n\n\r");
  return data;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, std::string_view data) {
  std::ofstream(path, std::ios::binary)
      .write(data.data(), static_cast<std::streamsize>(data.size()));
}

class TerminalSimTest : public ::testing::Test {
 protected:
  // files_ is a subfolder of root_, so root_ can hold logs, transcripts and files that lie outside
  // the served folder.
  void SetUp() override { fs::create_directory(files_); }

  void TearDown() override {
    // The connection is closed before the simulator is stopped and its log is checked for
    // sanitizer output.
    client_.reset();
    sim_.reset();
  }

  // Starts the simulator and connects; the greeting is left for the test to read.
  LineClient& Start(std::vector<std::string> extra = {}) {
    // Stopping the old run first and then advancing starts_ matters, because TranscriptPath on the
    // next line depends on starts_.
    client_.reset();
    sim_.reset();
    ++starts_;
    extra.insert(extra.end(), {"--transcript", TranscriptPath().string()});
    // Logs are named sim1.log, sim2.log and so on, one per start.
    const std::string log = (root_ / ("sim" + std::to_string(starts_) + ".log")).string();
    sim_ = std::make_unique<SimProcess>(files_.string(), log, extra);
    // If the ready line never came, the port is 0 and the connect fails with a test failure.
    client_ = std::make_unique<LineClient>(sim_->port());
    return *client_;
  }

  // Starts, reads the greeting and logs in.
  LineClient& StartLoggedIn(std::vector<std::string> extra = {}) {
    LineClient& client = Start(std::move(extra));
    // Only the reply codes are checked: 200 for the greeting, 331 after USER and 230 after PASS.
    EXPECT_EQ(client.ReadLine().substr(0, 3), "200");
    client.Send("USER WORD\r\n");
    EXPECT_EQ(client.ReadLine().substr(0, 3), "331");
    client.Send("PASS WORD\r\n");
    EXPECT_EQ(client.ReadLine().substr(0, 3), "230");
    return client;
  }

  std::set<std::string> FilesInFolder() const {
    std::set<std::string> names;
    // Lists file names only, at the top level of the served folder.
    for (const auto& entry : fs::directory_iterator(files_)) names.insert(entry.path().filename());
    return names;
  }

  fs::path TranscriptPath() const {
    // After a restart, Transcript reads only the newest run's file.
    return root_ / ("transcript" + std::to_string(starts_) + ".txt");
  }
  std::string Transcript() const { return ReadFile(TranscriptPath()); }

  // Members are initialised in declaration order, so temp_ exists before root_ reads its path, and
  // root_ before files_.
  ps::testing::TempDir temp_;
  const fs::path root_ = temp_.path();
  const fs::path files_ = root_ / "terminal";
  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<LineClient> client_;
  int starts_ = 0;
};

// The size is written in decimal and the digest follows "/C:".
std::string DownloadBegin(std::string_view name, std::size_t size, std::string_view digest) {
  return "DOWNLOADFILE BEGIN TYP=1 \"" + std::string(name) + "\" " + std::to_string(size) +
         " /C:" + std::string(digest);
}

TEST_F(TerminalSimTest, GreetsAcceptsLogInAndRefusesWhatItDoesNotKnow) {
  LineClient& client = Start();
  // The greeting is read in full; the commands below are checked by their code and a space.
  EXPECT_EQ(client.ReadLine(), "200 portalshuttle-terminal ready");
  const struct {
    std::string command;
    std::string code;
  } cases[] = {
      {"USER ABCDEFG12032006090507", "331"},
      {"PASS ABCDEFG12032006090507", "230"},
      {"HELLO", "500"},
      {"USERX", "500"},
      {"DOWNLOADFILE END 0000", "503"},
  };
  // Unknown words and USER glued to other letters get 500, and DOWNLOADFILE END without a BEGIN
  // gets 503.
  for (const auto& c : cases) {
    client.Send(c.command + "\r\n");
    EXPECT_EQ(client.ReadLine().substr(0, 4), c.code + " ") << c.command;
  }
  client.Send("QUIT\r\n");
  // QUIT is not a known command here, so it is answered 500.
  EXPECT_EQ(client.ReadLine().substr(0, 3), "500");
  // Each received command is recorded without its CR LF, refused ones included; the greeting is
  // not recorded.
  EXPECT_EQ(Transcript(),
            "USER ABCDEFG12032006090507\nPASS ABCDEFG12032006090507\nHELLO\nUSERX\n"
            "DOWNLOADFILE END 0000\nQUIT\n");
}

TEST_F(TerminalSimTest, UploadFramesTheFileWithItsLengthAndCrc) {
  const struct {
    std::string name;
    std::string content;
    std::string crc_text;  // empty: the CRC of the content
  } cases[] = {
      {"Bewegungsdaten.dta", "123456789", "BB3D"},
      {"empty.dta", "", "0000"},
      {"binary.dta", BinaryContent(200'000), ""},
  };
  LineClient& client = StartLoggedIn();
  for (const auto& c : cases) {
    WriteFile(files_ / c.name, c.content);
    client.Send("UPLOADFILE " + CheckedParameters(c.name) + "\r\n");
    EXPECT_EQ(client.ReadLine(), "200 BEGIN " + std::to_string(c.content.size())) << c.name;
    // EXPECT_TRUE on == keeps a failure from printing two 200 000-byte strings.
    EXPECT_TRUE(client.ReadExact(c.content.size()) == c.content) << c.name;
    const std::string expected_crc = c.crc_text.empty() ? Crc(c.content) : c.crc_text;
    EXPECT_EQ(client.ReadLine(), "250 END " + expected_crc) << c.name;
  }
  // The tool's own command for this name, as it builds it.
  client.Send("DELETEFILE 5AEA 36 TYP=1 \"Bewegungsdaten.dta\" /d:184549\r\n");
  // Bewegungsdaten.dta is still in the folder after its upload, so the delete succeeds.
  EXPECT_EQ(client.ReadLine(), "200 Deleted");
}

TEST_F(TerminalSimTest, RefusesWrongCheckPrefixesMissingFilesAndNamesOutsideItsFolder) {
  WriteFile(files_ / "Leser.dta", "data");
  WriteFile(root_ / "outside.dta", "keep");
  const std::string good = CheckedParameters("Leser.dta");
  // The text after the CRC and length, e.g. TYP=1 "Leser.dta" /d:184549 (27 bytes).
  const std::string parameters = good.substr(good.find("TYP="));
  // Cases cover a wrong CRC, a wrong length and a length with a leading zero (its value is right),
  // which all get 501. A missing file gets 550. A name with "..", or a name containing "/", gets
  // 553 for upload, delete and download.
  const struct {
    std::string line;
    std::string code;
  } cases[] = {
      {"UPLOADFILE 0000 " + std::to_string(parameters.size()) + " " + parameters, "501"},
      {"UPLOADFILE " + Crc(parameters) + " 99 " + parameters, "501"},
      {"DELETEFILE " + Crc(parameters) + " 0" + std::to_string(parameters.size()) + " " +
           parameters,
       "501"},
      {"UPLOADFILE " + CheckedParameters("missing.dta"), "550"},
      {"DELETEFILE " + CheckedParameters("missing.dta"), "550"},
      {"UPLOADFILE " + CheckedParameters("../outside.dta"), "553"},
      {"DELETEFILE " + CheckedParameters("../outside.dta"), "553"},
      {"UPLOADFILE " + CheckedParameters(".."), "553"},
      {"DELETEFILE " + CheckedParameters("sub/x"), "553"},
      {DownloadBegin("../outside.dta", 0, std::string(32, '0')), "553"},
  };
  LineClient& client = StartLoggedIn();
  for (const auto& c : cases) {
    client.Send(c.line + "\r\n");
    EXPECT_EQ(client.ReadLine().substr(0, 4), c.code + " ") << c.line;
  }
  // No refused request created or removed a file, inside or outside the folder.
  EXPECT_EQ(FilesInFolder(), std::set<std::string>{"Leser.dta"});
  EXPECT_EQ(ReadFile(root_ / "outside.dta"), "keep");
}

TEST_F(TerminalSimTest, DeleteRemovesTheFileOnce) {
  WriteFile(files_ / "Leser.dta", "data");
  LineClient& client = StartLoggedIn();
  client.Send("DELETEFILE " + CheckedParameters("Leser.dta") + "\r\n");
  EXPECT_EQ(client.ReadLine(), "200 Deleted");
  EXPECT_FALSE(fs::exists(files_ / "Leser.dta"));
  client.Send("DELETEFILE " + CheckedParameters("Leser.dta") + "\r\n");
  EXPECT_EQ(client.ReadLine().substr(0, 4), "550 ");
}

// The server file is named Leser.DTA but is downloaded as Leser.dta; the test expects the
// simulator to accept that digest for the lowercase name.
TEST_F(TerminalSimTest, DownloadWithTheToolsDigestAndCrcStoresTheFileByteForByte) {
  const std::string content = BinaryContent(150'000);
  const fs::path server_file = root_ / "Leser.DTA";
  WriteFile(server_file, content);
  const std::string digest = FileDigest().DigestFile(server_file.string());
  // An MD5 digest as 32 hex digits.
  ASSERT_EQ(digest.size(), 32u);

  LineClient& client = StartLoggedIn();
  client.Send(DownloadBegin("Leser.dta", content.size(), digest) + "\r\n");
  EXPECT_EQ(client.ReadLine(), "200 Ready");
  // The file bytes go raw between BEGIN and END; the simulator knows how many to expect from
  // BEGIN.
  client.Send(content);
  client.Send("DOWNLOADFILE END " + Crc(content) + "\r\n");
  EXPECT_EQ(client.ReadLine(), "250 File \"Leser.dta\" received");
  EXPECT_TRUE(ReadFile(files_ / "Leser.dta") == content);
  EXPECT_EQ(FilesInFolder(), std::set<std::string>{"Leser.dta"});

  // An empty file named in capitals: the digest is MD5 of "abc" alone.
  client.Send(DownloadBegin("ABC", 0, "900150983CD24FB0D6963F7D28E17F72") + "\r\n");
  EXPECT_EQ(client.ReadLine(), "200 Ready");
  client.Send("DOWNLOADFILE END 0000\r\n");
  EXPECT_EQ(client.ReadLine(), "250 File \"ABC\" received");
  EXPECT_TRUE(fs::exists(files_ / "ABC"));
  EXPECT_EQ(fs::file_size(files_ / "ABC"), 0u);

  // File data is recorded as "DATA <n> bytes" rather than the bytes themselves.
  EXPECT_EQ(Transcript(), "USER WORD\nPASS WORD\n" +
                              DownloadBegin("Leser.dta", content.size(), digest) +
                              "\nDATA 150000 bytes\nDOWNLOADFILE END " + Crc(content) + "\n" +
                              "DOWNLOADFILE BEGIN TYP=1 \"ABC\" 0 "
                              "/C:900150983CD24FB0D6963F7D28E17F72\nDATA 0 bytes\n"
                              "DOWNLOADFILE END 0000\n");
}

TEST_F(TerminalSimTest, DownloadThatFailsItsChecksLeavesNoFile) {
  const std::string content = "abc\r\ndef";
  const fs::path server_file = root_ / "Leser.dta";
  WriteFile(server_file, content);
  const std::string digest = FileDigest().DigestFile(server_file.string());
  WriteFile(root_ / "Other.dta", content);
  const std::string other_name_digest = FileDigest().DigestFile((root_ / "Other.dta").string());
  // Each case must end with 551 and no kept file; the digest made under Other.dta shows that the
  // name enters the digest.
  const struct {
    std::string what;
    std::string digest;
    std::string crc_text;
  } cases[] = {
      {"wrong CRC", digest, Crc(content + "x")},
      {"CRC in lower case", digest, "0d49"},
      {"wrong digest", std::string(32, '0'), Crc(content)},
      {"digest under another name", other_name_digest, Crc(content)},
      {"no digest", "", Crc(content)},
  };
  // Guards the lowercase case: "0d49" differs from the right CRC only in letter case.
  ASSERT_EQ(Crc(content), "0D49");
  LineClient& client = StartLoggedIn();
  for (const auto& c : cases) {
    client.Send(DownloadBegin("Leser.dta", content.size(), c.digest) + "\r\n");
    EXPECT_EQ(client.ReadLine(), "200 Ready") << c.what;
    // Data and END go in one send, so the simulator must split them by the declared length.
    client.Send(content + "DOWNLOADFILE END " + c.crc_text + "\r\n");
    EXPECT_EQ(client.ReadLine(), "551 Checksum mismatch") << c.what;
    EXPECT_TRUE(FilesInFolder().empty()) << c.what;
  }
}

TEST_F(TerminalSimTest, EndsTheConversationAsTheFaultOptionsSay) {
  {
    // Each block restarts through Start, which stops the previous simulator first.
    LineClient& client = Start({"--close-at", "USER"});
    EXPECT_EQ(client.ReadLine().substr(0, 3), "200");
    client.Send("USER WORD\r\n");
    // --close-at USER closes in order, with no reply to USER.
    EXPECT_EQ(client.Next(kPatience), PeerEnd::kClosed);
  }
  {
    LineClient& client = Start({"--reset-at", "PASS"});
    client.ReadLine();
    client.Send("USER WORD\r\n");
    EXPECT_EQ(client.ReadLine().substr(0, 3), "331");
    client.Send("PASS WORD\r\n");
    // --reset-at aborts the connection, which the client sees as a reset rather than an orderly
    // close.
    EXPECT_EQ(client.Next(kPatience), PeerEnd::kReset);
  }
  {
    LineClient& client = Start({"--silent", "--once"});
    // --silent sends not even the greeting.
    EXPECT_EQ(client.Next(300ms), PeerEnd::kNothing);
    client.Send("USER WORD\r\n");
    EXPECT_EQ(client.Next(300ms), PeerEnd::kNothing);
    client_.reset();  // the peer goes, so the silent terminal ends its single connection
    // With --once the simulator exits with status 0 after its single connection; the unanswered
    // command is still in the transcript.
    EXPECT_EQ(sim_->ExitStatusWithin(kPatience), 0);
    EXPECT_EQ(Transcript(), "USER WORD\n");
  }
}

TEST_F(TerminalSimTest, ReplacesReplyCodesAndTexts) {
  // --greeting and --reply replace whole lines, while --code-at replaces only the code and keeps
  // the default text "Logged in".
  LineClient& client = Start({"--greeting", "200 QUIT ERROR terminal", "--code-at", "PASS:530",
                              "--reply", "USER:331 ERROR: yes"});
  EXPECT_EQ(client.ReadLine(), "200 QUIT ERROR terminal");
  client.Send("USER WORD\r\n");
  EXPECT_EQ(client.ReadLine(), "331 ERROR: yes");
  client.Send("PASS WORD\r\n");
  EXPECT_EQ(client.ReadLine(), "530 Logged in");
}

TEST_F(TerminalSimTest, SplitSendsRepliesAndUploadFramingInSeveralPieces) {
  WriteFile(files_ / "a.dta", "123456789");
  // --split 4 sends every reply in 4-byte pieces with gaps between them, so the client needs
  // several receives per line.
  LineClient& client = Start({"--split", "4"});
  EXPECT_EQ(client.ReadLine(), "200 portalshuttle-terminal ready");
  EXPECT_GE(client.receives(), 2);
  // Three commands in one send: the simulator must take several lines from a single read.
  client.Send("USER W\r\nPASS W\r\nUPLOADFILE " + CheckedParameters("a.dta") + "\r\n");
  EXPECT_EQ(client.ReadLine(), "331 User ok");
  EXPECT_EQ(client.ReadLine(), "230 Logged in");
  const int before_upload = client.receives();
  EXPECT_EQ(client.ReadLine(), "200 BEGIN 9");
  EXPECT_EQ(client.ReadExact(9), "123456789");
  EXPECT_EQ(client.ReadLine(), "250 END BB3D");
  // "200 BEGIN 9\r\n" alone is 13 bytes, which is at least four pieces.
  EXPECT_GE(client.receives() - before_upload, 4);
}

TEST_F(TerminalSimTest, BreaksTheUploadFramingAsTold) {
  WriteFile(files_ / "a.dta", "123456789");
  const std::string request = "UPLOADFILE " + CheckedParameters("a.dta") + "\r\n";
  const struct {
    std::vector<std::string> options;
    std::string begin_line;
    std::string end_line;
  } cases[] = {
      {{"--corrupt-crc"}, "200 BEGIN 9", "250 END " + CrcText(0xBB3D ^ 0xFFFF)},
      {{"--lowercase-crc"}, "200 BEGIN 9", "250 END bb3d"},
      {{"--declare-length", "12"}, "200 BEGIN 12", "250 END BB3D"},
      {{"--code-at", "UPLOADFILE:201"}, "201 BEGIN 9", "250 END BB3D"},
  };
  for (const auto& c : cases) {
    LineClient& client = StartLoggedIn(c.options);
    client.Send(request);
    EXPECT_EQ(client.ReadLine(), c.begin_line) << c.options[0];
    EXPECT_EQ(client.ReadExact(9), "123456789") << c.options[0];
    EXPECT_EQ(client.ReadLine(), c.end_line) << c.options[0];
  }
}

TEST_F(TerminalSimTest, StopsInTheMiddleOfFileData) {
  const std::string content = BinaryContent(10'000);
  WriteFile(files_ / "a.dta", content);
  {
    // The simulator closes after 5 000 of the 10 000 bytes; the limit of 20 000 lets
    // ReadUntilClosed stop at the close rather than at the limit.
    LineClient& client = StartLoggedIn({"--close-at", "upload-body"});
    client.Send("UPLOADFILE " + CheckedParameters("a.dta") + "\r\n");
    EXPECT_EQ(client.ReadLine(), "200 BEGIN 10000");
    EXPECT_TRUE(client.ReadUntilClosed(20'000) == content.substr(0, 5'000));
    EXPECT_EQ(client.Next(100ms), PeerEnd::kClosed);
  }
  {
    LineClient& client = StartLoggedIn({"--stream-forever"});
    client.Send("UPLOADFILE " + CheckedParameters("a.dta") + "\r\n");
    EXPECT_EQ(client.ReadLine(), "200 BEGIN 10000");
    // Asks for more than the 10 000-byte file, and no END appears in it.
    const std::string streamed = client.ReadExact(12'000);
    EXPECT_EQ(streamed.find("END"), std::string::npos);
    client_.reset();
    // Having noticed the peer go, the terminal takes the next connection.
    LineClient next(sim_->port());
    EXPECT_EQ(next.ReadLine(), "200 portalshuttle-terminal ready");
  }
  {
    LineClient& client = StartLoggedIn({"--close-at", "download-blocks", "--once"});
    // The simulator closes after taking 5 000 of the 6 000 bytes sent; no b.dta may remain, and
    // the transcript records the 5 000.
    client.Send(DownloadBegin("b.dta", content.size(), std::string(32, 'A')) + "\r\n");
    EXPECT_EQ(client.ReadLine(), "200 Ready");
    client.Send(content.substr(0, 6'000));
    EXPECT_EQ(client.Next(kPatience), PeerEnd::kClosed);
    EXPECT_EQ(sim_->ExitStatusWithin(kPatience), 0);
    EXPECT_EQ(FilesInFolder(), std::set<std::string>{"a.dta"});
    EXPECT_NE(Transcript().find("DATA 5000 bytes\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace ps::testing
