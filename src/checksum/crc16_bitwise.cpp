/*
 * Computes the reference CRC-16/ARC one bit at a time, with no tables.
 */
#include "checksum/crc16.h"

namespace ps {

std::uint16_t Crc16Bitwise(const void* data, std::uint32_t length, std::uint16_t previous) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::uint16_t crc = previous;
  for (std::uint32_t i = 0; i < length; ++i) {
    unsigned byte = bytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      // Data bits go in low bit first: a mismatch with the register's low bit XORs the polynomial
      // in after the shift.
      const bool differs = ((crc ^ byte) & 1U) != 0;
      crc = static_cast<std::uint16_t>(crc >> 1);
      if (differs) crc ^= 0xA001;
      byte >>= 1;
    }
  }
  return crc;
}

}  // namespace ps
