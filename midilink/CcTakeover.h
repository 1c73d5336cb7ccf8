// The controller map's take-over rule: whether, and to what value, a parameter follows a mapped
// knob whose position may differ from the parameter's value. A pure function of its arguments;
// the plug-in object keeps one state per synth parameter (as separate atomic words) and runs
// the rule on a copy on the audio thread. Tests: tests/midilink/CcTakeover_test.cpp.
#pragma once

#include <cstdint>

namespace mv7::midilink {

// How a knob takes over a parameter. Any other number counts as kScaling.
enum KnobMode : std::int32_t {
  kKnobJump = 0,     // the parameter jumps to the knob
  kKnobPickUp = 1,   // nothing moves until the knob reaches the parameter's value
  kKnobScaling = 2,  // the knob's remaining travel maps onto the parameter's remaining travel
};
inline constexpr std::int32_t kDefaultKnobMode = kKnobScaling;

// 0..2 as they are; anything else (negative, 3 or more) is scaling, so a controller always
// has a rule that can apply it.
constexpr std::int32_t EffectiveKnobMode(std::int32_t mode) noexcept {
  return mode >= kKnobJump && mode <= kKnobScaling ? mode : kKnobScaling;
}

// Per parameter; every field -1 until set, and back to -1 whenever its assignment changes.
struct CcTakeoverState {
  std::int32_t lastCc = -1;    // the controller value last received for the parameter
  double lastSetValue = -1.0;  // the normalised value the last applied message left in it
  double reference = -1.0;     // the scaling anchor
};

struct CcTakeoverResult {
  bool apply = false;
  double value = 0.0;  // normalised, when apply
};

// One controller message `cc` (0..127) for a parameter now at normalised `current`; updates
// `state`. After an applied result the caller sets state.lastSetValue to the value the
// parameter actually holds (read back after its shape and step).
CcTakeoverResult ApplyCcTakeover(CcTakeoverState& state, std::int32_t mode, std::int32_t cc,
                                 double current) noexcept;

}  // namespace mv7::midilink
