/*
 * Computes CRC-16/ARC bit by bit and writes it as four upper-case hex digits; the update form lets
 * callers feed upload and download bytes piece by piece.
 */
#include "terminal_sim/crc16_arc.h"

namespace ps::terminal {

std::uint16_t Crc16ArcUpdate(std::uint16_t crc, std::string_view bytes) {
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1U) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
  }
  return crc;
}

std::string CrcHex(std::uint16_t crc) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int place = 3; place >= 0; --place) {
    // Fills from the right: 0x0A3F yields F, 3, A, 0 at places 3 to 0, so leading zeros stay.
    text[static_cast<std::size_t>(place)] = kDigits[crc & 0xFU];
    crc = static_cast<std::uint16_t>(crc >> 4);
  }
  return text;
}

}  // namespace ps::terminal
