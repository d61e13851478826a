/*
 * Checks how a transfer's command script is built: the fixed-seed random source, the login word,
 * and the exact lines the script holds for uploads and downloads. Each script has at least four
 * lines: an expected greeting code, the USER and PASS lines that both carry the login word, and
 * then the transfer commands. Random draws come from a FixedSeedRandom made fresh in each test, so
 * the first draw always goes to the upload and the second to the deletion. For downloads, the
 * tests create real files, a FIFO and devices, and check the ScriptResult's missing flag and its
 * open source.
 */
#include "driver/command_script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "probe/privilege.h"
#include "support/temp_dir.h"

namespace ps {
namespace {

// Builds a calendar time from human-readable values: std::tm counts years from 1900 and months
// from 0, and every field not set here stays zero.
std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// The generator starts from the same state in every process, so a fresh instance always yields
// 184549 and then 584604; the script tests below rely on this order.
TEST(FixedSeedRandomTest, EveryProcessDrawsTheSameNumbers) {
  FixedSeedRandom random;
  EXPECT_EQ(random.Next(), 184549u);
  EXPECT_EQ(random.Next(), 584604u);
}

TEST(LoginWordTest, SevenLetterPrefixAndTimeStamp) {
  const std::string word = LoginWord(At(2006, 3, 3, 9, 5, 7));
  // The word is 21 characters: 7 capital letters followed by a 14-digit time stamp.
  ASSERT_EQ(word.size(), 21u);
  for (char c : word.substr(0, 7)) EXPECT_TRUE(c >= 'A' && c <= 'Z') << word;
  // The stamp is day, month, year, hour, minute, second, each zero-padded; for example, 3 March
  // 2006 09:05:07 gives 03032006090507.
  EXPECT_EQ(word.substr(7), "03032006090507");
  EXPECT_EQ(LoginWord(At(1999, 12, 31, 23, 59, 58)).substr(7), "31121999235958");
}

TEST(CommandScriptTest, UploadWithoutDeletion) {
  FixedSeedRandom random;
  const ScriptResult result = BuildCommandScript(
      {"UPL", "Bewegungsdaten.dta", "/data/x.dta", "0", At(2006, 3, 3, 9, 5, 7)}, random);
  const std::string word = LoginWord(At(2006, 3, 3, 9, 5, 7));
  ASSERT_EQ(result.script.size(), 4u);
  EXPECT_EQ(result.script[0], "200");
  EXPECT_EQ(result.script[1], "331USER " + word);
  EXPECT_EQ(result.script[2], "230PASS " + word);
  // The text after the check prefix has 36 characters: "TYP=1 " (6) plus two quotes (2) plus the
  // 18-character name plus a blank (1) plus "/d:184549" (9). That count appears after the prefix's
  // four characters, and the number after /d: is the first random draw.
  EXPECT_EQ(result.script[3], "200UPLOADFILE 5AEA 36 TYP=1 \"Bewegungsdaten.dta\" /d:184549");
}

TEST(CommandScriptTest, UploadWithDeletionDrawsASecondNumber) {
  FixedSeedRandom random;
  const ScriptResult result =
      BuildCommandScript({"upl", "Bewegungsdaten.dta", "/data/x.dta", "1", {}}, random);
  ASSERT_EQ(result.script.size(), 5u);
  EXPECT_EQ(result.script[3], "200UPLOADFILE 5AEA 36 TYP=1 \"Bewegungsdaten.dta\" /d:184549");
  // The deletion line takes the second draw, so it is only built after the upload line has used
  // the first.
  EXPECT_EQ(result.script[4], "200DELETEFILE DBD8 36 TYP=1 \"Bewegungsdaten.dta\" /d:584604");
}

TEST(CommandScriptTest, OnlyAFlagOfExactlyOneAsksForDeletion) {
  // Blanks, a leading zero, the debug switch and an empty flag all leave out the deletion line, so
  // only the exact text "1" asks for it.
  for (const char* flag : {" 1", "01", "/D", "1 ", ""}) {
    FixedSeedRandom random;
    EXPECT_EQ(BuildCommandScript({"UPL", "a.dta", "b", flag, {}}, random).script.size(), 4u)
        << flag;
  }
}

TEST(CommandScriptTest, NameWithBlanksIsQuotedAndCovered) {
  FixedSeedRandom random;
  const ScriptResult result =
      BuildCommandScript({"UPL", "mit Leer zeichen.dta", "b", "0", {}}, random);
  const std::string p = "TYP=1 \"mit Leer zeichen.dta\" /d:184549";
  EXPECT_EQ(result.script[3], "200UPLOADFILE " + CheckPrefix(p) + " " + p);
  // The prefix is four characters and a blank, then the length of the rest of the line; the blanks
  // inside the quoted name count toward that length.
  EXPECT_EQ(CheckPrefix(p).substr(5), std::to_string(p.size()));
}

TEST(CommandScriptTest, DownloadAnnouncesSizeAndDigest) {
  ps::testing::TempDir dir;
  // The file is named ABC and is empty, so the announced size is 0.
  const std::string source = dir.File("ABC", "");
  FixedSeedRandom random;
  const ScriptResult result = BuildCommandScript({"dnl", source, "Leser.dta", "", {}}, random);
  ASSERT_FALSE(result.source_file_missing);
  ASSERT_EQ(result.script.size(), 5u);
  const std::string begin =
      "200DOWNLOADFILE BEGIN TYP=1 \"Leser.dta\" 0 /C:900150983CD24FB0D6963F7D28E17F72";
  EXPECT_EQ(result.script[3], begin);
  EXPECT_EQ(result.download_begin_line, begin);
  // The closing line is the code 250 with the text "DOWNLOADFILE END " and nothing after its
  // trailing blank.
  EXPECT_EQ(result.script[4], "250DOWNLOADFILE END ");
}

TEST(CommandScriptTest, DownloadCountsEveryByteOfTheSource) {
  ps::testing::TempDir dir;
  const std::string source = dir.File("data.bin", std::string(1500, '\xA5'));
  FixedSeedRandom random;
  const ScriptResult result = BuildCommandScript({"DNL", source, "t", "", {}}, random);
  EXPECT_NE(result.script[3].find("\"t\" 1500 /C:"), std::string::npos) << result.script[3];
  // The digest after /C: takes exactly 32 characters.
  EXPECT_EQ(result.script[3].size(),
            std::string("200DOWNLOADFILE BEGIN TYP=1 \"t\" 1500 /C:").size() + 32);
}

TEST(CommandScriptTest, DownloadOfAMissingFileOrADirectoryEndsTheRun) {
  ps::testing::TempDir dir;
  FixedSeedRandom random;
  // Both a missing path and a directory set the missing flag instead of producing a script to
  // send.
  EXPECT_TRUE(BuildCommandScript({"DNL", (dir.path() / "none").string(), "t", "", {}}, random)
                  .source_file_missing);
  EXPECT_TRUE(
      BuildCommandScript({"DNL", dir.path().string(), "t", "", {}}, random).source_file_missing);
}

// A FIFO would block the open, a device never ends: both count as missing and neither is read.
TEST(CommandScriptTest, DownloadOfAFifoOrADeviceEndsTheRunAtOnce) {
  ps::testing::TempDir dir;
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The FIFO and the two character devices each have to be turned down before any read.
  for (const std::string& source : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
    FixedSeedRandom random;
    const ScriptResult result = BuildCommandScript({"DNL", source, "t", "", {}}, random);
    EXPECT_TRUE(result.source_file_missing) << source;
    EXPECT_FALSE(result.source.has_value()) << source;
  }
}

TEST(CommandScriptTest, DownloadKeepsTheAnnouncedFileOpenForTheSend) {
  ps::testing::TempDir dir;
  const std::string path = dir.File("data.bin", "abc");
  FixedSeedRandom random;
  const ScriptResult result = BuildCommandScript({"DNL", path, "t", "", {}}, random);
  ASSERT_TRUE(result.source.has_value());
  // The result keeps the announced file open, so the send reads the same file whose size and
  // digest were announced.
  EXPECT_GE(result.source->Descriptor(), 0);
  EXPECT_EQ(result.source->Size(), 3u);
}

// The script is built in a child that has given up every capability, as the tool has by then, so
// that a file of mode 0 is unreadable even when the suite runs as root.
TEST(CommandScriptTest, UnreadableDownloadFileIsAnnouncedWithoutDigest) {
  ps::testing::TempDir dir;
  const std::string source = dir.File("locked.dta", "x");
  // Mode 0 denies reading but not stat, so the size can still be learned.
  ASSERT_EQ(::chmod(source.c_str(), 0), 0);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child drops the privileges in the same order the tool does, then sends only the fourth
  // script line through the pipe. _exit skips the test framework's exit handlers in the forked
  // copy.
  if (child == 0) {
    KeepOnlyEchoPrivilege();
    GiveUpPrivileges();
    FixedSeedRandom random;
    const std::string line = BuildCommandScript({"DNL", source, "t", "", {}}, random).script[3];
    const bool written =
        ::write(pipe_ends[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  std::string line;
  char buffer[256];
  // The parent closed its write end first, so read returns 0 once the child has exited and the
  // loop ends.
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) line.append(buffer, n);
  ::close(pipe_ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The size 1 is still announced, but the digest after /C: is empty because the file could not be
  // read.
  EXPECT_EQ(line, "200DOWNLOADFILE BEGIN TYP=1 \"t\" 1 /C:");
}

}  // namespace
}  // namespace ps
