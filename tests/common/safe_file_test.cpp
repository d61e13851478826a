#include "common/safe_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace ps {
namespace {

// A whole replacement in one go: open, append everything, commit.
std::string ReplaceFileDurably(const std::string& path, std::string_view data) {
  ReplacementFile file;
  std::string error = file.Open(path);
  if (error.empty()) error = file.Append(data);
  if (error.empty()) error = file.Commit(data.size());
  return error;
}

class SafeFileTest : public ::testing::Test {
 protected:
  std::string Contents(const std::string& path) const { return temp_.Contents(path); }
  std::vector<std::string> Names() const { return temp_.Names(); }

  ps::testing::TempDir temp_;
  const std::string dir_ = temp_.path().string();
  const std::string target_ = dir_ + "/target.dta";
};

TEST_F(SafeFileTest, ReplacesTheTargetWithTheDefaultMode) {
  std::ofstream(target_) << "old contents that are longer";
  EXPECT_EQ(ReplaceFileDurably(target_, std::string("new\r\n\0bytes", 12)), "");
  EXPECT_EQ(Contents(target_), std::string("new\r\n\0bytes", 12));
  EXPECT_EQ(Names(), std::vector<std::string>{"target.dta"});
  struct stat info {};
  ASSERT_EQ(::stat(target_.c_str(), &info), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(SafeFileTest, MissingFolderIsReportedAndNothingIsCreated) {
  const std::string error = ReplaceFileDurably(dir_ + "/none/target.dta", "x");
  EXPECT_NE(error.find("open folder"), std::string::npos) << error;
  EXPECT_TRUE(Names().empty());
}

TEST_F(SafeFileTest, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  std::ofstream(target_) << "old";
  // A file size limit makes the write fail part-way, as a full disk would.
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::string error = ReplaceFileDurably(target_, std::string(100000, 'x'));
    ::_exit(error.rfind("write: ", 0) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the write did not fail as expected";
  EXPECT_EQ(Contents(target_), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"target.dta"});
}

TEST_F(SafeFileTest, TargetThatIsAFolderIsReportedAndLeftAlone) {
  ASSERT_EQ(::mkdir(target_.c_str(), 0755), 0);
  EXPECT_EQ(ReplaceFileDurably(target_, "x"), "keine regul\xE4re Datei (Ordner)");
  EXPECT_EQ(Names(), std::vector<std::string>{"target.dta"});
}

}  // namespace
}  // namespace ps

namespace ps {
namespace {

// A node that other programs rely on is never replaced, nor opened for writing.
TEST_F(SafeFileTest, TargetThatIsNoRegularFileIsRefusedAndLeftAlone) {
  struct Node {
    const char* kind;
    mode_t mode;
  };
  for (const Node& node :
       {Node{"FIFO", S_IFIFO | 0600}, Node{"Ger\xE4tedatei", S_IFCHR | 0600}, Node{"Ordner", 0}}) {
    SCOPED_TRACE(node.kind);
    if (node.mode == 0) {
      ASSERT_EQ(::mkdir(target_.c_str(), 0755), 0);
    } else if (::mknod(target_.c_str(), node.mode, node.mode & S_IFCHR ? ::makedev(1, 3) : 0) !=
               0) {
      GTEST_SKIP() << "cannot make a " << node.kind << " here (needs root)";
    }
    struct stat before {};
    ASSERT_EQ(::lstat(target_.c_str(), &before), 0);
    EXPECT_EQ(ReplaceFileDurably(target_, "x"),
              std::string("keine regul\xE4re Datei (") + node.kind + ")");
    struct stat after {};
    ASSERT_EQ(::lstat(target_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(Names(), std::vector<std::string>{"target.dta"}) << "no temporary file left";
    ASSERT_EQ(::remove(target_.c_str()), 0);
  }
}

TEST_F(SafeFileTest, ReplacedFileKeepsItsModeAndOwner) {
  std::ofstream(target_) << "old";
  ASSERT_EQ(::chmod(target_.c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(target_.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(ReplaceFileDurably(target_, "new"), "");
  struct stat info {};
  ASSERT_EQ(::stat(target_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Contents(target_), "new");
  if (root) {
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
  }
}

TEST_F(SafeFileTest, SymbolicLinkIsReplacedAndItsDestinationKept) {
  const std::string destination = dir_ + "/destination";
  std::ofstream(destination) << "kept";
  ASSERT_EQ(::symlink(destination.c_str(), target_.c_str()), 0);
  ASSERT_EQ(ReplaceFileDurably(target_, "new"), "");
  struct stat info {};
  ASSERT_EQ(::lstat(target_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(Contents(target_), "new");
  EXPECT_EQ(Contents(destination), "kept");
}

}  // namespace
}  // namespace ps
