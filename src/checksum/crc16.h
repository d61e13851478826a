// CRC-16/ARC (reflected polynomial 0xA001, initial 0, no final XOR) over the parameter texts and
// file data that travel between the tool and the terminal, and its four-digit CRC text.
#pragma once

#include <cstdint>
#include <string>

namespace ps {

// CRC of `length` bytes at `data`, begun at 0.
std::uint16_t Crc16(const void* data, std::uint32_t length);

// Continues `previous` over `length` more bytes; pieces of any size chain to one whole call.
// Runs the carry-less-multiply folding where the processor has PCLMULQDQ, else sixteen-way
// table lookups; every path gives the bit-by-bit value.
std::uint16_t Crc16Update(const void* data, std::uint32_t length, std::uint16_t previous);

// Four upper-case hexadecimal digits with leading zeros ("0A3F").
std::string CrcText(std::uint16_t crc);

// The plain bit-by-bit form: the reference the fast paths are tested and measured against.
std::uint16_t Crc16Bitwise(const void* data, std::uint32_t length, std::uint16_t previous);

}  // namespace ps
