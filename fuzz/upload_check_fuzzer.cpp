// The upload reply's framing and check. The collector scans each reply piece by piece as the
// terminal sends it; whatever the pieces, it must come to the same verdict as one scan over the
// same bytes, and a reply it passes must really carry its declared length and CRC.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "checksum/crc16.h"
#include "property.h"
#include "session/upload.h"

namespace {

using ps::fuzz::Require;

// Feeds `reply` in pieces of the sizes drawn from `pieces` until the collector decides; returns
// how many bytes it had seen by then.
std::size_t CollectInPieces(ps::UploadCollector& collector, std::string_view reply,
                            FuzzedDataProvider& pieces, ps::UploadCollector::State& state) {
  std::size_t seen = 0;
  state = ps::UploadCollector::State::kCollecting;
  while (state == ps::UploadCollector::State::kCollecting && seen < reply.size()) {
    const std::size_t piece = pieces.ConsumeIntegralInRange<std::size_t>(1, 64);
    seen = std::min(reply.size(), seen + piece);
    state = collector.Update(reply.substr(0, seen));
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The piece sizes come from the front of the input, the reply is all of it: the fuzzer can vary
  // the chunking without changing the bytes it tries.
  FuzzedDataProvider pieces(data, size);
  const std::string_view reply(reinterpret_cast<const char*>(data), size);

  ps::UploadCollector collector;
  ps::UploadCollector::State state;
  const std::size_t seen = CollectInPieces(collector, reply, pieces, state);
  const std::string_view collected = reply.substr(0, seen);

  ps::UploadCollector at_once;
  Require(at_once.Update(collected) == state, "piecewise and one-pass verdicts differ");
  Require(at_once.DeclaredLength() == collector.DeclaredLength(), "declared lengths differ");
  const ps::UploadCheck piecewise = collector.Check(collected);
  const ps::UploadCheck whole = ps::CheckUpload(collected);
  Require(piecewise.good == whole.good && piecewise.body == whole.body,
          "piecewise and one-pass checks differ");

  if (piecewise.good) {
    const std::string_view body = piecewise.body;
    Require(body.empty() || (body.data() >= collected.data() &&
                             body.data() + body.size() <= collected.data() + collected.size()),
            "body lies outside the reply");
    Require(body.size() == *collector.DeclaredLength(), "passed body has another length");
    const std::string crc =
        ps::CrcText(ps::Crc16(body.data(), static_cast<std::uint32_t>(body.size())));
    Require(collected.find("END " + crc) != std::string_view::npos, "passed body has another CRC");
    Require(body.find('\0') == std::string_view::npos, "passed body holds a zero byte");
  }
  return 0;
}
