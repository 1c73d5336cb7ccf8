// The cutoff knob (0..100 %) to hertz curve and its inverse: 19 breakpoints, interpolated
// linearly in log2(Hz). Shared by the voices, the cutoff parameter's shape and the dispatch.
#pragma once

#include <array>

namespace mv7::dsp {

struct VcfCutoffCurve {
  static constexpr int kNumPoints = 19;
  static constexpr double kMinHz = 5.0;
  static constexpr double kMaxHz = 30000.0;
  // (knob %, Hz) breakpoints.
  static constexpr std::array<double, kNumPoints> kKnob = {0,  15, 20, 25, 30, 35, 40, 45, 50, 55,
                                                           60, 65, 70, 75, 80, 85, 90, 95, 100};
  static constexpr std::array<double, kNumPoints> kHz = {
      5,       20,      55.6,   72.59,   112.22,  164.6,    239.85,   370.23,  548.75, 869.63,
      1320.47, 2013.03, 3351.5, 5056.53, 8046.93, 12324.85, 17010.45, 23661.1, 30000};

  // Knob percent -> Hz, clamped to [5, 30000]; NaN gives 30000.
  // LimitHz(Exp2(PercentToLog2Hz(percent))) for a percent in [0, 100] (ExpLog.h's 2^x).
  static double PercentToHz(double percent) noexcept;
  // The two halves of PercentToHz for the voice, which evaluates the 2^x between them together
  // with its other voices': knob percent (already within [0, 100]) -> log2 of the hertz ...
  static double PercentToLog2Hz(double percent) noexcept;
  // ... and the hertz limited to [5, 30000].
  static double LimitHz(double hz) noexcept { return hz < kMinHz ? kMinHz : (hz > kMaxHz ? kMaxHz : hz); }
  // Hz -> knob position 0..1; NaN gives 1.
  static double HzToNorm(double hz) noexcept;
  // log2 of every Hz breakpoint, built on first use (safe from any static initialiser).
  static const std::array<double, kNumPoints>& Log2Table() noexcept;
};

// Fills the log2 table; kept for callers that want it built at a moment of their choosing.
void BuildVcfCutoffCurve() noexcept;

}  // namespace mv7::dsp
