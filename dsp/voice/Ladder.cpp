#include "dsp/voice/Ladder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/voice/Clamp.h"
#include "dsp/voice/LadderTables.h"
#include "dsp/voice/LadderTaper.h"

namespace mv7::dsp {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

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
  mSmoothCoefficient = 1.0 - std::exp(-kTwoPi * 5000.0 / mSampleRate);
  mBleedCoefficient = std::exp(-kTwoPi * 9000.0 / mSampleRate);
  mDriftPole = std::exp(-kTwoPi * 3.0 / mSampleRate);
  mDriftNormaliser = std::sqrt(3.0 * (1.0 + mDriftPole) / (1.0 - mDriftPole));
  UpdateResonance();
  UpdateCutoff();
  mPath = ActiveSimdPath();
}

void LadderFilter::Prepare(double sampleRate) noexcept {
  mSampleRate = SanitizeSampleRate(sampleRate);
  mPasses = PassesForRate(mSampleRate);
  mPath = ActiveSimdPath();

  mDriftPole = std::exp(-kTwoPi * 3.0 / mSampleRate);
  // A one-pole on uniform noise of variance 1/3 leaves (1 - p) / (1 + p) / 3 of it; this
  // brings the drift noise back to unit variance so the depth reads as a relative deviation.
  mDriftNormaliser = std::sqrt(3.0 * (1.0 + mDriftPole) / (1.0 - mDriftPole));
  mDriftState = kDriftSeed;
  mDriftNoise = 0.0;

  mSmoothCoefficient = 1.0 - std::exp(-kTwoPi * 5000.0 / mSampleRate);
  mBleedCoefficient = std::exp(-kTwoPi * 9000.0 / mSampleRate);

  mCutoff = LimitCutoff(mCutoff);
  UpdateResonance();
  StepDrift();
  UpdateCutoff();
  Reset();
}

void LadderFilter::Reset() noexcept {
  for (double& s : mStage) s = 0.0;
  mSmooth1 = mSmooth2 = 0.0;
  mBleedIn1 = mBleedOut1 = mBleedIn2 = mBleedOut2 = 0.0;
}

template <int kLanes>
void LadderFilter::TickLanes(LadderFilter* const* filters, const double* in, double* out) noexcept {
  const int passes = filters[0]->mPassesUsed;
  double* stages[kLanes];
  double k[kLanes], h[kLanes];
  for (int i = 0; i < kLanes; ++i) {
    LadderFilter& f = *filters[i];
    if (f.mPassesUsed != passes) {  // filters at different rates cannot share the lanes
      for (int j = 0; j < kLanes; ++j) out[j] = filters[j]->Tick(in[j]);
      return;
    }
    stages[i] = f.mStage;
    k[i] = f.mFeedback;
    h[i] = f.mPassCoefficient;
  }
  if constexpr (kLanes == 4)
    ladder::RunPassesAvx2Quad(stages, in, k, h, passes);
  else
    ladder::RunPassesSse2Pair(stages, in, k, h, passes);
  for (int i = 0; i < kLanes; ++i) out[i] = filters[i]->Finish(in[i]);
}

void LadderFilter::TickGroup(LadderFilter* const* filters, const double* in, double* out, int count) noexcept {
  int i = 0;
  if (count > 1) {
    const SimdPath path = filters[0]->mPath;
    if (path == SimdPath::kAvx2)
      for (; i + 4 <= count; i += 4) TickLanes<4>(filters + i, in + i, out + i);
    if (path != SimdPath::kScalar)
      for (; i + 2 <= count; i += 2) TickLanes<2>(filters + i, in + i, out + i);
  }
  for (; i < count; ++i) out[i] = filters[i]->Tick(in[i]);
}

double LadderFilter::LimitCutoff(double hz) const noexcept {
  // Keeps the Euler step and the taper inside their useful range; NaN closes the filter.
  return Clamp(hz, 1.0, 0.49 * mSampleRate);
}

double LadderFilter::LimitResonance(double r) noexcept { return Clamp(r, 0.0, 1.0); }

void LadderFilter::UpdateResonance() noexcept {
  const double r = mResonance;
  mDriftDepth = SmoothStep((r - 0.6) / 0.4) * 0.012;
  mFeedbackAmount = ladder::ResonanceLookup(ladder::kFeedbackTable, r);
  mCompensation = ladder::ResonanceLookup(ladder::kCompensationTable, r);
  mSmoothBlend = SmoothStep((mFeedbackAmount - 3.5) / 0.6);
  mSelfOscBlend = SmoothStep((mFeedbackAmount - 4.05) / 0.15);
}

void LadderFilter::UpdateCutoff() noexcept {
  const double f = mCutoff;
  const double rate = mSampleRate;
  const double innerRate = mPasses * rate;

  double fd = (mDriftNormaliser * mDriftNoise * mDriftDepth + 1.0) * (f * 1.157);
  fd = Clamp(fd, 1.0, 0.49 * rate);
  // Angular step per pass, kept at or below 0.9 where forward Euler is still well behaved.
  mPassCoefficient = std::min(fd, innerRate * 0.9 / kTwoPi) * kTwoPi / innerRate;
  mPassesUsed = mPasses;

  const double t = Clamp((std::log2(std::max(f, 1.0)) - kVcfTaperLowLog2) / (kVcfTaperHighLog2 - kVcfTaperLowLog2),
                         0.0, 1.0);
  const double v = Clamp((f - 0.32 * rate) / (0.4 * rate - 0.32 * rate), 0.0, 1.0);
  // Feedback falls by up to 34 % from 500 Hz to 14 kHz, and fades out between 0.32 and 0.4 of
  // the rate where the loop would otherwise ring at the top of the band.
  mFeedback = (1.0 - SmoothStep(v)) * (1.0 - 0.34 * SmoothStep(t)) * mFeedbackAmount;

  mOutputGain = mCompensation;
  if (mSelfOscBlend > 0.0) {
    const double d = std::pow(10.0, ladder::SelfOscillationLevelDb(f) / 20.0);
    mOutputGain = ((d - 1.0) * mSelfOscBlend + 1.0) * mCompensation;
  }
}

}  // namespace mv7::dsp
