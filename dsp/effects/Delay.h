// The stereo delay (slot type 4): a tempo-synced or free time, plain or ping-pong feedback, a
// tone low-pass that shapes only the repeats, a mid/side width on the wet signal and an
// equal-power mix. A time change cross-fades from the old read position to the new one over
// 20 ms instead of jumping. The two lines are the only memory it takes, sized by Prepare for
// 2.5 s at the rate; Process never allocates, and a reset forgets the lines instead of clearing them. It is
// the one audio effect that follows the host tempo (the arpeggiator is the other user of it).
// Tests: tests/dsp/effects/Delay_test.cpp and the shared tables there.
#pragma once

#include <array>
#include <limits>
#include <vector>

#include "dsp/effects/EffectBase.h"
#include "dsp/effects/EffectParamMap.h"

namespace mv7::dsp {

class Delay final : public EffectBase {
 public:
  // Each slot value's name, unit and curve; SetParameter maps through it.
  static const EffectParamMap kParamMap;
  static constexpr int kDivisionCount = 12;
  // Length of each sync division in beats: 1/64, 1/32, 1/16T, 1/16, 1/8T, 1/16., 1/8, 1/4T, 1/8.,
  // 1/4, 1/4., 1/2.
  static constexpr std::array<double, kDivisionCount> kDivisionBeats{
      0.0625, 0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.375, 0.5, 2.0 / 3.0, 0.75, 1.0, 1.5, 2.0};
  static constexpr double kLineSeconds = 2.5;
  static constexpr double kCrossfadeSeconds = 0.02;

  void Prepare(double sampleRate) override;
  void Reset() override;
  // 0 Mode (Sync/Free), 1 Time (sync division), 2 Time (free, 1..2000 ms), 3 Stereo (Mono/Ping-Pong),
  // 4 Feedback, 5 Tone (500 Hz..18 kHz), 6 Width, 7 Mix.
  void SetParameter(int index, double value) override;
  void SetTempo(double bpm) override;
  void Process(double& left, double& right) override;

  // The delay the read position is heading for, in samples (for tests and meters).
  double CurrentDelaySamples() const noexcept { return mCurrentDelay; }
  bool CrossfadeRunning() const noexcept { return mCrossfadeCounter < mCrossfadeLength; }

 private:
  void ApplyParameter(int index, double v) noexcept;
  void UpdateToneCoefficient() noexcept;
  void UpdateDelayTime(bool crossfade) noexcept;
  double Read(const std::vector<double>& line, double delay) const noexcept;

  double mSampleRate = 48000.0;
  double mTempo = 120.0;
  std::vector<double> mLeftLine;
  std::vector<double> mRightLine;
  int mLineLength = 0;
  int mWriteIndex = 0;
  int mWritten = 0;  // places written since the last reset, up to mLineLength
  double mToneLeft = 0.0;
  double mToneRight = 0.0;
  double mToneCoefficient = 1.0;  // 1 = no filtering
  int mMode = 0;                  // 0 sync, 1 free
  int mDivision = 3;              // 1/16
  double mFreeMs = 350.0;
  int mPingPong = 0;
  double mFeedback = 0.0;
  double mMix = 0.0;
  double mDryGain = 1.0;
  double mWetGain = 0.0;
  double mWidth = 1.0;
  double mCurrentDelay = 0.0;   // samples
  double mPreviousDelay = 0.0;  // samples
  int mCrossfadeCounter = 0;
  int mCrossfadeLength = 0;
  // Last normalised value of each parameter; NaN until the first SetParameter, so Prepare keeps
  // the construction default for a value never sent.
  std::array<double, kEffectParamCount> mValues = UnsetValues();

  static constexpr std::array<double, kEffectParamCount> UnsetValues() noexcept {
    std::array<double, kEffectParamCount> values{};
    values.fill(std::numeric_limits<double>::quiet_NaN());
    return values;
  }
};

}  // namespace mv7::dsp
