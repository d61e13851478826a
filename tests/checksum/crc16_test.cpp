#include "checksum/crc16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "checksum/crc16_paths.h"

namespace ps {
namespace {

std::uint16_t CrcOf(std::string_view bytes) {
  return Crc16(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

struct KnownValue {
  std::string_view bytes;
  std::uint16_t crc;
  const char* text;
};

TEST(Crc16, KnownValuesAndTheirText) {
  using std::string_view_literals::operator""sv;
  const KnownValue cases[] = {
      {""sv, 0x0000, "0000"},     {"123456789"sv, 0xBB3D, "BB3D"}, {"abc"sv, 0x9738, "9738"},
      {"\x80"sv, 0xA001, "A001"}, {"\xFF"sv, 0x4040, "4040"},
  };
  for (const KnownValue& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(CrcOf(c.bytes), c.crc);
    EXPECT_EQ(Crc16Bitwise(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()), 0), c.crc);
    EXPECT_EQ(CrcText(CrcOf(c.bytes)), c.text);
  }
}

TEST(Crc16, ZeroBytesAreDataNotTerminators) {
  using std::string_view_literals::operator""sv;
  const std::string with_zero = std::string("12") + '\0' + "3456789";
  ASSERT_EQ(with_zero.size(), 10u);
  EXPECT_NE(CrcOf(with_zero), CrcOf("12"));
  EXPECT_NE(CrcOf(with_zero), CrcOf("123456789"));
  EXPECT_EQ(CrcOf(with_zero), Crc16Bitwise(with_zero.data(), 10, 0));
  // A trailing zero byte still moves the value: 0x00 after "abc" is not a no-op.
  EXPECT_NE(CrcOf("abc\0"sv), CrcOf("abc"));
}

TEST(CrcText, AlwaysFourUpperCaseDigitsWithLeadingZeros) {
  const std::pair<std::uint16_t, const char*> cases[] = {
      {0x0000, "0000"}, {0x0001, "0001"}, {0x00AB, "00AB"},
      {0x0A3F, "0A3F"}, {0xBEEF, "BEEF"}, {0xFFFF, "FFFF"},
  };
  for (const auto& [crc, text] : cases) EXPECT_EQ(CrcText(crc), text);
}

std::vector<unsigned char> RandomBytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::vector<unsigned char> bytes(count);
  for (auto& b : bytes) b = static_cast<unsigned char>(generator());
  return bytes;
}

TEST(Crc16Update, PiecesOfTheDownloadBlockSizeChainToOneCall) {
  const std::vector<unsigned char> data = RandomBytes(1500, 7);
  std::uint16_t crc = Crc16Update(data.data(), 512, 0);
  crc = Crc16Update(data.data() + 512, 512, crc);
  crc = Crc16Update(data.data() + 1024, 476, crc);
  EXPECT_EQ(crc, Crc16(data.data(), 1500));
  EXPECT_EQ(crc, Crc16Bitwise(data.data(), 1500, 0));
}

TEST(Crc16Update, EmptyPieceLeavesTheValue) {
  for (const std::uint16_t previous : {0x0000, 0x1234, 0xBB3D, 0xFFFF}) {
    EXPECT_EQ(Crc16Update(nullptr, 0, static_cast<std::uint16_t>(previous)), previous);
    EXPECT_EQ(Crc16Update("x", 0, static_cast<std::uint16_t>(previous)), previous);
  }
}

TEST(Crc16Update, UnevenPiecesChainToOneCall) {
  const std::vector<unsigned char> data = RandomBytes(5000, 11);
  const std::uint32_t cuts[] = {0, 1, 15, 16, 17, 127, 128, 129, 1000, 4095, 5000};
  const std::uint16_t whole = Crc16Bitwise(data.data(), 5000, 0);
  for (const std::uint32_t cut : cuts) {
    const std::uint16_t head = Crc16Update(data.data(), cut, 0);
    EXPECT_EQ(Crc16Update(data.data() + cut, 5000 - cut, head), whole) << "cut at " << cut;
  }
}

using UpdateFunction = std::uint16_t (*)(const void*, std::uint32_t, std::uint16_t);

// Every length up to 4 KiB at every alignment, from 0 and from a non-zero value, so each
// stride, lane and tail boundary of a fast path meets the reference at least once.
void ExpectMatchesBitwise(UpdateFunction update) {
  const std::vector<unsigned char> data = RandomBytes(4096 + 16, 2024);
  for (const std::uint16_t previous : {std::uint16_t{0}, std::uint16_t{0x5A3C}}) {
    for (std::uint32_t offset = 0; offset < 16; ++offset) {
      const unsigned char* start = data.data() + offset;
      std::uint16_t expected = previous;  // the reference grows by one byte per length
      for (std::uint32_t length = 0; length <= 4096; ++length) {
        const std::uint16_t actual = update(start, length, previous);
        if (actual != expected) {
          ADD_FAILURE() << "offset " << offset << " length " << length << " previous " << previous
                        << ": " << CrcText(actual) << " instead of " << CrcText(expected);
          return;
        }
        expected = Crc16Bitwise(start + length, 1, expected);
      }
    }
  }
}

TEST(Crc16FastPaths, ProductionUpdateMatchesBitwise) { ExpectMatchesBitwise(Crc16Update); }

TEST(Crc16FastPaths, TableMatchesBitwise) { ExpectMatchesBitwise(crc16_paths::UpdateTable); }

TEST(Crc16FastPaths, ClmulMatchesBitwise) {
#ifdef PS_CRC16_HAS_CLMUL_PATH
  if (!crc16_paths::ClmulSupported()) GTEST_SKIP() << "processor lacks PCLMULQDQ";
  ExpectMatchesBitwise(crc16_paths::UpdateClmul);
#else
  GTEST_SKIP() << "no carry-less-multiply path on this architecture";
#endif
}

TEST(Crc16FastPaths, AllOnesAndAllZerosOverManyStrides) {
  // Uniform data stresses the fold constants differently from random bytes.
  for (const unsigned char fill : {0x00, 0xFF}) {
    const std::vector<unsigned char> data(100'000, fill);
    const std::uint16_t expected = Crc16Bitwise(data.data(), 100'000, 0xFFFF);
    EXPECT_EQ(Crc16Update(data.data(), 100'000, 0xFFFF), expected) << int{fill};
    EXPECT_EQ(crc16_paths::UpdateTable(data.data(), 100'000, 0xFFFF), expected) << int{fill};
  }
}

}  // namespace
}  // namespace ps
