// The flanger (slot type 6): a short delay per channel swept exponentially by a triangle LFO
// (x2^(+-2) around the Manual delay at Depth 1), read with cubic interpolation and mixed half
// and half against the dry signal, or in through-zero mode against a second tap fixed at the
// Manual delay, so the sweep passes through zero relative delay. Color Inv flips the polarity of
// the swept tap and of the feedback, which runs from the previous tap through a high-pass, a
// low-pass and a soft clip. In stereo the right LFO runs half a turn from the left. Rate and
// Manual are kept in hertz and milliseconds, so Prepare at a new rate keeps them. Fixed
// 16384-sample lines inside the instance; nothing allocates, and a reset forgets the lines instead of
// clearing them.
// Tests: tests/dsp/effects/Flanger_test.cpp and the shared tables there.
#pragma once

#include <array>

#include "dsp/effects/ChorusShared.h"
#include "dsp/effects/EffectBase.h"
#include "dsp/effects/EffectParamMap.h"

namespace mv7::dsp {

class Flanger final : public EffectBase {
 public:
  // Each slot value's name, unit and curve; SetParameter maps through it.
  static const EffectParamMap kParamMap;
  static constexpr int kLineSize = 16384;       // power of two: wraps by mask
  static constexpr double kMinDelay = 2.0;      // samples; the cubic needs one newer sample
  static constexpr double kMaxDelay = 16380.0;  // samples; and two older ones inside the line

  Flanger();

  void Prepare(double sampleRate) override;
  void Reset() override;
  // 0 Rate (0.05..8 Hz), 1 Depth (0..2 octaves), 2 Feedback (0..0.97), 3 Manual (0.5..12 ms),
  // 4 Stereo, 5 Mix, 6 Color ("Normal", "Inv"), 7 TZF (through-zero).
  void SetParameter(int index, double value) override;
  void Process(double& left, double& right) override;

  double LfoIncrement() const noexcept { return mLfoIncrement; }
  double ManualDelaySamples() const noexcept { return mManualSamples; }

 private:
  double mSampleRate = 48000.0;
  std::array<double, kLineSize> mLeftLine{};
  std::array<double, kLineSize> mRightLine{};
  int mWrite = 0;
  int mWritten = 0;  // places written since the last reset, up to kLineSize
  double mLastLeft = 0.0;
  double mLastRight = 0.0;
  double mHighPassCoefficient = 0.0;
  double mLowPassCoefficient = 0.0;
  modfx::FeedbackFilter mLeftFeedback{};
  modfx::FeedbackFilter mRightFeedback{};
  double mLeftPhase = 0.0;
  double mRightPhase = 0.0;
  double mLfoIncrement = 0.0;
  double mRateHz = 0.3;
  double mManualMs = 2.0;
  double mDepth = 0.0;
  double mFeedback = 0.0;
  int mStereo = 0;
  double mMix = 0.0;
  double mColour = 1.0;
  int mThroughZero = 0;
  double mManualSamples = 96.0;
  // Rate 0.3 Hz = 0.05 * 160^v; Manual 2 ms = 0.5 * 24^v.
  std::array<double, kEffectParamCount> mValues{
      0.35304396153878403, 0.0, 0.0, 0.4362085839710631, 0.0, 0.0, 0.0, 0.0};
};

}  // namespace mv7::dsp
