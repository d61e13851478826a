// The upload reply scanned piece by piece: whatever the pieces, it must come to what one look at
// the collected reply gives, hand on exactly the bytes from the body on, and keep little.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checksum/crc16.h"
#include "session/upload.h"

namespace ps {
namespace {

using namespace std::string_literals;

std::string CrcOf(const std::string& body) {
  return CrcText(Crc16(body.data(), static_cast<std::uint32_t>(body.size())));
}

// The check written plainly over the whole collected reply: first occurrences before the first
// zero byte.
struct Reference {
  bool complete = false;
  bool good = false;
  std::size_t body_length = 0;
  std::string head;
  std::string from_body;
};

Reference Judge(const std::string& reply) {
  Reference ref;
  const std::string searchable = reply.substr(0, reply.find('\0'));
  const std::size_t crlf = searchable.find("\r\n");
  const std::size_t end_line = searchable.find("250 END");
  const std::size_t end = searchable.find("END ");
  ref.complete = end != std::string::npos;
  if (crlf == std::string::npos) {
    ref.head = searchable;
    return ref;
  }
  const std::size_t body_from = crlf + 2;
  ref.head = reply.substr(0, body_from);
  ref.from_body = searchable.substr(body_from);
  const std::size_t begin = searchable.substr(0, crlf).find("BEGIN ");
  const std::optional<std::uint64_t> declared =
      begin == std::string::npos ? std::nullopt
                                 : ParseDecimal(reply.substr(begin + 6, crlf - begin - 6));
  std::string body;
  if (end_line != std::string::npos && end_line > body_from) {
    body = reply.substr(body_from, end_line - body_from);
  }
  ref.body_length = body.size();
  ref.good = declared && ref.complete && body.size() == *declared &&
             CrcOf(body) == reply.substr(end + 4, 4);
  return ref;
}

struct Fed {
  UploadScanner::State state = UploadScanner::State::kCollecting;
  std::string collected;
  std::string from_body;
};

// Feeds `reply` in the pieces that `cuts` (ascending positions) make, until the scanner decides.
Fed Feed(UploadScanner& scanner, const std::string& reply, const std::vector<std::size_t>& cuts) {
  Fed fed;
  std::size_t from = 0;
  std::vector<std::size_t> ends = cuts;
  ends.push_back(reply.size());
  for (std::size_t to : ends) {
    if (fed.state != UploadScanner::State::kCollecting) break;
    const std::string piece = reply.substr(from, to - from);
    const UploadScanner::Step step = scanner.Feed(piece);
    fed.state = step.state;
    fed.collected += piece;
    fed.from_body += std::string(step.from_body);
    from = to;
  }
  return fed;
}

std::string Framed(const std::string& body) {
  return "200 BEGIN " + std::to_string(body.size()) + "\r\n" + body + "250 END " + CrcOf(body) +
         "\r\n";
}

// Replies whose markers, near-markers and zero bytes fall anywhere a piece may end.
const std::vector<std::string> kReplies = {
    Framed("abc\r\n"),
    Framed(""),
    Framed("250 EN\r\n"),          // the end line's start inside the body
    Framed("x250 ENx250 E2\r\n"),  // near-markers, one right before the real one
    Framed("tail without crlf"),
    Framed("SEND data\r\n"),                  // "END " inside the body locates the CRC field
    "200 BEGIN 3\r\nab\0c250 END 0000\r\n"s,  // a zero byte hides the end
    "200 BEGIN 3\r\nabc250 END " + CrcOf("abc") + "\0tail"s,
    "200 BEGIN 0\r\nEND 0000\r\n",          // "END " without "250 END": an empty body
    "200 250 END BEGIN 0\r\n250 END 0000",  // the end line inside the first line
    "200 BEGIN 3\r\nabc250 END " + CrcOf("abc") + "250 END more",
    "200 BEGIN 4\r\nab\r\n250 END " + CrcOf("ab\r\n").substr(0, 2),  // CRC field cut short
    "200 BEGIN 5x\r\nabc\r\n250 END 0000\r\n",
    "200 BEGIN 2\r\nxy" + std::string(12, 'z'),  // overlong
};

void ExpectSameAsOneLook(const std::string& reply, const std::vector<std::size_t>& cuts) {
  UploadScanner scanner;
  const Fed fed = Feed(scanner, reply, cuts);
  const Reference ref = Judge(fed.collected);
  std::string where = "cuts:";
  for (std::size_t cut : cuts) where += " " + std::to_string(cut);
  if (fed.state == UploadScanner::State::kComplete) {
    EXPECT_TRUE(ref.complete) << where;
    EXPECT_EQ(scanner.Good(), ref.good) << where;
    EXPECT_EQ(scanner.BodyLength(), ref.body_length) << where;
  } else if (fed.state == UploadScanner::State::kCollecting) {
    EXPECT_FALSE(ref.complete) << where;
  }
  EXPECT_EQ(scanner.Head(), ref.head) << where;
  EXPECT_EQ(fed.from_body, ref.from_body) << where;
  EXPECT_EQ(scanner.Seen(), fed.collected.size()) << where;
}

TEST(UploadScannerTest, EveryCutIntoTwoPiecesGivesWhatOneLookGives) {
  for (const std::string& reply : kReplies) {
    SCOPED_TRACE(reply);
    for (std::size_t cut = 0; cut <= reply.size(); ++cut) ExpectSameAsOneLook(reply, {cut});
  }
}

TEST(UploadScannerTest, EveryCutIntoThreePiecesGivesWhatOneLookGives) {
  for (const std::string& reply : kReplies) {
    SCOPED_TRACE(reply);
    for (std::size_t first = 0; first <= reply.size(); ++first) {
      for (std::size_t second = first; second <= reply.size(); ++second) {
        ExpectSameAsOneLook(reply, {first, second});
      }
    }
  }
}

// Byte by byte up to the end line, which comes whole: the CRC field counts only as far as it
// came with "END ".
TEST(UploadScannerTest, ByteByBytePassesAGoodReplyAndFailsABadOne) {
  for (const auto& [reply, good] : std::vector<std::pair<std::string, bool>>{
           {Framed("line one\r\nline two\r\n"), true},
           {Framed("abc\r\n").replace(14, 1, "X"), false},  // a body byte changed
       }) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = 1; at <= reply.find("250 END"); ++at) cuts.push_back(at);
    UploadScanner scanner;
    EXPECT_EQ(Feed(scanner, reply, cuts).state, UploadScanner::State::kComplete);
    EXPECT_EQ(scanner.Good(), good) << reply;
  }
}

