// The ladder filter's arithmetic as lane kernels (LaneMath.h): the per-pass step from the drifting
// cutoff, the voicing at a cutoff (the feedback taper, the level compensation and the
// self-oscillation level), and a whole sample on LadderHot records after Set's bookkeeping
// (TakeSettings). LadderFilter::Set runs the coefficient kernels on one lane; the voice's kernel
// runs everything several voices wide. Same operations in the same order as the filter's own
// Set and Tick, so a voice's filter sounds the same however the voices are grouped.
//
// Include from .cpp files only (the AVX2 unit includes this one between its target pragmas; see
// LaneMath.h).
#pragma once

#include <numbers>

#include "dsp/voice/Ladder.h"
#include "dsp/voice/LadderTables.h"
#include "dsp/voice/LadderTaper.h"
#include "dsp/voice/LaneMath.h"

namespace mv7::dsp::ladder {
namespace {

using lanes::ClampLanes;
using lanes::Select;

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kLog2Of10 = ConstLog2(10.0);

template <class D>
MV7_LANE_INLINE D SmoothStepLanes(D t) noexcept {
  t = ClampLanes(t, D(0.0), D(1.0), D(0.0));
  return t * t * (D(3.0) - D(2.0) * t);
}

// Angular step per pass from the cutoff f and its drift term (normaliser x drift noise x depth);
// kept at or below 0.9 where forward Euler is still well behaved.
template <class D>
MV7_LANE_INLINE D PassCoefficient(D f, D driftTerm, D rate, D innerRate) noexcept {
  D fd = (driftTerm + D(1.0)) * (f * D(1.157));
  fd = ClampLanes(fd, D(1.0), D(0.49) * rate, D(1.0));
  // The limit binds only near the top of the band: up to an eighth of the cap (less than cap / 2 pi
  // however it rounds) fd passes unchanged, and the limit's division can wait.
  const D cap = innerRate * D(0.9);
  if (!lanes::All(fd <= cap * D(0.125))) fd = lanes::UpperBound(fd, cap / D(kTwoPi));
  return fd * D(kTwoPi) / innerRate;
}

// Self-oscillation level in dB at `hz` (l = log2 hz): the measured points, linear in log2 between
// them, the first point's level at or below 200 Hz, the last one's from 30 kHz on.
template <class D>
MV7_LANE_INLINE D SelfOscillationDb(D hz, D l) noexcept {
  // The segment (i - 1, i): the first point past l, never beyond the last; i = 1 + the points
  // before the last that lie below l, counted in three independent sums.
  static_assert(kLevelPoints == 11);
  const D c0 = (lanes::OneWhere(D(kLevelLog2Hz[1]) < l) + lanes::OneWhere(D(kLevelLog2Hz[4]) < l)) +
               lanes::OneWhere(D(kLevelLog2Hz[7]) < l);
  const D c1 = (lanes::OneWhere(D(kLevelLog2Hz[2]) < l) + lanes::OneWhere(D(kLevelLog2Hz[5]) < l)) +
               lanes::OneWhere(D(kLevelLog2Hz[8]) < l);
  const D c2 = (lanes::OneWhere(D(kLevelLog2Hz[3]) < l) + lanes::OneWhere(D(kLevelLog2Hz[6]) < l)) +
               lanes::OneWhere(D(kLevelLog2Hz[9]) < l);
  const D i = D(1.0) + ((c0 + c1) + c2);
  D al, bl, ad, bd;
  lanes::GatherAdjacent(kLevelLog2Hz.data(), kLevelDb.data(), i, al, bl, ad, bd);
  const D inside = ad + (bd - ad) * (l - al) / (bl - al);
  return Select(hz <= D(200.0), D(kLevelDb.front()), Select(hz >= D(30000.0), D(kLevelDb.back()), inside));
}

// Feedback and output gain at cutoff f (>= 1 Hz). Feedback falls by up to 34 % from 500 Hz to
// 14 kHz, and fades out between 0.32 and 0.4 of the rate where the loop would otherwise ring at the
// top of the band; a self-oscillating filter (blend > 0) takes the measured level.
template <class D>
MV7_LANE_INLINE void Voicing(D f, D rate, D feedbackAmount, D compensation, D selfOscBlend, D& feedback,
                             D& outputGain) noexcept {
  const D l = lanes::Log2(f);
  const D t =
      ClampLanes((l - D(kVcfTaperLowLog2)) / D(kVcfTaperHighLog2 - kVcfTaperLowLog2), D(0.0), D(1.0), D(0.0));
  // The fade-out (v) is 0 up to 0.32 of the rate: there its division can wait.
  const D fadeStart = D(0.32) * rate;
  D fade(0.0);
  if (lanes::Any(f > fadeStart)) {
    const D v = ClampLanes((f - fadeStart) / (D(0.4) * rate - fadeStart), D(0.0), D(1.0), D(0.0));
    fade = SmoothStepLanes(v);
  }
  feedback = (D(1.0) - fade) * (D(1.0) - D(0.34) * SmoothStepLanes(t)) * feedbackAmount;
  // The measured level only where the filter self-oscillates (below that it would be discarded).
  const auto selfOscillating = selfOscBlend > D(0.0);
  outputGain = compensation;
  if (lanes::Any(selfOscillating)) {
    const D d = lanes::Exp2(SelfOscillationDb(f, l) / D(20.0) * D(kLog2Of10));  // 10^(dB / 20)
    outputGain = Select(selfOscillating, ((d - D(1.0)) * selfOscBlend + D(1.0)) * compensation, compensation);
  }
}

// LadderFilter::StepDrift.
template <class D>
MV7_LANE_INLINE void StepDriftLanes(LadderHot<D>& f) noexcept {
  D state = f.driftState * D(1664525.0) + D(1013904223.0);
  state = state - lanes::Floor(state / D(4294967296.0)) * D(4294967296.0);
  f.driftState = state;
  const D u = state / D(4294967295.0) * D(2.0) - D(1.0);
  f.driftNoise = u * (D(1.0) - f.driftPole) + f.driftPole * f.driftNoise;
}

// The rest of LadderFilter::Set once the settings are stored and the drift stepped (changed = 1
// where the cutoff or resonance moved): the new coefficients where they move. Then Tick: `passes`
// Euler passes of the four stages, the output gain, the smoothing blend and the input bleed.
template <class D>
MV7_LANE_INLINE void SetCoefficients(LadderHot<D>& f, D changed) noexcept {
  const auto moved = changed != D(0.0);
  const auto update = moved | (f.driftDepth != D(0.0));
  if (lanes::Any(update)) {
    const D h =
        PassCoefficient(f.cutoff, f.driftNormaliser * f.driftNoise * f.driftDepth, f.sampleRate, f.innerRate);
    f.passCoefficient = Select(update, h, f.passCoefficient);
  }
  // The voicing follows the cutoff and the resonance alone: a lane where only the drift runs would
  // compute the values it holds, so a bank without a moved lane keeps them.
  if (lanes::Any(moved)) {
    D feedback(0.0), gain(0.0);
    Voicing(f.cutoff, f.sampleRate, f.feedbackAmount, f.compensation, f.selfOscBlend, feedback, gain);
    f.feedback = Select(moved, feedback, f.feedback);
    f.outputGain = Select(moved, gain, f.outputGain);
  }
}

// LadderFilter::Tick(x) after SetCoefficients.
template <class D>
MV7_LANE_INLINE D Tick(LadderHot<D>& f, D x, int passes) noexcept {
  // The passes (RunPassesScalar's arithmetic).
  const D k = f.feedback, h = f.passCoefficient;
  D s0 = f.stage0, s1 = f.stage1, s2 = f.stage2, s3 = f.stage3;
  for (int p = 0; p < passes; ++p) {
    const D tu = lanes::FastTanhLanes(x - k * s3);
    const D t0 = lanes::FastTanhLanes(s0);
    const D t1 = lanes::FastTanhLanes(s1);
    const D t2 = lanes::FastTanhLanes(s2);
    const D t3 = lanes::FastTanhLanes(s3);
    s0 = s0 + h * (tu - t0);
    s1 = s1 + h * (t0 - t1);
    s2 = s2 + h * (t1 - t2);
    s3 = s3 + h * (t2 - t3);
  }
  f.stage0 = s0;
  f.stage1 = s1;
  f.stage2 = s2;
  f.stage3 = s3;
  // LadderFilter::Finish.
  const D b = (f.feedback + D(1.0)) * s3 * f.outputGain;
  f.smooth1 = f.smooth1 + (b - f.smooth1) * f.smoothCoefficient;
  f.smooth2 = f.smooth2 + (f.smooth1 - f.smooth2) * f.smoothCoefficient;
  const D w1 = (x + f.bleedOut1 - f.bleedIn1) * f.bleedCoefficient;
  f.bleedIn1 = x;
  f.bleedOut1 = w1;
  const D w2 = (w1 + f.bleedOut2 - f.bleedIn2) * f.bleedCoefficient;
  f.bleedIn2 = w1;
  f.bleedOut2 = w2;
  return b + (f.smooth2 - b) * f.smoothBlend + D(0.029) * w2;
}

}  // namespace
}  // namespace mv7::dsp::ladder
