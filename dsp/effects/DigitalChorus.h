// The digital chorus (slot type 3): one to four sine-swept taps per channel on 8192-sample
// lines, the voices spread up to +-5 % in LFO rate ("Detune") and spaced evenly in phase, the
// right taps half a turn from the left ones. The summed taps feed back through a high-pass, a
// low-pass and a soft clip, so high Feedback saturates instead of running away. Depth is kept
// as a fraction of 15 ms, so it means the same time at every sample rate. Fixed lines inside the
// instance; nothing allocates, and a reset forgets the lines instead of clearing them.
// Tests: tests/dsp/effects/Chorus_test.cpp and the shared tables there.
#pragma once

#include <array>

#include "dsp/effects/ChorusShared.h"
#include "dsp/effects/EffectBase.h"
#include "dsp/effects/EffectParamMap.h"

namespace mv7::dsp {

class DigitalChorus final : public EffectBase {
 public:
  // Each slot value's name, unit and curve; SetParameter maps through it.
  static const EffectParamMap kParamMap;
  static constexpr int kLineSize = 8192;  // power of two: wraps by mask
  static constexpr int kMaxVoices = 4;

  DigitalChorus();

  void Prepare(double sampleRate) override;
  void Reset() override;
  // 0 Rate (0.05..6 Hz), 1 Depth (0..15 ms), 2 Width (0..2), 3 Feedback (0..0.7), 4 Mix,
  // 5 Voices (1..4), 6 Detune; 7 unused.
  void SetParameter(int index, double value) override;
  void Process(double& left, double& right) override;

  double DepthSamples() const noexcept { return mDepth; }
  double BaseDelaySamples() const noexcept { return mBaseDelay; }

 private:
  void DeriveDepth() noexcept;
  void DeriveIncrements() noexcept;

  double mSampleRate = 48000.0;
  std::array<double, kLineSize> mLeftLine{};
  std::array<double, kLineSize> mRightLine{};
  int mWrite = 0;
  int mWritten = 0;  // places written since the last reset, up to kLineSize
  double mHighPassCoefficient = 0.0;
  double mLowPassCoefficient = 0.0;
  modfx::FeedbackFilter mLeftFeedback{};
  modfx::FeedbackFilter mRightFeedback{};
  std::array<double, kMaxVoices> mPhases{};
  std::array<double, kMaxVoices> mIncrements{};
  double mRateHz = 0.5;
  double mDepth = 200.0;      // samples
  double mBaseDelay = 350.0;  // samples
  double mMix = 0.0;
  double mFeedback = 0.0;
  double mWidth = 1.0;
  int mVoices = 2;
  double mDetune = 0.3;
  // Rate 0.5 Hz = 0.05 * 120^v; Depth 200 samples at 48 kHz; Voices 2 = round(3v) + 1.
  std::array<double, kEffectParamCount> mValues{0.48095855130519705, 200.0 / 720.0, 0.5, 0.0, 0.0,
                                                1.0 / 3.0,           0.3,           0.0};
};

}  // namespace mv7::dsp
