// The room core of the Reverb: three all-pass diffusers, then two paths side by side. An early-
// reflection line gives six taps per side (5..34 ms, different on each side), smoothed by a 9 kHz
// low-pass; an eight-line feedback delay network with short lines (19..41 ms), each read through
// its own +-5 sample sine modulation and damped by a one-pole low-pass, makes the tail. The tail
// is mixed by the 8 x 8 Hadamard matrix scaled by 1/sqrt(8) times the feedback gain. A room
// dies sooner than a hall, so the core uses half the decay time it is given.
// All lines are fixed arrays inside the instance; resets forget rather than clear (ReverbLine.h).
// Tests: tests/dsp/effects/ReverbCores_test.cpp.
#pragma once

#include <array>

#include "dsp/effects/ReverbCoreBase.h"
#include "dsp/effects/ReverbLine.h"

namespace mv7::dsp {

class RoomCore final : public ReverbCoreBase<RoomCore> {
 public:
  static constexpr int kDiffuserCount = 3;
  static constexpr int kLineCount = 8;
  static constexpr int kEarlyTaps = 6;  // per side
  static constexpr int kSize = 8192;
  static constexpr int kMaxDiffuserLength = 8188;  // also the early taps
  static constexpr int kMaxLineLength = 8184;      // leaves room for the modulation and interpolation
  static constexpr double kModulationDepth = 5.0;  // samples
  // Three times the mean line length (0.029625 s): 10^(-this / T) loses 60 dB in T seconds.
  static constexpr double kDecayExponent = 0.088875;
  static constexpr double kDecayScale = 0.5;
  static constexpr double kMinFeedback = 0.05;
  static constexpr double kMaxFeedback = 0.97;

  RoomCore() noexcept;

  void Reset() override;

  double FeedbackGain() const noexcept { return mFeedback; }
  int LineLength(int line) const noexcept { return mNetwork.length[static_cast<std::size_t>(line & 7)]; }
  int DiffuserLength(int index) const noexcept {
    return mDiffusers[static_cast<std::size_t>(index % 3)].length;
  }
  double DiffuserCoefficient(int index) const noexcept {
    return mDiffusers[static_cast<std::size_t>(index % 3)].coefficient;
  }
  double DampingCoefficient(int line) const noexcept {
    return mNetwork.dampingStep[static_cast<std::size_t>(line & 7)];
  }
  // Early-reflection tap distance: 0..5 left, 6..11 right.
  int EarlyTap(int index) const noexcept { return mEarlyTap[static_cast<std::size_t>(index)]; }

 private:
  friend ReverbCoreBase<RoomCore>;
  template <bool kGuarded>
  void Run(double x, double& outLeft, double& outRight) noexcept;
  void Configure(double sampleRate) noexcept;
  void DeriveDamping() noexcept;
  void DeriveDiffusion() noexcept;
  void DeriveDecay() noexcept;

  std::array<ReverbDiffuser<kSize>, kDiffuserCount> mDiffusers{};
  ReverbLine<kSize> mEarly{};
  std::array<int, 2 * kEarlyTaps> mEarlyTap{};
  double mEarlyLeft = 0.0;
  double mEarlyRight = 0.0;
  double mEarlyStep = 0.0;
  ReverbNetwork<kSize> mNetwork;  // the eight lines, their sweeps and damping
  double mFeedback = 0.5;
  double mMixGain = 0.5 / 2.8284271247461903;  // feedback / sqrt(8)
};

}  // namespace mv7::dsp
