// Line kinds are decided by the command word alone, and the named edits touch only their line.
#include "session/script_line.h"

#include <gtest/gtest.h>

#include <string>

namespace ps {
namespace {

// The arguments deliberately hold other command words, such as "DOWNLOADFILE END" inside an upload
// line and "UPLOADFILE" as a download name, and these must not change the kind. Near misses are
// all kOther: a plural word, DOWNLOADFILE with nothing after it, a suffixed word and a space after
// the code.
TEST(KindOfTest, OnlyTheCommandWordDecides) {
  const struct {
    std::string line;
    LineKind kind;
  } cases[] = {
      {GreetingLine(), LineKind::kGreeting},
      {UserLine("PSHUTTL01012026000000"), LineKind::kUser},
      {PassLine("PSHUTTL01012026000000"), LineKind::kPass},
      {UploadLine("1234 20 TYP=1 \"DOWNLOADFILE END\" /d:1"), LineKind::kUpload},
      {DeleteLine("1234 20 TYP=1 \"UPLOADFILE\" /d:2"), LineKind::kDelete},
      {DownloadBeginLine("FRIEND.dta", 5, "D41D8CD98F00B204E9800998ECF8427E"),
       LineKind::kDownloadBegin},
      {DownloadBeginLine("UPLOADFILE", 0, ""), LineKind::kDownloadBegin},
      {DownloadEndLine(), LineKind::kDownloadEnd},
      {DownloadEndLine() + "9738", LineKind::kDownloadEnd},
      {"200DOWNLOADFILES BEGIN", LineKind::kOther},
      {"200DOWNLOADFILE", LineKind::kOther},
      {"200UPLOADFILEX 1", LineKind::kOther},
      {"200 UPLOADFILE", LineKind::kOther},
  };
  // Streaming the line names the failing case.
  for (const auto& c : cases) EXPECT_EQ(KindOf(c.line), c.kind) << c.line;
}

// The index names the line before the one edited. The CRC lands only when the following line is a
// download-end line, so a delete line after an upload is left as it was.
TEST(ScriptEditTest, CrcGoesOnTheDownloadEndLineOnly) {
  TCommandScript download = {DownloadBeginLine("a", 1, "X"), DownloadEndLine()};
  AppendCrcToDownloadEnd(download, 0, "9738");
  EXPECT_EQ(download[1], "250DOWNLOADFILE END 9738");
  TCommandScript upload = {UploadLine("x"), DeleteLine("y")};
  AppendCrcToDownloadEnd(upload, 0, "9738");
  EXPECT_EQ(upload[1], DeleteLine("y"));
  AppendCrcToDownloadEnd(download, 1, "9738");  // nothing follows the last line
  EXPECT_EQ(download.size(), 2u);
}

// DropDeleteLine removes the line after the given index only when that line is a delete line. A
// second call at index 1 finds no following line and leaves the script unchanged.
TEST(ScriptEditTest, OnlyAFollowingDeleteLineIsDropped) {
  TCommandScript upload = {GreetingLine(), UploadLine("x"), DeleteLine("y")};
  DropDeleteLine(upload, 0);
  EXPECT_EQ(upload.size(), 3u) << "the upload line is no delete line";
  DropDeleteLine(upload, 1);
  EXPECT_EQ(upload, (TCommandScript{GreetingLine(), UploadLine("x")}));
  DropDeleteLine(upload, 1);
  EXPECT_EQ(upload.size(), 2u);
}

}  // namespace
}  // namespace ps
