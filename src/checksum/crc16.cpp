/*
 * Picks the fastest CRC-16 path once, sends every CRC call through it, and formats a CRC as text.
 */
#include "checksum/crc16.h"

#include <cstdio>

#include "checksum/crc16_paths.h"

namespace ps {
namespace {

using UpdateFunction = std::uint16_t (*)(const void*, std::uint32_t, std::uint16_t);

UpdateFunction FastestUpdate() {
#ifdef PS_CRC16_HAS_CLMUL_PATH
  if (crc16_paths::ClmulSupported()) return crc16_paths::UpdateClmul;
#endif
  return crc16_paths::UpdateTable;
}

}  // namespace

std::uint16_t Crc16(const void* data, std::uint32_t length) { return Crc16Update(data, length, 0); }

std::uint16_t Crc16Update(const void* data, std::uint32_t length, std::uint16_t previous) {
  // A function-local static is set up once, on first use, so the processor is probed only once per
  // process.
  static const UpdateFunction update = FastestUpdate();
  return update(data, length, previous);
}

std::string CrcText(std::uint16_t crc) {
  // Four digits and the terminating zero; a 16-bit value never needs more than four hexadecimal
  // digits.
  char text[5];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(crc));
  return text;
}

}  // namespace ps
