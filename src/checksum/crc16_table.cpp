#include <array>
#include <cstddef>

#include "checksum/crc16_paths.h"

namespace ps::crc16_paths {
namespace {

constexpr std::uint16_t kReflectedPolynomial = 0xA001;
constexpr int kSlices = 16;

using SliceTables = std::array<std::array<std::uint16_t, 256>, kSlices>;

// tables[k][b] is the register after byte b followed by k zero bytes, begun at 0; a 16-byte
// block is then the XOR of one lookup per byte, the first byte using the table furthest along.
constexpr SliceTables MakeSliceTables() {
  SliceTables tables{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned crc = b;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1U) ? (crc >> 1) ^ kReflectedPolynomial : crc >> 1;
    }
    tables[0][b] = static_cast<std::uint16_t>(crc);
  }
  for (int k = 1; k < kSlices; ++k) {
    for (unsigned b = 0; b < 256; ++b) {
      const std::uint16_t before = tables[k - 1][b];
      tables[k][b] = static_cast<std::uint16_t>((before >> 8) ^ tables[0][before & 0xFF]);
    }
  }
  return tables;
}

constexpr SliceTables kTables = MakeSliceTables();

std::uint16_t StepBlock(const unsigned char* p, std::uint16_t crc) {
  const auto& t = kTables;
  return static_cast<std::uint16_t>(
      t[15][p[0] ^ (crc & 0xFF)] ^ t[14][p[1] ^ (crc >> 8)] ^ t[13][p[2]] ^ t[12][p[3]] ^
      t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^
      t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]]);
}

std::uint16_t StepByte(unsigned char byte, std::uint16_t crc) {
  return static_cast<std::uint16_t>((crc >> 8) ^ kTables[0][(crc ^ byte) & 0xFF]);
}

}  // namespace

std::uint16_t UpdateTable(const void* data, std::uint32_t length, std::uint16_t previous) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::uint16_t crc = previous;
  for (; length >= kSlices; length -= kSlices, p += kSlices) crc = StepBlock(p, crc);
  for (; length > 0; --length, ++p) crc = StepByte(*p, crc);
  return crc;
}

}  // namespace ps::crc16_paths
