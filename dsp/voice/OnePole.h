// One-pole coefficients, derived in this one place for the voice, the effects and the plug-in.
// A one-pole low-pass or smoother moves y += (x - y) * step each sample; its pole is 1 - step
// (the feedback of a one-pole high-pass). The corner forms take a frequency, the time-constant
// forms a number of samples (callers multiply rate and seconds themselves, in the order they
// always have, so every coefficient keeps its bits). No clamping here: each caller keeps its own.
// Tests: through every filter and smoother that uses them (tests/dsp, the engine checksum test).
#pragma once

#include <cmath>
#include <numbers>

namespace mv7::dsp {

// exp(-2 pi hz / rate): the pole for a corner at hz.
inline double CornerPole(double hz, double rate) noexcept {
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  return std::exp(-kTwoPi * hz / rate);
}

// 1 - exp(-2 pi hz / rate): the step of a one-pole low-pass with its corner at hz.
inline double CornerStep(double hz, double rate) noexcept { return 1.0 - CornerPole(hz, rate); }

// exp(-1 / samples): the pole for a time constant of `samples` samples.
inline double TimeConstantPole(double samples) noexcept { return std::exp(-1.0 / samples); }

// 1 - exp(-1 / samples): the step of a smoother with a time constant of `samples` samples.
inline double TimeConstantStep(double samples) noexcept { return 1.0 - TimeConstantPole(samples); }

}  // namespace mv7::dsp
