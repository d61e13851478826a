// The terminal's CRC-16/ARC over parameter texts and file data, and its four-digit text. Written
// apart from the tool's checksum code, so that a run against the simulator checks the tool's CRC
// rather than agreeing with itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ps::terminal {

// Continues `crc` over `bytes`, one bit at a time: reflected polynomial 0xA001, no final XOR.
// Pieces chained this way give the value of one call over all of them.
std::uint16_t Crc16ArcUpdate(std::uint16_t crc, std::string_view bytes);

// The CRC of `bytes` alone, begun at 0.
inline std::uint16_t Crc16Arc(std::string_view bytes) { return Crc16ArcUpdate(0, bytes); }

// Four upper-case hexadecimal digits, leading zeros kept ("0A3F").
std::string CrcHex(std::uint16_t crc);

}  // namespace ps::terminal
