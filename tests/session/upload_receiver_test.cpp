// The upload reply received straight into the target's replacement: what is stored, the order of
// the steps that make it durable, what a failure at each step leaves, and the transcript.
#include "session/upload_receiver.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "checksum/crc16.h"
#include "session/recording_file_ops.h"
#include "support/temp_dir.h"

namespace ps {
namespace {

using namespace std::string_literals;

// Builds a well-formed reply: the BEGIN line with the decimal body length, the body, then the END
// line with the body's CRC-16 in CrcText form.
std::string Framed(const std::string& body) {
  return "200 BEGIN " + std::to_string(body.size()) + "\r\n" + body + "250 END " +
         CrcText(Crc16(body.data(), static_cast<std::uint32_t>(body.size()))) + "\r\n";
}

// Each test gets a fresh temporary folder, and Names lists all of its entries, so a leftover
// temporary file shows up as an extra name.
class UploadReceiverTest : public ::testing::Test {
 protected:
  std::string Contents(const std::string& path) const { return temp_.Contents(path); }
  std::vector<std::string> Names() const { return temp_.Names(); }
  // Feeds `reply` in pieces of `piece` bytes until the receiver decides; the end line, from
  // "250 END" on, comes in one piece, as its CRC field counts only as far as it came with it.
  UploadReceiver::Outcome Receive(UploadReceiver& receiver, const std::string& reply,
                                  std::size_t piece) {
    // find returns npos when there is no end line, and min turns that into the reply's size, so
    // every byte is then cut to the piece size.
    const std::size_t end_line = std::min(reply.find("250 END"), reply.size());
    UploadReceiver::Outcome outcome = UploadReceiver::Outcome::kCollecting;
    std::size_t at = 0;
    // Feeding stops as soon as the receiver leaves kCollecting, so bytes after that point may
    // never be offered.
    while (at < reply.size() && outcome == UploadReceiver::Outcome::kCollecting) {
      // Pieces before the end line are capped at it. With piece 7 and the end line at byte 20, the
      // pieces are 0–7, 7–14 and 14–20, and then the rest comes at once.
      const std::size_t size = at >= end_line ? reply.size() - at : std::min(piece, end_line - at);
      outcome = receiver.Take(std::string_view(reply).substr(at, size));
      at += size;
    }
    return outcome;
  }

  ps::testing::TempDir temp_;
  const std::string dir_ = temp_.path().string();
  const std::string target_ = dir_ + "/target.dta";
  ps::testing::RecordingFileOps ops_;
};

// The body holds "\r\n" and "250 EN", so only the declared length can tell where it ends. The
// pieces range from single bytes to the whole reply, and the trailing text must not be stored.
TEST_F(UploadReceiverTest, StoresExactlyTheBodyWhateverThePieces) {
  const std::string body = "line\r\n250 EN" + std::string(3000, 'q') + "\r\n";
  for (std::size_t piece : {1u, 6u, 7u, 512u, 100000u}) {
    UploadReceiver receiver;
    ASSERT_EQ(receiver.Open(target_), "");
    ASSERT_EQ(Receive(receiver, Framed(body) + "trailing", piece),
              UploadReceiver::Outcome::kComplete);
    ASSERT_TRUE(receiver.Scanner().Good()) << piece;
    EXPECT_EQ(receiver.Store(), "");
    EXPECT_EQ(Contents(target_), body) << piece;
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"target.dta"});
}

// After two of the three body bytes, the only entry is the temporary file, and it is mode 0600 and
// already 2 bytes long.
TEST_F(UploadReceiverTest, TemporaryFileIsPrivateUntilStored) {
  UploadReceiver receiver;
  ASSERT_EQ(receiver.Open(target_), "");
  receiver.Take("200 BEGIN 3\r\nab");
  const std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 1u);
  struct stat info {};
  ASSERT_EQ(::stat((dir_ + "/" + names[0]).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 2);
}

// Only the steps that bear on durability are kept. Create, statvfs, truncate and chmod are
// filtered out, and consecutive writes count as one step.
TEST_F(UploadReceiverTest, StepsRunInTheOrderThatMakesTheFileDurable) {
  UploadReceiver receiver(ops_);
  ASSERT_EQ(receiver.Open(target_), "");
  ASSERT_EQ(Receive(receiver, Framed("abc\r\n"), 4), UploadReceiver::Outcome::kComplete);
  ASSERT_EQ(receiver.Store(), "");
  std::vector<std::string> order;
  for (const std::string& step : ops_.steps) {
    if (step == "write" || step == "fsync" || step == "close" || step == "rename" ||
        step == "fsync folder") {
      order.push_back(step);
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"write", "fsync", "close", "rename", "fsync folder"}));
  EXPECT_EQ(ops_.steps.front(), "open folder") << "the folder is opened before anything else";
}

