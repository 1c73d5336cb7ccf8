// The voice's fixed response curves: measured breakpoint tables that reshape raw envelope and
// knob values (ENV-1 to pitch and cross-mod, the VCF envelope's attack and body, the VCA's attack,
// decay and release, the cross-mod depth, the aftertouch filter opening, the VCO mix law and the
// VCO-2 fine and HI tuning). Every curve interpolates linearly between neighbouring points after
// clamping its input to the table's range; a segment of zero width gives its left value.
// Pure functions of their input: the voice keeps a cache in front of each one.
// Tests: tests/dsp/voice/VoiceCurves_test.cpp.
#pragma once

#include <array>
#include <cstddef>

#include "dsp/voice/Clamp.h"

namespace mv7::dsp {

// Linear interpolation in a table of non-decreasing xs: the input is clamped to [xs[0], xs[N-1]]
// (NaN to the low end), the segment is the one ending at the first point whose x is >= the input.
template <size_t N>
double CurveLookup(const std::array<double, N>& xs, const std::array<double, N>& ys, double u) noexcept {
  static_assert(N >= 2);
  u = Clamp(u, xs[0], xs[N - 1]);
  size_t lo = 1, hi = N - 1;
  while (lo < hi) {  // first k in 1..N-1 with xs[k] >= u
    const size_t mid = (lo + hi) / 2;
    if (xs[mid] >= u)
      hi = mid;
    else
      lo = mid + 1;
  }
  const double w = xs[lo] - xs[lo - 1];
  if (w <= 0.0) return ys[lo - 1];
  return ys[lo - 1] + (ys[lo] - ys[lo - 1]) * (u - xs[lo - 1]) / w;
}

// The same lookup starting from the segment found last time (`hint`, kept by the caller): an
// input that moves smoothly stays in or next to its segment, so the search is one comparison.
// Exactly the segment CurveLookup would find, so exactly its result.
template <size_t N>
double CurveLookup(const std::array<double, N>& xs, const std::array<double, N>& ys, double u,
                   int& hint) noexcept {
  static_assert(N >= 2 && N < 128);
  u = Clamp(u, xs[0], xs[N - 1]);
  size_t k = size_t(hint);
  if (k < 1 || k > N - 1) k = 1;
  // k is right when xs[k] >= u and it is the first such point.
  if (xs[k] < u) {
    do ++k;
    while (xs[k] < u);  // ends at N - 1 at the latest: u <= xs[N - 1]
  } else {
    while (k > 1 && xs[k - 1] >= u) --k;
  }
  hint = int(k);
  const double w = xs[k] - xs[k - 1];
  if (w <= 0.0) return ys[k - 1];
  return ys[k - 1] + (ys[k] - ys[k - 1]) * (u - xs[k - 1]) / w;
}

namespace curves {

// Raw ENV-1 output (0..1) to its shaped value (0..1): the measured table read backwards.
double Env1(double level) noexcept;
double Env1(double level, int& hint) noexcept;
// Cross-mod amount (knob %, 0..100) to the depth in octaves.
double XmodDepth(double percent) noexcept;
double XmodDepth(double percent, int& hint) noexcept;
// The VCF envelope's body (`VcfEnvCurve`), input 0..2.264 (gate gains above 1 reach past 1).
double VcfEnv(double level) noexcept;
double VcfEnv(double level, int& hint) noexcept;
// The VCF envelope's attack, input 0..1.
double VcfAttack(double level) noexcept;
double VcfAttack(double level, int& hint) noexcept;
// The VCA's attack, decay (the envelope decay shape) and release, inputs 0..1.
double VcaAttack(double u) noexcept;
double VcaDecay(double u) noexcept;  // the envelope decay shape itself (EnvelopeDecayCurve)
double VcaRelease(double u) noexcept;
double VcaAttack(double u, int& hint) noexcept;
double VcaDecay(double u, int& hint) noexcept;  // the same 30 points, searched from the hint
double VcaRelease(double u, int& hint) noexcept;
// Aftertouch (%, 0..100) to the filter opening in octaves.
double AftertouchOctaves(double percent) noexcept;
// VCO mix knob (%, 0..100) to the crossfade position 0..1.
double MixPosition(double percent) noexcept;
// VCO-2 fine cents (clamped to the table's +-49.862823) to the fine knob position 0..1.
double Vco2FinePosition(double cents) noexcept;
// VCO-2 fine position (%, 0..100) to the HI range's offset in semitones.
double HiSemitones(double percent) noexcept;

}  // namespace curves
}  // namespace mv7::dsp
