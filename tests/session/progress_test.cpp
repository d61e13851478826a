/*
 * Tests TransferProgress, which both formats a status line from bytes done, bytes in total and
 * time elapsed, and draws that line in place on a stdio stream only when told the stream is a
 * terminal. Each drawing test writes to a tmpfile and reads back everything written once the
 * progress object has gone out of scope.
 */
#include "session/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace ps {
namespace {

using std::chrono::seconds;

// Rewinds first, because the writes leave the position at the end; it reads byte by byte up to
// EOF, so escape bytes come back unchanged.
std::string Contents(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

// For 4 MiB of 16 MiB after 2 s, the line shows 25% and 2.0 MiB/s, and the remaining 12 MiB at 2
// MiB/s gives "noch 0:06". A total of zero drops the total, the percentage and the time left; zero
// elapsed seconds gives a rate of 0.0 and no time left.
TEST(TransferProgressTest, LineShowsBytesPercentRateAndTimeLeft) {
  EXPECT_EQ(TransferProgress::Line("B.dta", 4 << 20, 16 << 20, seconds(2)),
            "B.dta: 4.0 MiB / 16.0 MiB (25%), 2.0 MiB/s, noch 0:06");
  EXPECT_EQ(TransferProgress::Line("B.dta", 3 << 20, 0, seconds(3)), "B.dta: 3.0 MiB, 1.0 MiB/s");
  EXPECT_EQ(TransferProgress::Line("x", 0, 10, seconds(0)), "x: 0.0 MiB / 0.0 MiB (0%), 0.0 MiB/s");
}

// Every drawing begins with a carriage return and an erase-to-end-of-line escape, and the object's
// end erases the line again, so no newline ever reaches the stream.
TEST(TransferProgressTest, DrawsInPlaceAndClearsTheLineAtTheEnd) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    TransferProgress progress(out, true, "L", 100);
    progress.Update(50);
  }
  const std::string text = Contents(out);
  EXPECT_EQ(text.rfind("\r\033[KL: ", 0), 0u);
  EXPECT_NE(text.find("(50%)"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K");
  EXPECT_EQ(text.find('\n'), std::string::npos);
  std::fclose(out);
}

// With the terminal flag false, neither the updates nor the object's end write anything.
TEST(TransferProgressTest, SilentWhenNotATerminal) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    TransferProgress progress(out, false, "L", 100);
    progress.Update(50);
  }
  EXPECT_EQ(Contents(out), "");
  std::fclose(out);
}

}  // namespace
}  // namespace ps
