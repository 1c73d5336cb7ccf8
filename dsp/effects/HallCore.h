// The hall core of the Reverb: four all-pass diffusers in series smear the input, which then
// feeds an eight-line feedback delay network. Each line (65..165 ms) is read through its own slow
// sine modulation of +-3 samples, so the tail does not ring on fixed modes, and damped by a
// one-pole low-pass whose corner sits a little off the others'. The damped reads are mixed by the
// 8 x 8 Hadamard matrix scaled by 1/sqrt(8) times the feedback gain, which sets the 60 dB decay
// time over the mean line length. Stereo comes from three taps on every line (even lines left,
// odd lines right), followed by a gentle cut below 180 Hz so long tails do not boom.
// All lines are fixed arrays inside the instance; resets forget rather than clear (ReverbLine.h).
// Tests: tests/dsp/effects/ReverbCores_test.cpp.
#pragma once

#include <array>

#include "dsp/effects/ReverbCoreBase.h"
#include "dsp/effects/ReverbLine.h"

namespace mv7::dsp {

class HallCore final : public ReverbCoreBase<HallCore> {
 public:
  static constexpr int kDiffuserCount = 4;
  static constexpr int kLineCount = 8;
  static constexpr int kDiffuserSize = 8192;
  static constexpr int kLineSize = 32768;
  static constexpr int kMaxDiffuserLength = 8188;
  static constexpr int kMaxLineLength = 32760;     // leaves room for the modulation and interpolation
  static constexpr double kModulationDepth = 3.0;  // samples
  // Three times the mean line length (0.113875 s): 10^(-this / T) loses 60 dB in T seconds.
  static constexpr double kDecayExponent = 0.341625;
  static constexpr double kMinFeedback = 0.3;
  static constexpr double kMaxFeedback = 0.99;

  HallCore() noexcept;

  void Reset() override;

  double FeedbackGain() const noexcept { return mFeedback; }
  int LineLength(int line) const noexcept { return mNetwork.length[static_cast<std::size_t>(line & 7)]; }
  int DiffuserLength(int index) const noexcept {
    return mDiffusers[static_cast<std::size_t>(index & 3)].length;
  }
  double DiffuserCoefficient(int index) const noexcept {
    return mDiffusers[static_cast<std::size_t>(index & 3)].coefficient;
  }
  double DampingCoefficient(int line) const noexcept {
    return mNetwork.dampingStep[static_cast<std::size_t>(line & 7)];
  }

 private:
  friend ReverbCoreBase<HallCore>;
  template <bool kGuarded>
  void Run(double x, double& outLeft, double& outRight) noexcept;
  void Configure(double sampleRate) noexcept;
  void DeriveDamping() noexcept;
  void DeriveDiffusion() noexcept;
  void DeriveDecay() noexcept;

  std::array<ReverbDiffuser<kDiffuserSize>, kDiffuserCount> mDiffusers{};
  ReverbNetwork<kLineSize> mNetwork;  // the eight lines, their sweeps and damping
  // Output taps: for each of the three fractions, lines 0..7 (distance = length x fraction).
  std::array<double, 3 * kLineCount> mTapDistance{};
  double mLowLeft = 0.0;
  double mLowRight = 0.0;
  double mLowStep = 0.0;
  double mFeedback = 0.7;
  double mMixGain = 0.7 / 2.8284271247461903;  // feedback / sqrt(8)
};

}  // namespace mv7::dsp
