// What the fuzz targets share: a property check that stops the run so libFuzzer saves the input,
// and quiet stdout, where the code under test prints its own account.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace ps::fuzz {

// Aborts, naming the broken property, when `holds` is false.
inline void Require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

inline void SilenceStdout() {
  Require(std::freopen("/dev/null", "w", stdout) != nullptr, "stdout can be silenced");
}

}  // namespace ps::fuzz
