#include "checksum/crc16_paths.h"

#ifdef PS_CRC16_HAS_CLMUL_PATH

#include <immintrin.h>

namespace ps::crc16_paths {
namespace {

// The data is read as reflected 128-bit lanes: bit m of a lane (little-endian load) is the
// coefficient of x^(127-m) of that 16-byte block, so the low quadword holds the block's high
// half. Folding a lane forward over `distance` bits multiplies each half by x^distance modulo
// the generator; a carry-less product of two reflected quadwords comes out multiplied by x once
// more, which the exponents below take back.
constexpr std::uint32_t kGenerator = 0x18005;  // x^16 + x^15 + x^2 + 1
constexpr int kLaneBytes = 16;
constexpr int kLanes = 8;
constexpr std::uint32_t kStrideBytes = kLaneBytes * kLanes;

constexpr std::uint64_t XPowerModGenerator(int exponent) {
  std::uint32_t remainder = 1;
  for (int i = 0; i < exponent; ++i) {
    remainder <<= 1;
    if (remainder & 0x10000U) remainder ^= kGenerator;
  }
  return remainder;
}

constexpr std::uint64_t Reflect64(std::uint64_t value) {
  std::uint64_t reflected = 0;
  for (int bit = 0; bit < 64; ++bit) {
    if (value & (std::uint64_t{1} << bit)) reflected |= std::uint64_t{1} << (63 - bit);
  }
  return reflected;
}

struct FoldMultipliers {
  std::uint64_t low_quadword;   // multiplies the lane's high-degree half
  std::uint64_t high_quadword;  // multiplies the lane's low-degree half
};

constexpr FoldMultipliers ForDistance(int distance_bits) {
  return {Reflect64(XPowerModGenerator(distance_bits + 63)),
          Reflect64(XPowerModGenerator(distance_bits - 1))};
}

constexpr FoldMultipliers kAcrossStride = ForDistance(8 * kStrideBytes);
constexpr FoldMultipliers kAcrossLane = ForDistance(8 * kLaneBytes);

__attribute__((target("pclmul"))) __m128i AsVector(FoldMultipliers multipliers) {
  return _mm_set_epi64x(static_cast<long long>(multipliers.high_quadword),
                        static_cast<long long>(multipliers.low_quadword));
}

__attribute__((target("pclmul"))) __m128i Load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// `lane` carried forward onto `next`; the result is congruent to both blocks' contribution.
__attribute__((target("pclmul"))) __m128i Fold(__m128i lane, __m128i multipliers, __m128i next) {
  const __m128i high_half = _mm_clmulepi64_si128(lane, multipliers, 0x00);
  const __m128i low_half = _mm_clmulepi64_si128(lane, multipliers, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high_half, low_half), next);
}

}  // namespace

bool ClmulSupported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul");
}

__attribute__((target("pclmul"))) std::uint16_t UpdateClmul(const void* data, std::uint32_t length,
                                                            std::uint16_t previous) {
  if (length < kStrideBytes) return UpdateTable(data, length, previous);
  const auto* p = static_cast<const unsigned char*>(data);

  // A starting value is the same as those 16 bits XOR-ed onto the first two data bytes.
  __m128i lanes[kLanes];
  for (int i = 0; i < kLanes; ++i) lanes[i] = Load(p + kLaneBytes * i);
  lanes[0] = _mm_xor_si128(lanes[0], _mm_cvtsi32_si128(previous));
  p += kStrideBytes;
  length -= kStrideBytes;

  const __m128i across_stride = AsVector(kAcrossStride);
  for (; length >= kStrideBytes; length -= kStrideBytes, p += kStrideBytes) {
    for (int i = 0; i < kLanes; ++i) {
      lanes[i] = Fold(lanes[i], across_stride, Load(p + kLaneBytes * i));
    }
  }

  const __m128i across_lane = AsVector(kAcrossLane);
  __m128i folded = lanes[0];
  for (int i = 1; i < kLanes; ++i) folded = Fold(folded, across_lane, lanes[i]);
  for (; length >= kLaneBytes; length -= kLaneBytes, p += kLaneBytes) {
    folded = Fold(folded, across_lane, Load(p));
  }

  // The folded lane leaves the same remainder as everything read so far, so its CRC from 0
  // is the register value at this point; the last few bytes continue from there.
  alignas(16) unsigned char folded_bytes[kLaneBytes];
  _mm_store_si128(reinterpret_cast<__m128i*>(folded_bytes), folded);
  const std::uint16_t crc = UpdateTable(folded_bytes, kLaneBytes, 0);
  return UpdateTable(p, length, crc);
}

}  // namespace ps::crc16_paths

#endif  // PS_CRC16_HAS_CLMUL_PATH
