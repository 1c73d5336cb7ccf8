// The plate core of the Reverb: the figure-eight plate tank published in 1997 in a classic paper
// on effect design. Four input all-passes diffuse the input; it then enters a loop of two halves that
// feed each other, each a modulated all-pass, a delay, a damping low-pass, a second all-pass and
// a second delay, with the decay gain applied on the way into each all-pass. Every length is the
// published count at the paper's 29761 Hz, scaled to the running rate; the stereo pair is the
// paper's seven signed taps per side. The input band-limit and pre-delay of the paper are the
// Reverb's own pre-delay and 9 kHz low-pass, so they are not repeated here.
// All lines are fixed arrays inside the instance; resets forget rather than clear (ReverbLine.h).
// Tests: tests/dsp/effects/ReverbCores_test.cpp.
#pragma once

#include <array>

#include "dsp/effects/ReverbCoreBase.h"
#include "dsp/effects/ReverbLine.h"

namespace mv7::dsp {

class PlateCore final : public ReverbCoreBase<PlateCore> {
 public:
  static constexpr double kReferenceRate = 29761.0;
  static constexpr int kDiffuserCount = 4;
  static constexpr int kDiffuserSize = 4096;
  static constexpr int kTankSize = 65536;
  static constexpr int kMaxDiffuserLength = 4092;
  static constexpr int kMaxTankLength = 65532;
  static constexpr int kTapCount = 14;  // seven left, then seven right
  // Three times half the loop time at the reference rate (0.36271 s), as if the gain were met
  // twice per loop; it is met four times (before each all-pass), so the tail loses 60 dB in
  // about T / 2 seconds, not T.
  static constexpr double kDecayExponent = 1.0881186788078356;
  static constexpr double kMinDecayGain = 0.05;
  static constexpr double kMaxDecayGain = 0.95;

  // The tank's lines, in the order they are kept.
  enum TankLine : int {
    kModulatedAllpass1 = 0,
    kModulatedAllpass2,
    kDelay1,
    kDelay2,
    kAllpass3,
    kAllpass4,
    kDelay3,
    kDelay4,
    kTankLineCount
  };

  PlateCore() noexcept;

  void Reset() override;

  double DecayGain() const noexcept { return mDecayGain; }
  double DampingCoefficient() const noexcept { return mDampingStep; }
  double ModulationDepth() const noexcept { return mModulationDepth; }
  int DiffuserLength(int index) const noexcept {
    return mDiffusers[static_cast<std::size_t>(index & 3)].length;
  }
  double DiffuserCoefficient(int index) const noexcept {
    return mDiffusers[static_cast<std::size_t>(index & 3)].coefficient;
  }
  // For the modulated all-passes this is the base delay.
  int TankLength(TankLine line) const noexcept { return mTankLength[static_cast<std::size_t>(line)]; }
  // Output tap distance in samples; 0..6 left, 7..13 right, in the published order.
  int OutputTap(int index) const noexcept { return mTap[static_cast<std::size_t>(index)]; }

 private:
  friend ReverbCoreBase<PlateCore>;
  template <bool kGuarded>
  void Run(double x, double& outLeft, double& outRight) noexcept;
  void Configure(double sampleRate) noexcept;
  void DeriveDamping() noexcept;
  void DeriveDiffusion() noexcept;
  void DeriveDecay() noexcept;

  std::array<ReverbDiffuser<kDiffuserSize>, kDiffuserCount> mDiffusers{};
  std::array<ReverbLine<kTankSize>, kTankLineCount> mTank{};
  std::array<int, kTankLineCount> mTankLength{};
  double mModulationDepth = 0.0;  // samples, on both modulated all-passes
  double mLeftEnd = 0.0;          // tank-end values fed across to the other half
  double mRightEnd = 0.0;
  double mDampingStep = 0.0;
  double mDampingLeft = 0.0;
  double mDampingRight = 0.0;
  double mPhase = 0.0;
  double mPhaseStep = 0.0;
  std::array<int, kTapCount> mTap{};
  double mDecayGain = 0.5;
};

}  // namespace mv7::dsp
