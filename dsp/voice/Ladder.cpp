#include "dsp/voice/Ladder.h"

#include <cmath>

#include "dsp/voice/Clamp.h"
#include "dsp/voice/LadderLanes.h"
#include "dsp/voice/LadderTables.h"
#include "dsp/voice/OnePole.h"

namespace mv7::dsp {
namespace {

// The ladder's widest core is AVX2 (four lanes); an AVX-512 machine runs that one.
SimdPath LadderPath() noexcept {
  const SimdPath p = ActiveSimdPath();
  return p == SimdPath::kAvx512 ? SimdPath::kAvx2 : p;
}

// Passes per sample for an effective inner rate near 192 kHz: 4 at 44.1 and 48 kHz, 2 at 96 kHz,
// 1 at 192 kHz and above, never more than 8 at low rates.
int PassesForRate(double rate) noexcept {
  const double n = std::round(192000.0 / rate);  // halves away from zero
  return n < 1.0 ? 1 : (n > LadderFilter::kMaxPasses ? LadderFilter::kMaxPasses : static_cast<int>(n));
}

double SmoothStep(double t) noexcept {
  t = Clamp(t, 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

}  // namespace

LadderFilter::LadderFilter() noexcept {
  // Usable before Prepare: 48 kHz coefficients with the default two passes.
  mHot.smoothCoefficient = CornerStep(5000.0, mHot.sampleRate);
  mHot.bleedCoefficient = CornerPole(9000.0, mHot.sampleRate);
  mHot.driftPole = CornerPole(3.0, mHot.sampleRate);
  mHot.driftNormaliser = std::sqrt(3.0 * (1.0 + mHot.driftPole) / (1.0 - mHot.driftPole));
  UpdateResonance();
  UpdateCutoff();
  mPath = LadderPath();
}

void LadderFilter::Prepare(double sampleRate) noexcept {
  mHot.sampleRate = SanitizeEngineRate(sampleRate);
  mPasses = PassesForRate(mHot.sampleRate);
  mHot.innerRate = mPasses * mHot.sampleRate;
  mPath = LadderPath();

  mHot.driftPole = CornerPole(3.0, mHot.sampleRate);
  // A one-pole on uniform noise of variance 1/3 leaves (1 - p) / (1 + p) / 3 of it; this
  // brings the drift noise back to unit variance so the depth reads as a relative deviation.
  mHot.driftNormaliser = std::sqrt(3.0 * (1.0 + mHot.driftPole) / (1.0 - mHot.driftPole));
  mHot.driftState = kDriftSeed;
  mHot.driftNoise = 0.0;

  mHot.smoothCoefficient = CornerStep(5000.0, mHot.sampleRate);
  mHot.bleedCoefficient = CornerPole(9000.0, mHot.sampleRate);

  mHot.cutoff = LimitCutoff(mHot.cutoff);
  UpdateResonance();
  StepDrift();
  UpdateCutoff();
  Reset();
}

void LadderFilter::Reset() noexcept {
  mHot.stage0 = mHot.stage1 = mHot.stage2 = mHot.stage3 = 0.0;
  mHot.smooth1 = mHot.smooth2 = 0.0;
  mHot.bleedIn1 = mHot.bleedOut1 = mHot.bleedIn2 = mHot.bleedOut2 = 0.0;
}

double LadderFilter::LimitCutoff(double hz) const noexcept {
  // Keeps the Euler step and the taper inside their useful range; NaN closes the filter.
  return Clamp(hz, 1.0, 0.49 * mHot.sampleRate);
}

double LadderFilter::LimitResonance(double r) noexcept { return Clamp(r, 0.0, 1.0); }

void LadderFilter::UpdateResonance() noexcept {
  const double r = mHot.resonance;
  mHot.driftDepth = SmoothStep((r - 0.6) / 0.4) * 0.012;
  mHot.feedbackAmount = ladder::ResonanceLookup(ladder::kFeedbackTable, r);
  mHot.compensation = ladder::ResonanceLookup(ladder::kCompensationTable, r);
  mHot.smoothBlend = SmoothStep((mHot.feedbackAmount - 3.5) / 0.6);
  mHot.selfOscBlend = SmoothStep((mHot.feedbackAmount - 4.05) / 0.15);
}

void LadderFilter::UpdatePassCoefficient() noexcept {
  mHot.passCoefficient =
      ladder::PassCoefficient<lanes::L1>(mHot.cutoff, DriftTerm(), mHot.sampleRate, mHot.innerRate).v;
  mPassesUsed = mPasses;
}

void LadderFilter::UpdateCutoff() noexcept {
  UpdatePassCoefficient();
  lanes::L1 feedback(0.0), gain(0.0);
  ladder::Voicing<lanes::L1>(mHot.cutoff, mHot.sampleRate, mHot.feedbackAmount, mHot.compensation,
                             mHot.selfOscBlend, feedback, gain);
  mHot.feedback = feedback.v;
  mHot.outputGain = gain.v;
}

}  // namespace mv7::dsp
