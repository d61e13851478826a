// The interchangeable ways of computing CRC-16/ARC behind Crc16Update: the slicing-by-16 table
// form that runs everywhere and the carry-less-multiply folding form for x86-64 processors that
// have PCLMULQDQ. Exposed inside the checksum library so tests and benchmarks can drive each one.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#define PS_CRC16_HAS_CLMUL_PATH 1
#endif

namespace ps::crc16_paths {

// Sixteen bytes per step through sixteen precomputed tables.
std::uint16_t UpdateTable(const void* data, std::uint32_t length, std::uint16_t previous);

#ifdef PS_CRC16_HAS_CLMUL_PATH
// True when the running processor executes PCLMULQDQ, the precondition of UpdateClmul.
bool ClmulSupported();

// Folds 128-byte strides with carry-less multiplication; short inputs and the tail go through
// UpdateTable. Call only when ClmulSupported().
std::uint16_t UpdateClmul(const void* data, std::uint32_t length, std::uint16_t previous);
#endif

}  // namespace ps::crc16_paths
