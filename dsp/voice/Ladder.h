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
// when cutoff or resonance change; while the drift runs, the pass step every sample. The
// arithmetic is also written as lane kernels (LadderLanes.h): Set runs the coefficient kernels on
// one lane, and the voice's vector kernel runs whole samples of a bank of voices' filters at once
// with the same results as Set and Tick. For Tick alone, the passes run on the
// vector core chosen from CpuFeatures (AVX2 four lanes, else SSE2 two lanes, or scalar when
// forced) at construction and Prepare, the lanes being the filter's stages. All of them agree bit
// for bit (LadderPasses.h).
// Plain members only: nothing allocates, nothing locks. Tests: tests/dsp/voice/Ladder_test.cpp.
#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/voice/CpuFeatures.h"
#include "dsp/voice/LadderPasses.h"

namespace mv7::dsp {

// What a sample reads and writes, in blocks of four doubles, so that the voice's vector kernel
// (LadderLanes.h) loads the filters of a bank of voices onto its lanes; T is double in the filter and a
// lane type in the kernel. The first four blocks are the ones a sample writes.
template <class T>
struct LadderHot {
  T stage0, stage1, stage2, stage3;
  T feedback, passCoefficient, outputGain, smoothBlend;  // k, h, output gain, s
  T smooth1, smooth2, smoothCoefficient, bleedCoefficient;
  T bleedIn1, bleedOut1, bleedIn2, bleedOut2;
  T cutoff, driftNoise, driftState, driftDepth;              // driftState: the drift noise's generator
  T driftNormaliser, driftPole, innerRate, resonance;        // innerRate: passes x rate
  T feedbackAmount, compensation, selfOscBlend, sampleRate;  // R, C, m
  static constexpr int kWrittenBlocks = 5;                   // a sample writes the first five blocks
};

// Starting values (the fields not named start at 0).
constexpr LadderHot<double> DefaultLadderHot() noexcept {
  LadderHot<double> h{};
  h.outputGain = 1.0;
  h.cutoff = 1000.0;
  h.driftNormaliser = 1.0;
  h.feedbackAmount = 0.136;
  h.compensation = 1.0;
  h.sampleRate = 48000.0;
  h.innerRate = 96000.0;
  h.driftState = 74565.0;  // LadderFilter::kDriftSeed
  return h;
}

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
    const bool changed = TakeSettings(cutoffHz, resonance);
    if (changed)
      UpdateCutoff();
    else if (mHot.driftDepth != 0.0)
      UpdatePassCoefficient();  // the drift moves only the pass step
  }

  double Tick(double x) noexcept {
    double* const s = &mHot.stage0;
    const double k = mHot.feedback, h = mHot.passCoefficient;
    switch (mPath) {
      case SimdPath::kAvx2:
        ladder::RunPassesAvx2(s, x, k, h, mPassesUsed);
        break;
      case SimdPath::kSse2:
        ladder::RunPassesSse2(s, x, k, h, mPassesUsed);
        break;
      default:
        ladder::RunPassesScalar(s, x, k, h, mPassesUsed);
        break;
    }
    return Finish(x);
  }

  // Clears stage, smoothing and bleed states; coefficients and the drift noise are kept.
  void Reset() noexcept;

  // Read-outs of the current voicing (for the voice's diagnostics and the tests).
  double SampleRate() const noexcept { return mHot.sampleRate; }
  double Cutoff() const noexcept { return mHot.cutoff; }
  double Resonance() const noexcept { return mHot.resonance; }
  int Passes() const noexcept { return mPasses; }
  double PassCoefficient() const noexcept { return mHot.passCoefficient; }
  double Feedback() const noexcept { return mHot.feedback; }              // k, after the taper
  double FeedbackAmount() const noexcept { return mHot.feedbackAmount; }  // R, from the table
  double Compensation() const noexcept { return mHot.compensation; }      // C
  double OutputGain() const noexcept { return mHot.outputGain; }
  double SmoothingBlend() const noexcept { return mHot.smoothBlend; }
  double SelfOscillationBlend() const noexcept { return mHot.selfOscBlend; }
  double DriftDepth() const noexcept { return mHot.driftDepth; }
  SimdPath Path() const noexcept { return mPath; }

 private:
  double LimitCutoff(double hz) const noexcept;
  static double LimitResonance(double r) noexcept;
  // Stores the limited cutoff and resonance (resonance values follow a change) and steps the drift
  // noise; true when the cutoff or resonance changed.
  bool TakeSettings(double cutoffHz, double resonance) noexcept {
    const double f = LimitCutoff(cutoffHz);
    const double r = LimitResonance(resonance);
    const bool changed = (f != mHot.cutoff) || (r != mHot.resonance);
    mHot.cutoff = f;
    if (r != mHot.resonance) {
      mHot.resonance = r;
      UpdateResonance();
    }
    StepDrift();
    return changed;
  }
  void UpdateResonance() noexcept;
  // Every coefficient that follows the cutoff: the pass step and the voicing.
  void UpdateCutoff() noexcept;
  void UpdatePassCoefficient() noexcept;
  double DriftTerm() const noexcept { return mHot.driftNormaliser * mHot.driftNoise * mHot.driftDepth; }
  // A part's voice keeps the record in its lane of the part's banks, and builds the filter from
  // it (and its pass counts and core) for the rare work: Prepare, Reset, the resonance tables.
  friend class Voice;
  LadderFilter(const LadderHot<double>& hot, int passes, int passesUsed, SimdPath path) noexcept
      : mHot(hot), mPasses(passes), mPassesUsed(passesUsed), mPath(path) {}
  // Everything after the passes: output gain, the 5 kHz smoothing blend and the input bleed.
  double Finish(double x) noexcept {
    const double b = (mHot.feedback + 1.0) * mHot.stage3 * mHot.outputGain;
    // Two gentle 5 kHz poles, blended in at high feedback where the raw ladder gets edgy.
    mHot.smooth1 += (b - mHot.smooth1) * mHot.smoothCoefficient;
    mHot.smooth2 += (mHot.smooth1 - mHot.smooth2) * mHot.smoothCoefficient;
    // A trace of the input's top end leaks past the ladder, as in an analogue one.
    const double w1 = (x + mHot.bleedOut1 - mHot.bleedIn1) * mHot.bleedCoefficient;
    mHot.bleedIn1 = x;
    mHot.bleedOut1 = w1;
    const double w2 = (w1 + mHot.bleedOut2 - mHot.bleedIn2) * mHot.bleedCoefficient;
    mHot.bleedIn2 = w1;
    mHot.bleedOut2 = w2;
    return b + (mHot.smooth2 - b) * mHot.smoothBlend + 0.029 * w2;
  }
  // The drift noise's generator: state = state x 1664525 + 1013904223 modulo 2^32, held in a
  // double (every step is exact there), so the vector kernel steps it the same way.
  // (LadderLanes.h: StepDriftLanes.)
  void StepDrift() noexcept {
    double state = mHot.driftState * 1664525.0 + 1013904223.0;
    state -= std::floor(state / 4294967296.0) * 4294967296.0;
    mHot.driftState = state;
    const double u = state / 4294967295.0 * 2.0 - 1.0;
    mHot.driftNoise = u * (1.0 - mHot.driftPole) + mHot.driftPole * mHot.driftNoise;
  }

  // Per-sample state, 32-byte aligned: the stage states are its first block, which the AVX2 cores
  // load as one vector.
  alignas(32) LadderHot<double> mHot = DefaultLadderHot();
  int mPasses = 2;  // N
  int mPassesUsed = 2;

  SimdPath mPath = SimdPath::kScalar;
};

}  // namespace mv7::dsp