// Held back: the last six bytes seen may yet start "250 END", so the body is only known once
// more has come; what is handed on from the body on is everything searchable all the same.
TEST(UploadScannerTest, BodyEndsAtTheEndLineEvenWhenItsStartCameEarlier) {
  const std::string body = "data250 EN";
  UploadScanner scanner;
  const std::string reply = "200 BEGIN 4\r\n" + body + "D " + CrcOf("data") + "\r\n";
  // "250 EN" arrives first: it may still be the end line, and it is.
  const Fed fed = Feed(scanner, reply, {13 + body.size()});
  EXPECT_EQ(fed.state, UploadScanner::State::kComplete);
  EXPECT_TRUE(scanner.Good());
  EXPECT_EQ(scanner.BodyLength(), 4u);
}

TEST(UploadScannerTest, NothingAfterAZeroByteIsSearchedOrHandedOn) {
  UploadScanner scanner;
  const std::string reply = "200 BEGIN 30\r\nab\0c250 END 0000\r\n"s;
  const Fed fed = Feed(scanner, reply, {16});
  EXPECT_EQ(fed.state, UploadScanner::State::kCollecting) << "no end can be found any more";
  EXPECT_EQ(fed.from_body, "ab");
  EXPECT_EQ(scanner.Searchable(), 16u);
  EXPECT_EQ(scanner.Feed(std::string(40, 'x')).state, UploadScanner::State::kMalformed)
      << "overlong in the end";
}

TEST(UploadScannerTest, MemoryStaysSmallWhateverTheBodyLength) {
  UploadScanner scanner;
  ASSERT_EQ(scanner.Feed("200 BEGIN 67108864\r\n").state, UploadScanner::State::kCollecting);
  const std::string piece(1 << 20, 'x');
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(scanner.Feed(piece).from_body.size(), piece.size());
  }
  EXPECT_EQ(scanner.Head(), "200 BEGIN 67108864\r\n");
  EXPECT_EQ(scanner.Feed("250 END 0000\r\n").state, UploadScanner::State::kComplete);
  EXPECT_EQ(scanner.BodyLength(), std::uint64_t{64} << 20);
  EXPECT_EQ(scanner.EndText(), "END 0000\r\n");
}

}  // namespace
}  // namespace ps
