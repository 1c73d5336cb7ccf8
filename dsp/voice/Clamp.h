// The one clamp of the project: a value that is not a number never passes through it.
#pragma once

#include <cmath>

namespace mv7::dsp {

// x limited to [lo, hi]; NaN gives `ifNaN` (the low end unless the caller names a safer value).
constexpr double Clamp(double x, double lo, double hi, double ifNaN) noexcept {
  if (x != x) return ifNaN;  // NaN compares unequal to itself
  return x < lo ? lo : (x > hi ? hi : x);
}

constexpr double Clamp(double x, double lo, double hi) noexcept { return Clamp(x, lo, hi, lo); }

constexpr int Clamp(int x, int lo, int hi) noexcept { return x < lo ? lo : (x > hi ? hi : x); }

// A sample rate as every Prepare takes it: zero, negative or not a number means 48 kHz.
constexpr double SanitizeSampleRate(double rate) noexcept {
  return (rate > 0.0 && rate < 1e12) ? rate : 48000.0;
}

}  // namespace mv7::dsp
