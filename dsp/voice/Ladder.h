// The voice's VCF: a four-stage nonlinear low-pass ladder with resonance feedback.
//
// Each stage is a one-pole low-pass with a tanh on its input and its state; the stages run
// several forward-Euler passes per sample (N = 192 kHz / rate, 1..8) so the loop behaves like a
// ~192 kHz ladder at any engine rate. Resonance goes through a measured feedback table and a
// level-compensation table; the feedback tapers off towards the top of the cutoff range so the
// filter stays tame there; above resonance 0.6 the cutoff drifts by a slow low-passed random
// amount; a fully resonant filter takes a cutoff-dependent self-oscillation level; a little of the
// input bleeds through two 9 kHz high-passes.
//
// The voice calls Set and Tick once per (oversampled) sample. Coefficients are recomputed only
// when cutoff or resonance change, or every sample while the drift runs. The passes run on the
// vector core chosen from CpuFeatures (AVX2 four lanes, else SSE2 two lanes, or scalar when
// forced) at construction and Prepare: for one filter the lanes are its stages; TickGroup runs
// several voices' filters with one voice per lane. All of them agree bit for bit (LadderPasses.h).
// Plain members only: nothing allocates, nothing locks. Tests: tests/dsp/voice/Ladder_test.cpp.
#pragma once

#include <cstdint>

#include "dsp/voice/CpuFeatures.h"
#include "dsp/voice/LadderPasses.h"

namespace mv7::dsp {

class LadderFilter {
 public:
  static constexpr uint32_t kDriftSeed = 74565;
  static constexpr int kMaxPasses = 8;

  LadderFilter() noexcept;

  // Rate <= 0 means 48 kHz. Sets the passes per sample, restarts the drift noise from its seed,
  // recomputes every coefficient for the stored cutoff and resonance and clears all states.
  // Also picks the vector core in force (ActiveSimdPath).
  void Prepare(double sampleRate) noexcept;

  // Cutoff in Hz (limited to [1, 0.49 x rate]) and resonance 0..1; called every sample.
  void Set(double cutoffHz, double resonance) noexcept {
    const double f = LimitCutoff(cutoffHz);
    const double r = LimitResonance(resonance);
    const bool changed = (f != mCutoff) || (r != mResonance);
    mCutoff = f;
    if (r != mResonance) {
      mResonance = r;
      UpdateResonance();
    }
    StepDrift();
    if (changed || mDriftDepth != 0.0) UpdateCutoff();
  }

  double Tick(double x) noexcept {
    switch (mPath) {
      case SimdPath::kAvx2: ladder::RunPassesAvx2(mStage, x, mFeedback, mPassCoefficient, mPassesUsed); break;
      case SimdPath::kSse2: ladder::RunPassesSse2(mStage, x, mFeedback, mPassCoefficient, mPassesUsed); break;
      default: ladder::RunPassesScalar(mStage, x, mFeedback, mPassCoefficient, mPassesUsed); break;
    }
    return Finish(x);
  }

  // Ticks `count` filters (the voices of a part, each already Set for this sample), out[i] being
  // exactly filters[i]->Tick(in[i]). With AVX2 four filters share the vector lanes, with SSE2
  // two; the inner loops of several voices then overlap instead of waiting on each other.
  // Filters grouped together must run the same number of passes (the same rate).
  static void TickGroup(LadderFilter* const* filters, const double* in, double* out, int count) noexcept;

  // Clears stage, smoothing and bleed states; coefficients and the drift noise are kept.
  void Reset() noexcept;

  // Read-outs of the current voicing (for the voice's diagnostics and the tests).
  double SampleRate() const noexcept { return mSampleRate; }
  double Cutoff() const noexcept { return mCutoff; }
  double Resonance() const noexcept { return mResonance; }
  int Passes() const noexcept { return mPasses; }
  double PassCoefficient() const noexcept { return mPassCoefficient; }
  double Feedback() const noexcept { return mFeedback; }           // k, after the taper
  double FeedbackAmount() const noexcept { return mFeedbackAmount; }  // R, from the table
  double Compensation() const noexcept { return mCompensation; }      // C
  double OutputGain() const noexcept { return mOutputGain; }
  double SmoothingBlend() const noexcept { return mSmoothBlend; }
  double SelfOscillationBlend() const noexcept { return mSelfOscBlend; }
  double DriftDepth() const noexcept { return mDriftDepth; }
  SimdPath Path() const noexcept { return mPath; }

 private:
  double LimitCutoff(double hz) const noexcept;
  static double LimitResonance(double r) noexcept;
  void UpdateResonance() noexcept;
  void UpdateCutoff() noexcept;
  // Everything after the passes: output gain, the 5 kHz smoothing blend and the input bleed.
  double Finish(double x) noexcept {
    const double b = (mFeedback + 1.0) * mStage[3] * mOutputGain;
    // Two gentle 5 kHz poles, blended in at high feedback where the raw ladder gets edgy.
    mSmooth1 += (b - mSmooth1) * mSmoothCoefficient;
    mSmooth2 += (mSmooth1 - mSmooth2) * mSmoothCoefficient;
    // A trace of the input's top end leaks past the ladder, as in an analogue one.
    const double w1 = (x + mBleedOut1 - mBleedIn1) * mBleedCoefficient;
    mBleedIn1 = x;
    mBleedOut1 = w1;
    const double w2 = (w1 + mBleedOut2 - mBleedIn2) * mBleedCoefficient;
    mBleedIn2 = w1;
    mBleedOut2 = w2;
    return b + (mSmooth2 - b) * mSmoothBlend + 0.029 * w2;
  }
  template <int kLanes>
  static void TickLanes(LadderFilter* const* filters, const double* in, double* out) noexcept;
  void StepDrift() noexcept {
    mDriftState = mDriftState * 1664525u + 1013904223u;  // wraps at 32 bits
    const double u = static_cast<double>(mDriftState) / 4294967295.0 * 2.0 - 1.0;
    mDriftNoise = u * (1.0 - mDriftPole) + mDriftPole * mDriftNoise;
  }

  // Stage states first and 32-byte aligned: the AVX2 cores load them as one vector.
  alignas(32) double mStage[4] = {0.0, 0.0, 0.0, 0.0};

  double mSampleRate = 48000.0;
  double mCutoff = 1000.0;
  double mResonance = 0.0;

  double mFeedback = 0.0;    // k
  double mOutputGain = 1.0;

  double mFeedbackAmount = 0.136;  // R
  double mCompensation = 1.0;      // C
  double mSelfOscBlend = 0.0;      // m
  double mDriftDepth = 0.0;

  double mSmooth1 = 0.0;
  double mSmooth2 = 0.0;
  double mSmoothCoefficient = 0.0;  // 1 - exp(-2 pi 5000 / rate)
  double mSmoothBlend = 0.0;        // s

  int mPasses = 2;  // N
  int mPassesUsed = 2;
  double mPassCoefficient = 0.0;  // h

  double mBleedCoefficient = 0.0;  // exp(-2 pi 9000 / rate)
  double mBleedIn1 = 0.0, mBleedOut1 = 0.0, mBleedIn2 = 0.0, mBleedOut2 = 0.0;

  double mDriftNoise = 0.0;
  double mDriftPole = 0.0;        // exp(-2 pi 3 / rate)
  double mDriftNormaliser = 1.0;  // scales the low-passed uniform noise to unit variance
  uint32_t mDriftState = kDriftSeed;

  SimdPath mPath = SimdPath::kScalar;
};

}  // namespace mv7::dsp
