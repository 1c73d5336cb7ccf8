// The phaser (slot type 5): per channel a chain of 2, 3, 4 or 6 second-order all-pass sections
// (4 to 12 stages) whose common centre frequency a triangle LFO sweeps exponentially (up to
// +-3 octaves at Depth 1); the chain output is mixed half and half with the dry signal, which
// puts notches where the chain turns the phase by an odd multiple of pi. The previous chain
// output is fed back through a high-pass, a low-pass and a soft clip. In stereo the right LFO
// runs half a turn from the left. The rate is kept in hertz, so Prepare at a new sample rate
// keeps the sweep's speed. Fixed state inside the instance; nothing allocates.
// Tests: tests/dsp/effects/Phaser_test.cpp and the shared tables there.
#pragma once

#include <array>

#include "dsp/effects/ChorusShared.h"
#include "dsp/effects/EffectBase.h"
#include "dsp/effects/EffectParamMap.h"

namespace mv7::dsp {

class Phaser final : public EffectBase {
 public:
  // Each slot value's name, unit and curve; SetParameter maps through it.
  static const EffectParamMap kParamMap;
  static constexpr int kMaxSections = 6;

  Phaser();

  void Prepare(double sampleRate) override;
  void Reset() override;
  // 0 Rate (0.05..10 Hz), 1 Depth, 2 Feedback (0..0.97), 3 Stages ("4", "6", "8", "12"),
  // 4 Center (20 Hz..4 kHz), 5 Stereo, 6 Mix, 7 Sharp (0.5..4).
  void SetParameter(int index, double value) override;
  void Process(double& left, double& right) override;

  double LfoIncrement() const noexcept { return mLfoIncrement; }

 private:
  struct Section {
    double x1 = 0.0;
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;
  };
  using Chain = std::array<Section, kMaxSections>;

  struct AllPass {
    double a;
    double b;
  };
  AllPass Coefficients(double tri) const noexcept;
  double RunChain(Chain& chain, double x, AllPass c) const noexcept;

  double mSampleRate = 48000.0;
  Chain mLeftChain{};
  Chain mRightChain{};
  double mLeftPhase = 0.0;
  double mRightPhase = 0.0;
  double mLfoIncrement = 0.0;
  double mLastLeft = 0.0;
  double mLastRight = 0.0;
  double mHighPassCoefficient = 0.0;
  double mLowPassCoefficient = 0.0;
  modfx::FeedbackFilter mLeftFeedback{};
  modfx::FeedbackFilter mRightFeedback{};
  double mRateHz = 0.4;
  double mDepth = 0.5;
  double mFeedback = 0.0;
  int mSections = 2;
  double mCentreHz = 700.0;
  int mStereo = 0;
  double mMix = 0.0;
  double mSharpness = 0.5;
  // Rate 0.4 Hz = 0.05 * 200^v; Center 700 Hz = 20 * 200^v.
  std::array<double, kEffectParamCount> mValues{0.3924720619434383, 0.5, 0.0, 0.0,
                                                0.6710334273172837, 0.0, 0.0, 0.0};
};

}  // namespace mv7::dsp
