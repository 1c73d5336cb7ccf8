// The controller map's vocabulary shared by the plug-in object, MIDI learn and map files: which
// parameters can be learned, which controllers can be assigned, and one assignment record.
// The map itself lives in the plug-in's assignment parameters (189 + i holds the controller of
// synth parameter i, -1 for none) and in a cache the audio thread reads (plugin/Morva7CcMap.cpp).
// Tests: tests/midilink, tests/plugin/CcMap_test.cpp (the map in the plug-in).
#pragma once

#include <cstdint>

namespace mv7::midilink {

inline constexpr int kNumMappableParams = 189;  // synth parameters 0..188
inline constexpr int kMaxController = 127;
// The reverb selector (17) and its lower part's copy (66) cannot be learned; an assignment they
// already hold can still be cleared.
inline constexpr int kUnlearnableA = 17;
inline constexpr int kUnlearnableB = 66;
// Controllers above this are channel-mode messages and never reach the map.
inline constexpr int kHighestMappedController = 119;

constexpr bool IsMappableParam(std::int64_t index) noexcept {
  return index >= 0 && index < kNumMappableParams;
}
constexpr bool IsLearnableParam(std::int64_t index) noexcept {
  return IsMappableParam(index) && index != kUnlearnableA && index != kUnlearnableB;
}
constexpr bool IsController(std::int64_t cc) noexcept { return cc >= 0 && cc <= kMaxController; }

// One learned or loaded assignment: controller cc drives synth parameter paramIdx.
struct CcAssignment {
  std::int32_t paramIdx = -1;
  std::int32_t cc = -1;
  friend bool operator==(const CcAssignment&, const CcAssignment&) = default;
};

}  // namespace mv7::midilink
