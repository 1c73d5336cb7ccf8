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

// The host sample rates the program runs at. The voice engine runs at up to four times the host
// rate (oversampling).
inline constexpr double kMinSampleRate = 8000.0;
inline constexpr double kMaxSampleRate = 384000.0;
inline constexpr double kMaxEngineRate = 4.0 * kMaxSampleRate;

// A host rate as every effect's Prepare takes it: zero, negative or not a number means 48 kHz;
// any other rate is held to the supported range, so that no filter turns unstable and no delay
// line is sized from a wild number.
constexpr double SanitizeSampleRate(double rate) noexcept {
  if (!(rate > 0.0)) return 48000.0;
  return rate < kMinSampleRate ? kMinSampleRate : (rate > kMaxSampleRate ? kMaxSampleRate : rate);
}

// The voice engine's (oversampled) rate: zero, negative or not a number means 48 kHz; a rate
// above the highest host rate times four is held there. The plug-in hands the engine host rates
// already held to the range above, times the oversampling factor.
constexpr double SanitizeEngineRate(double rate) noexcept {
  if (!(rate > 0.0)) return 48000.0;
  return rate > kMaxEngineRate ? kMaxEngineRate : rate;
}

}  // namespace mv7::dsp
