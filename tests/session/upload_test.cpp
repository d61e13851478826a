/*
 * Tests three parts of the upload code against replies framed as a BEGIN line with the declared
 * length, the body, and an end line carrying the CRC text: CheckUpload, which judges a whole reply
 * at once; UploadCollector, which decides while the reply grows; and ParseDecimal, which reads the
 * declared length. Framed builds either a consistent reply or one whose length or CRC is
 * deliberately wrong. Collect plays arrival in fixed-size pieces and hands the collector the whole
 * text gathered so far on each call.
 */
#include "session/upload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checksum/crc16.h"

namespace ps {
namespace {

using namespace std::string_literals;

// The size is passed explicitly, so the CRC covers every body byte, zero bytes included.
std::string CrcOf(const std::string& body) {
  return CrcText(Crc16(body.data(), static_cast<std::uint32_t>(body.size())));
}

// Declared length and CRC text are used exactly as given, so a test can make either one wrong. The
// end line follows the body with no separator, so the body must carry its own CR LF if it wants
// one.
std::string Framed(const std::string& body, std::size_t declared, const std::string& crc) {
  return "200 BEGIN " + std::to_string(declared) + "\r\n" + body + "250 END " + crc + "\r\n";
}

// The consistent reply: the declared length is the body size and the CRC is computed over the
// body.
std::string Framed(const std::string& body) { return Framed(body, body.size(), CrcOf(body)); }

TEST(CheckUploadTest, GoodRepliesYieldTheirBody) {
  for (const std::string& body :
       {"abc\r\n"s, ""s, "a\nb\rc\r\n"s, "bin\0ary\xFF"s, "tail without crlf"s}) {
    const std::string reply = Framed(body);
    const UploadCheck check = CheckUpload(reply);
    // "bin\0ary\xFF" is the only body here with a zero byte. Its reply must fail rather than yield
    // the body.
    if (body.find('\0') != std::string::npos) {
      EXPECT_FALSE(check.good) << "nothing behind a zero byte is found";
      continue;
    }
    EXPECT_TRUE(check.good) << body;
    EXPECT_EQ(check.body, body);
  }
}

TEST(CheckUploadTest, MismatchesFail) {
  const std::string body = "abc\r\n";
  std::string lower_crc = CrcOf("123456789");  // BB3D
  // Only the letters change case, so the failure shows that the CRC text comparison is
  // case-sensitive.
  for (char& c : lower_crc) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::vector<std::string> replies = {
      Framed(body, 4, CrcOf(body)),                                 // wrong length
      Framed(body, 5, "0000"),                                      // wrong CRC
      Framed("123456789", 9, lower_crc),                            // lower-case CRC text
      "200 BEGIN 5\r\nabc\r\n250 END " + CrcOf(body).substr(0, 2),  // CRC field cut short
      "200 BEGIN x5\r\nabc\r\n250 END " + CrcOf(body) + "\r\n",     // length not a number
      "200 OK 5\r\nabc\r\n250 END " + CrcOf(body) + "\r\n",         // no BEGIN on the first line
      "200 BEGIN 5 abc\r\n250 END " + CrcOf(body) + "\r\n",         // no CR LF before the body
  };
  for (std::size_t i = 0; i < replies.size(); ++i) {
    EXPECT_FALSE(CheckUpload(replies[i]).good) << "case " << i << ": " << replies[i];
  }
}

TEST(CheckUploadTest, BodyContainingEndTakesTheCrcFieldFromThere) {
  // The first "END " lies inside this body, and the four bytes after it are "data". That field is
  // compared instead of the real CRC, so this correctly framed reply fails.
  const std::string body = "SEND data\r\n";
  EXPECT_FALSE(CheckUpload(Framed(body)).good);
}

// Feeds `reply` in pieces of `piece` bytes and reports the state after the last one.
UploadCollector::State Collect(const std::string& reply, std::size_t piece) {
  UploadCollector collector;
  std::string collected;
  // A reply fed as an empty string never enters the loop and reports kCollecting.
  UploadCollector::State state = UploadCollector::State::kCollecting;
  // The loop stops at the first decision, so pieces after it are never fed. substr clips the last
  // piece, so 100000 feeds the reply in one call.
  for (std::size_t at = 0; at < reply.size() && state == UploadCollector::State::kCollecting;
       at += piece) {
    collected += reply.substr(at, piece);
    // The collector always sees the whole text gathered so far, not just the newest piece.
    state = collector.Update(collected);
  }
  return state;
}

TEST(UploadCollectorTest, CompletesOnEndWhateverTheSplit) {
  // 3000 body bytes spread the body over many calls for every piece size except the largest; size
  // 1 shows the collector every prefix.
  const std::string reply = Framed(std::string(3000, 'x') + "\r\n");
  for (std::size_t piece : {1u, 2u, 3u, 7u, 512u, 100000u}) {
    EXPECT_EQ(Collect(reply, piece), UploadCollector::State::kComplete) << piece;
  }
}

TEST(UploadCollectorTest, KeepsCollectingWhileTheReplyMayStillBecomeValid) {
  // The body matches its declared 10 bytes, and the trailing "250 EN" may still grow into the end
  // line.
  EXPECT_EQ(Collect("200 BEGIN 10\r\n0123456789250 EN", 4), UploadCollector::State::kCollecting);
  EXPECT_EQ(Collect("200 BEG", 1), UploadCollector::State::kCollecting);
}

TEST(UploadCollectorTest, GivesUpOnRepliesThatCanNeverPass) {
  const std::vector<std::string> replies = {
      "200 BEGIN 5x\r\n",                        // length not a number
      "200 BEGIN \r\n",                          // no length at all
      "200 no begin here\r\n",                   // no BEGIN on the first line
      "200 BEGIN 5" + std::string(2000, ' '),    // first line without end
      "200 BEGIN 5\r\n" + std::string(14, 'x'),  // more than declared + 8 without END
      "200 BEGIN 5\r\nab\0"s + "250 END 0000\r\n" +
          std::string(10, 'x'),  // END hidden by a zero byte
  };
  for (const std::string& reply : replies) {
    EXPECT_EQ(Collect(reply, 3), UploadCollector::State::kMalformed) << reply.substr(0, 20);
  }
}

TEST(UploadCollectorTest, DeclaredLengthPlusEndLineIsNotOverlong) {
  // After the CR LF come 5 body bytes plus "250 END " (8 bytes), 13 in all, which is exactly
  // declared plus 8. That is complete once "END " has arrived with its space.
  EXPECT_EQ(Collect("200 BEGIN 5\r\n12345250 END ", 1), UploadCollector::State::kComplete);
  // Without the space, "END " is not yet seen, so 12 bytes past the head keep collecting.
  EXPECT_EQ(Collect("200 BEGIN 5\r\n12345250 END", 1), UploadCollector::State::kCollecting);
}

TEST(ParseDecimalTest, AcceptsPlainDigitsOnly) {
  EXPECT_EQ(ParseDecimal("0"), 0u);
  EXPECT_EQ(ParseDecimal("268435456"), 268435456u);
  // The 20-digit value is larger than any 64-bit unsigned number, so it is rejected rather than
  // wrapped.
  for (const char* bad : {"", " 5", "5 ", "-5", "+5", "0x10", "99999999999999999999"}) {
    EXPECT_FALSE(ParseDecimal(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace ps
