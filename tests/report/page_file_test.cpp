// The report's page is put in place by renaming a file of its own over it, in a folder that
// others may write: nothing planted there is written through, and an earlier page's mode stays.
#include "report/page_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace ps::report {
namespace {

using ps::testing::TempDir;

TEST(PageFileTest, LinksPlantedBesideThePageAreNeverWrittenThrough) {
  TempDir dir;
  const std::string victim = dir.File("victim.txt", "precious");
  const std::string page = (dir.path() / "fleet.html").string();
  // At the page itself, and where a writer with a fixed temporary name would write first.
  ASSERT_EQ(::symlink(victim.c_str(), page.c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), (page + ".tmp").c_str()), 0);

  EXPECT_EQ(WritePage(page, "<p>page</p>"), "");

  EXPECT_EQ(TempDir::Contents(victim), "precious");
  struct stat info {};
  ASSERT_EQ(::lstat(page.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(TempDir::Contents(page), "<p>page</p>");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"fleet.html", "fleet.html.tmp", "victim.txt"}));
}

TEST(PageFileTest, EarlierPageKeepsItsModeAndNoTemporaryFileStays) {
  TempDir dir;
  const std::string page = dir.File("fleet.html", "old");
  ASSERT_EQ(::chmod(page.c_str(), 0640), 0);

  EXPECT_EQ(WritePage(page, "new"), "");

  struct stat info {};
  ASSERT_EQ(::stat(page.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(TempDir::Contents(page), "new");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"fleet.html"}));
}

TEST(PageFileTest, FailureNamesThePageInUtf8AndLeavesAFolderInPlace) {
  TempDir dir;
  const std::string folder = (dir.path() / "fleet.html").string();
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);

  const std::string failed = WritePage(folder, "page");

  EXPECT_NE(failed.find("cannot write the page " + folder + ": "), std::string::npos) << failed;
  EXPECT_NE(failed.find("regul\xC3\xA4re"), std::string::npos) << failed;  // ä as UTF-8
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"fleet.html"}));
}

TEST(PageFileTest, MissingFolderIsNamed) {
  TempDir dir;
  const std::string page = (dir.path() / "nowhere" / "fleet.html").string();
  EXPECT_NE(WritePage(page, "page").find("cannot write the page " + page), std::string::npos);
}

}  // namespace
}  // namespace ps::report
