// Throughput of the CRC-16 forms side by side on 1 MiB buffers: the bit-by-bit reference, the
// slicing-by-16 tables, the carry-less-multiply folding and what Crc16 picks at run time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "checksum/crc16.h"
#include "checksum/crc16_paths.h"

namespace {

// 1 << 20 is 1,048,576 bytes, so each iteration hashes one MiB and the byte rate comes out per
// MiB.
constexpr std::uint32_t kBufferBytes = 1U << 20;

// Built once on the first call and then shared by every benchmark, so all forms hash the same
// bytes; the fixed seed 1 also makes them the same on every run, and only the low byte of each
// generator draw is kept.
const std::vector<unsigned char>& Buffer() {
  static const std::vector<unsigned char> buffer = [] {
    std::mt19937 generator(1);
    std::vector<unsigned char> bytes(kBufferBytes);
    for (auto& b : bytes) b = static_cast<unsigned char>(generator());
    return bytes;
  }();
  return buffer;
}

// Each iteration hashes the whole buffer from a starting value of 0; DoNotOptimize keeps the
// result alive so the call cannot be dropped, and SetBytesProcessed lets the library report bytes
// per second.
template <typename Update>
void Measure(benchmark::State& state, Update update) {
  const auto& buffer = Buffer();
  for (auto _ : state) {
    benchmark::DoNotOptimize(update(buffer.data(), kBufferBytes, std::uint16_t{0}));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBufferBytes);
}

void BM_Crc16Bitwise(benchmark::State& state) { Measure(state, ps::Crc16Bitwise); }

void BM_Crc16Table(benchmark::State& state) { Measure(state, ps::crc16_paths::UpdateTable); }

// When the path is not compiled in, or the processor lacks the instruction at run time, the
// benchmark is reported as skipped instead of timing anything.
void BM_Crc16Clmul(benchmark::State& state) {
#ifdef PS_CRC16_HAS_CLMUL_PATH
  if (!ps::crc16_paths::ClmulSupported()) {
    state.SkipWithError("processor lacks PCLMULQDQ");
    return;
  }
  Measure(state, ps::crc16_paths::UpdateClmul);
#else
  state.SkipWithError("no carry-less-multiply path on this architecture");
#endif
}

// The lambda ignores the third argument so that ps::Crc16, which takes no starting value, fits the
// call Measure makes.
void BM_Crc16Production(benchmark::State& state) {
  Measure(state, [](const void* data, std::uint32_t length, std::uint16_t) {
    return ps::Crc16(data, length);
  });
}

BENCHMARK(BM_Crc16Bitwise);
BENCHMARK(BM_Crc16Table);
BENCHMARK(BM_Crc16Clmul);
BENCHMARK(BM_Crc16Production);

}  // namespace

BENCHMARK_MAIN();