// The receiver lives in an inner block so that its destruction, with any removal of the temporary
// file, happens before the checks. Whether the failure shows up through Open, a malformed outcome,
// StoreError or Store, the error must be non-empty, "old" must survive and no other name may
// remain.
TEST_F(UploadReceiverTest, FailureAtAnyStepLeavesTheOldTargetAndNoTemporaryFile) {
  for (const std::string step : {"open folder", "create", "statvfs", "write", "truncate", "chmod",
                                 "fsync", "close", "rename"}) {
    std::ofstream(target_) << "old";
    ps::testing::RecordingFileOps ops;
    ops.fail_step = step;
    std::string error;
    {
      UploadReceiver receiver(ops);
      error = receiver.Open(target_);
      if (error.empty()) {
        // "trailing" makes the stored file longer than the body, so the cut is a step.
        const UploadReceiver::Outcome outcome = Receive(receiver, Framed("new") + "trailing", 5);
        error = outcome == UploadReceiver::Outcome::kComplete ? receiver.Store()
                                                              : receiver.StoreError();
        if (outcome == UploadReceiver::Outcome::kMalformed) error = "malformed";
      }
    }
    EXPECT_FALSE(error.empty()) << step;
    EXPECT_EQ(Contents(target_), "old") << step;
    EXPECT_EQ(Names(), std::vector<std::string>{"target.dta"}) << step;
  }
}

// The rename has already happened here, so the error is the step's name plus the text of EIO, and
// only the target's name remains.
TEST_F(UploadReceiverTest, FailedFolderFlushIsReportedAfterTheRename) {
  ops_.fail_step = "fsync folder";
  UploadReceiver receiver(ops_);
  ASSERT_EQ(receiver.Open(target_), "");
  ASSERT_EQ(Receive(receiver, Framed("new"), 5), UploadReceiver::Outcome::kComplete);
  EXPECT_EQ(receiver.Store(), "fsync folder: Input/output error");
  EXPECT_EQ(Names(), std::vector<std::string>{"target.dta"});
}

// The declared length is checked against the reported free space before any write, and no file is
// left. Declaring exactly 1000 bytes keeps collecting, so a length equal to the free space is
// accepted.
TEST_F(UploadReceiverTest, DeclaredLengthBeyondTheFreeSpaceFailsBeforeAnyByteIsStored) {
  ops_.free_space = 1000;
  UploadReceiver receiver(ops_);
  ASSERT_EQ(receiver.Open(target_), "");
  EXPECT_EQ(receiver.Take("200 BEGIN 1001\r\nsome body bytes"),
            UploadReceiver::Outcome::kMalformed);
  EXPECT_EQ(std::count(ops_.steps.begin(), ops_.steps.end(), "write"), 0);
  EXPECT_TRUE(Names().empty());

  ps::testing::RecordingFileOps roomy;
  roomy.free_space = 1000;
  UploadReceiver fits(roomy);
  ASSERT_EQ(fits.Open(target_), "");
  EXPECT_EQ(fits.Take("200 BEGIN 1000\r\nsome"), UploadReceiver::Outcome::kCollecting);
}

// The transcript is the reply as "%s" prints it less its last two bytes: up to the first zero.
TEST_F(UploadReceiverTest, TranscriptIsTheReplyUpToItsFirstZeroByte) {
  // The cases are trailing text after the end line, a zero byte inside the body, a length with a
  // stray character, a BEGIN line of 3000 digits and a reply of only two bytes.
  const std::vector<std::string> replies = {
      Framed("abc\r\n") + "after",
      "200 BEGIN 3\r\nab\0c250 END 0000\r\n"s + std::string(10, 'x'),
      "200 BEGIN 5x\r\nabc\r\n250 END 0000\r\n",
      "200 BEGIN " + std::string(3000, '7'),
      "20",
  };
  for (const std::string& reply : replies) {
    for (std::size_t piece : {1u, 7u, 100000u}) {
      UploadReceiver receiver;
      ASSERT_EQ(receiver.Open(target_), "");
      Receive(receiver, reply, piece);
      std::FILE* out = std::tmpfile();
      receiver.WriteTranscript(out);
      // After the writes the tmpfile's position sits at the end, so ftell gives the number of
      // bytes printed.
      std::string printed(static_cast<std::size_t>(std::ftell(out)), '\0');
      std::rewind(out);
      printed.resize(std::fread(printed.data(), 1, printed.size(), out));
      std::fclose(out);
      // Seen counts only the bytes the receiver took, so the expectation is built from those
      // alone. For "20" it is 2, which gives an empty transcript.
      const std::size_t seen = static_cast<std::size_t>(receiver.Scanner().Seen());
      const std::string collected = reply.substr(0, seen);
      // For the zero-byte case the transcript stops at "200 BEGIN 3\r\nab".
      const std::string expected =
          seen < 3 ? "" : collected.substr(0, std::min(seen - 2, collected.find('\0')));
      EXPECT_EQ(printed, expected) << piece << ": " << reply.substr(0, 20);
    }
  }
}

}  // namespace
}  // namespace ps
