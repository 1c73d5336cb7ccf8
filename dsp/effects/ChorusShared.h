// Small pieces shared by the modulation effects (the four choruses, the phaser and the
// flanger): parameter mapping helpers, LFO phase handling, fractional line reads and the
// filtered feedback path. Everything is inline and allocation-free; the effects call these
// once per sample.
#pragma once

#include <cmath>
#include <numbers>

#include "dsp/voice/Choice.h"
#include "dsp/voice/Clamp.h"

namespace mv7::dsp::modfx {

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Slot values arrive normalised; NaN is treated as the bottom of the range.
inline double Unit(double value) noexcept { return Clamp(value, 0.0, 1.0); }

// Choice parameters: rounding to nearest with halves away from zero (dsp/voice/Choice.h).
using dsp::RoundChoice;

// Keeps an LFO phase inside [0, 2pi). One subtraction covers every sane increment; the fmod
// only runs when a tiny sample rate makes the increment larger than a full turn.
inline double WrapPhase(double phase) noexcept {
  if (phase >= kTwoPi) {
    phase -= kTwoPi;
    if (phase >= kTwoPi) phase = std::fmod(phase, kTwoPi);
  }
  return phase;
}

// Triangle between -1 and 1 for a phase in [0, 2pi): +1 at 0, -1 at pi.
inline double TrianglePhase(double phase) noexcept { return std::fabs(phase / kTwoPi - 0.5) * 4.0 - 1.0; }

// Four-point Catmull-Rom read at `distance` samples behind `write` in a line of `length`
// samples. The caller keeps distance within [2, length - 3], so the newest sample used is the
// one just written and the oldest has not been overwritten yet.
inline double ReadCubic(const double* line, int length, int write, double distance) noexcept {
  double pos = static_cast<double>(write) - distance;
  if (pos < 0.0) pos += static_cast<double>(length);
  int i = static_cast<int>(pos);
  const double t = pos - static_cast<double>(i);
  if (i >= length) i -= length;  // pos just below `length` can round up to it
  const int im1 = i == 0 ? length - 1 : i - 1;
  const int ip1 = i + 1 >= length ? i + 1 - length : i + 1;
  const int ip2 = i + 2 >= length ? i + 2 - length : i + 2;
  const double p0 = line[im1];
  const double p1 = line[i];
  const double p2 = line[ip1];
  const double p3 = line[ip2];
  return p1 + 0.5 * t *
                  ((p2 - p0) + t * ((2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) + t * (3.0 * (p1 - p2) + p3 - p0)));
}

// Linear read at `distance` samples behind `write` in a power-of-two line (`mask` = length - 1).
inline double ReadLinear(const double* line, int mask, int write, double distance) noexcept {
  double pos = static_cast<double>(write) - distance;
  if (pos < 0.0) pos += static_cast<double>(mask + 1);
  const int i = static_cast<int>(pos);
  const double t = pos - static_cast<double>(i);
  const double a = line[i & mask];
  const double b = line[(i + 1) & mask];
  return a + (b - a) * t;
}

// Forgetting a line instead of clearing it: a reset only zeroes the count of places written
// since, and a read of a place older than that count gives silence, exactly what a cleared line
// would give, so a reset costs the same whatever the line's length. `newest` is the place
// written last and `written` how many places were written since the reset (it stops at the
// line's length, after which every place is fresh and the plain reads above serve).
inline double FreshAt(const double* line, int length, int index, int newest, int written) noexcept {
  int age = newest - index;
  if (age < 0) age += length;
  return age < written ? line[index] : 0.0;
}

// ReadCubic with places older than the reset reading as silence.
inline double ReadCubicFresh(const double* line, int length, int write, double distance, int newest,
                             int written) noexcept {
  double pos = static_cast<double>(write) - distance;
  if (pos < 0.0) pos += static_cast<double>(length);
  int i = static_cast<int>(pos);
  const double t = pos - static_cast<double>(i);
  if (i >= length) i -= length;
  const int im1 = i == 0 ? length - 1 : i - 1;
  const int ip1 = i + 1 >= length ? i + 1 - length : i + 1;
  const int ip2 = i + 2 >= length ? i + 2 - length : i + 2;
  const double p0 = FreshAt(line, length, im1, newest, written);
  const double p1 = FreshAt(line, length, i, newest, written);
  const double p2 = FreshAt(line, length, ip1, newest, written);
  const double p3 = FreshAt(line, length, ip2, newest, written);
  return p1 + 0.5 * t *
                  ((p2 - p0) + t * ((2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) + t * (3.0 * (p1 - p2) + p3 - p0)));
}

// ReadLinear with places older than the reset reading as silence.
inline double ReadLinearFresh(const double* line, int mask, int write, double distance, int newest,
                              int written) noexcept {
  double pos = static_cast<double>(write) - distance;
  if (pos < 0.0) pos += static_cast<double>(mask + 1);
  const int i = static_cast<int>(pos);
  const double t = pos - static_cast<double>(i);
  const double a = FreshAt(line, mask + 1, i & mask, newest, written);
  const double b = FreshAt(line, mask + 1, (i + 1) & mask, newest, written);
  return a + (b - a) * t;
}

// The feedback conditioning of the phaser, flanger and digital chorus: a one-pole high-pass
// (keeps DC from building up in the loop) followed by a one-pole low-pass (tames the top end).
struct FeedbackFilter {
  double x1 = 0.0;
  double y1 = 0.0;
  double lp = 0.0;

  double Tick(double x, double highPassCoefficient, double lowPassCoefficient) noexcept {
    const double y = x - x1 + highPassCoefficient * y1;
    x1 = x;
    y1 = y;
    lp += (y - lp) * lowPassCoefficient;
    return lp;
  }
  void Clear() noexcept { *this = FeedbackFilter{}; }
};

}  // namespace mv7::dsp::modfx
