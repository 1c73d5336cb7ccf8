// The seed of a test's seeded fuzz: a fixed one, so that every run (CI's too) tries the same
// cases and a failure repeats; MV7_FUZZ_SEED=<n> takes n, MV7_FUZZ_SEED=random a new one each run
// (printed, so that a failure found that way can be repeated). Header-only.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>

namespace mv7::test {

inline std::uint32_t FuzzSeed(const char* what, std::uint32_t fixed) {
  std::uint32_t seed = fixed;
  if (const char* s = std::getenv("MV7_FUZZ_SEED")) {
    seed = std::strcmp(s, "random") == 0 ? static_cast<std::uint32_t>(std::random_device{}())
                                         : static_cast<std::uint32_t>(std::strtoul(s, nullptr, 10));
  }
  std::cout << what << " seed " << seed << " (MV7_FUZZ_SEED=" << seed << " repeats it)" << std::endl;
  return seed;
}

}  // namespace mv7::test
