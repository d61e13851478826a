// Whole runs with server files that are not plain: download sources that would block or never end,
// upload targets that must not be replaced, and the mode and owner a replaced file keeps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/whole_run_fixture.h"

namespace ps::e2e {
namespace {

using std::chrono::seconds;

// A FIFO blocks an open until a writer comes, a device never ends: both end the run at once like
// a missing file, with nothing journaled and nothing sent.
TEST_F(WholeRunTest, DownloadOfAFifoOrADeviceEndsAtOnceLikeAMissingFile) {
  StartSimulator();
  const std::string fifo = ServerFile("fifo.dta");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& source : {fifo, std::string("/dev/zero")}) {
    const ProcessResult run =
        world_.RunTool({"DNL", "127.0.0.1", source, "Leser.dta"}, seconds(10));
    EXPECT_FALSE(run.timed_out) << source;
    EXPECT_EQ(run.exit_code, 255) << source << run.out << run.err;
    EXPECT_EQ(run.out, "") << source;
  }
  EXPECT_TRUE(world_.JournalRows().empty());
  EXPECT_EQ(simulator_->Transcript(), "");
  ExpectTerminalFolderHolds({});
}

struct Node {
  const char* name;
  const char* kind;  // as the status names it
  mode_t mode;       // 0: a folder
};

// An existing FIFO, device or folder under the target's name stays as it was, and the terminal's
// file is not deleted.
TEST_F(WholeRunTest, UploadOverANodeThatIsNoRegularFileIsRefused) {
  StartSimulator();
  WriteFile(TerminalFile("B.dta"), "neu\r\n");
  for (const Node& node :
       {Node{"fifo", "FIFO", S_IFIFO | 0600}, Node{"device", "Ger\xE4tedatei", S_IFCHR | 0666},
        Node{"folder", "Ordner", 0}}) {
    SCOPED_TRACE(node.name);
    const std::string target = ServerFile(node.name);
    if (node.mode == 0) {
      ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
    } else if (::mknod(target.c_str(), node.mode, S_ISCHR(node.mode) ? ::makedev(1, 3) : 0) != 0) {
      GTEST_SKIP() << "cannot make a " << node.kind << " (needs root)";
    }
    struct stat before {};
    ASSERT_EQ(::lstat(target.c_str(), &before), 0);
    const ProcessResult run = world_.RunTool({"UPL", "127.0.0.1", "B.dta", target, "1"});
    EXPECT_EQ(run.exit_code, 99) << run.out << run.err;
    EXPECT_EQ(run.out, "Datei \"" + target + "\" nicht gespeichert: keine regul\xE4re Datei (" +
                           node.kind + ")\n");
    struct stat after {};
    ASSERT_EQ(::lstat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
  }
  EXPECT_EQ(simulator_->Transcript().find("DELETEFILE"), std::string::npos);
  EXPECT_TRUE(FileExists(TerminalFile("B.dta")));
  ExpectServerFolderHolds({"device", "fifo", "folder"});
}

// The tool gives up every capability before it touches a file, CAP_CHOWN included, even when
// root starts it: a replaced file keeps its mode, and its owner only where the running user may
// give it (the session tests show that part with the rights of the test process).
TEST_F(WholeRunTest, ReplacedFileKeepsItsModeAndIsNeverWidened) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  StartSimulator();
  WriteFile(TerminalFile("B.dta"), "neu\r\n");
  const std::string target = ServerFile("B.dta");
  WriteFile(target, "alt\r\n");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  const ProcessResult run = world_.RunTool({"UPL", "127.0.0.1", "B.dta", target, "0"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(ReadFile(target), "neu\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_uid, 0u) << "no capability to give the file away is kept";
}

TEST_F(WholeRunTest, NewFileGetsTheDefaultModeLessTheUmask) {
  StartSimulator();
  WriteFile(TerminalFile("B.dta"), "neu\r\n");
  const std::string target = ServerFile("B.dta");
  const ProcessResult run = world_.RunTool({"UPL", "127.0.0.1", "B.dta", target, "0"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask);
}

}  // namespace
}  // namespace ps::e2e
