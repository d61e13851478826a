// The settings file named for people: absolute, whether or not the file is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "settings/ini_reader.h"
#include "support/temp_dir.h"

namespace ps {
namespace {

namespace fs = std::filesystem;

// Runs the test from a working folder of its own and goes back afterwards.
class WorkingFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work_);
    fs::current_path(work_);
  }
  void TearDown() override { fs::current_path(previous_); }

  const fs::path previous_ = fs::current_path();
  ps::testing::TempDir temp_;
  const fs::path root_ = fs::canonical(temp_.path());
  const fs::path work_ = root_ / "site" / "work";
};

TEST_F(WorkingFolderTest, RelativeSettingsPathIsResolvedAgainstTheWorkingFolder) {
  EXPECT_EQ(AbsoluteSettingsPath("../../Keoyy/96499"), (root_ / "Keoyy" / "96499").string());
  EXPECT_EQ(AbsoluteSettingsPath("settings"), (work_ / "settings").string());
  EXPECT_EQ(AbsoluteSettingsPath("/etc/./x/../96499"), "/etc/96499");
  EXPECT_FALSE(fs::exists(root_ / "Keoyy")) << "the file need not exist to be named";
}

TEST_F(WorkingFolderTest, VanishedWorkingFolderIsSaidInsteadOfAPath) {
  fs::remove(work_);
  const std::string shown = AbsoluteSettingsPath("../../Keoyy/96499");
  EXPECT_EQ(shown.rfind("../../Keoyy/96499 (working folder unknown: ", 0), 0u) << shown;
}

}  // namespace
}  // namespace ps
