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

// The Catmull-Rom curve through p0..p3 at t in [0, 1) between p1 and p2.
inline double CatmullRom(double p0, double p1, double p2, double p3, double t) noexcept {
  return p1 + 0.5 * t *
                  ((p2 - p0) + t * ((2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) + t * (3.0 * (p1 - p2) + p3 - p0)));
}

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
  return CatmullRom(line[im1], line[i], line[ip1], line[ip2], t);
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
inline int AgeAt(int length, int index, int newest) noexcept {
  const int age = newest - index;
  return age < 0 ? age + length : age;
}
inline double FreshAt(const double* line, int length, int index, int newest, int written) noexcept {
  return AgeAt(length, index, newest) < written ? line[index] : 0.0;
}
// A read's places, `span` of them in a row ending at `youngest`, as one: 1 all written since the
// reset, 0 all older (silence, whatever the line holds), -1 some of each (test place by place).
// Most reads near a reset fall wholly on one side, so they skip the test per place.
inline int FreshSpan(int length, int youngest, int span, int newest, int written) noexcept {
  const int young = AgeAt(length, youngest, newest);
  const int old = young + span - 1;  // the oldest place's age, unless the places straddle `newest`
  if (old < written) return 1;
  return young >= written && old < length ? 0 : -1;
}
// The reads below, for a read that straddles the reset: place by place (the cubic one kept out of
// line, so that its common cases fold into the effect's sample loop).
[[gnu::noinline]] inline double CatmullRomFresh(const double* line, int length, int im1, int i, int ip1,
                                                int ip2, int newest, int written, double t) noexcept {
  return CatmullRom(FreshAt(line, length, im1, newest, written), FreshAt(line, length, i, newest, written),
                    FreshAt(line, length, ip1, newest, written), FreshAt(line, length, ip2, newest, written),
                    t);
}
inline double LinearFresh(const double* line, int mask, int i, int newest, int written, double t) noexcept {
  const double a = FreshAt(line, mask + 1, i & mask, newest, written);
  const double b = FreshAt(line, mask + 1, (i + 1) & mask, newest, written);
  return a + (b - a) * t;
}

// ReadCubic with places older than the reset reading as silence.
[[gnu::always_inline]] inline double ReadCubicFresh(const double* line, int length, int write,
                                                    double distance, int newest, int written) noexcept {
  double pos = static_cast<double>(write) - distance;
  if (pos < 0.0) pos += static_cast<double>(length);
  int i = static_cast<int>(pos);
  const double t = pos - static_cast<double>(i);
  if (i >= length) i -= length;
  const int im1 = i == 0 ? length - 1 : i - 1;
  const int ip1 = i + 1 >= length ? i + 1 - length : i + 1;
  const int ip2 = i + 2 >= length ? i + 2 - length : i + 2;
  const int span = FreshSpan(length, ip2, 4, newest, written);
  if (span == 1) return CatmullRom(line[im1], line[i], line[ip1], line[ip2], t);
  if (span == 0) return 0.0;  // the curve through four zeros at t >= 0: +0 exactly
  return CatmullRomFresh(line, length, im1, i, ip1, ip2, newest, written, t);
}

// ReadLinear with places older than the reset reading as silence.
inline double ReadLinearFresh(const double* line, int mask, int write, double distance, int newest,
                              int written) noexcept {
  double pos = static_cast<double>(write) - distance;
  if (pos < 0.0) pos += static_cast<double>(mask + 1);
  const int i = static_cast<int>(pos);
  const double t = pos - static_cast<double>(i);
  const int span = FreshSpan(mask + 1, (i + 1) & mask, 2, newest, written);
  if (span == 0) return 0.0;  // 0 + (0 - 0) t at t >= 0: +0 exactly
  if (span < 0) return LinearFresh(line, mask, i, newest, written, t);
  const double a = line[i & mask];
  const double b = line[(i + 1) & mask];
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
