// How an effect turns its eight normalised slot values into its own units: per value a name, a
// unit and a curve. Each effect class holds its map (kParamMap) and computes its settings through
// it, so whatever reads the map (the factory-patch generator, which writes real units) agrees
// with the sound by construction. Fractions (mix, depth, feedback) are plain 0..1 numbers.
// Any thread; constant data. Tests: tests/dsp/effects/EffectParamMap_test.cpp.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "dsp/effects/EffectBase.h"

namespace mv7::dsp {

struct EffectParamInfo {
  enum class Curve {
    Unused,       // the effect ignores the value
    Linear,       // a + b v
    Exponential,  // a b^v
    Squared,      // a + b v^2
    Bipolar,      // a (1 - 2v) below the centre, b (2v - 1) above: a < 0 at 0, 0 at 0.5, b at 1
    Choice,       // round(v (n - 1)) over `choices`
  };
  const char* name = "";
  const char* unit = "";
  Curve curve = Curve::Unused;
  double a = 0.0;
  double b = 0.0;
  std::span<const char* const> choices = {};

  // Normalised -> real (for a choice: its index). v is clamped to 0..1.
  double ToReal(double v) const noexcept;
  // Real (for a choice: its index) -> normalised, clamped to 0..1; 0 for an unused value.
  double ToNormalized(double real) const noexcept;
  // The index of a choice text, or -1.
  int ChoiceIndex(std::string_view text) const noexcept;
};

using EffectParamMap = std::array<EffectParamInfo, kEffectParamCount>;

// The note values of the tempo-synced effects (the delay's time, the arpeggiator's rate).
inline constexpr const char* kNoteDivisionTexts[] = {"1/64", "1/32", "1/16T", "1/16", "1/8T", "1/16.",
                                                     "1/8",  "1/4T", "1/8.",  "1/4",  "1/4.", "1/2"};

// The map of a slot type; null for Off and the reserved types.
const EffectParamMap* EffectParamMapOf(EffectType type) noexcept;

}  // namespace mv7::dsp
