// The per-voice LFO-1 delay: restarted at every note-on, it holds the LFO's pitch and filter
// modulation at zero for the delay time and then fades it in linearly over 450 ms.
// Tests: tests/dsp/voice/DelayRamp_test.cpp.
#pragma once

namespace mv7::dsp {

class DelayRamp {
 public:
  static constexpr double kMaxDelayMs = 10000.0;
  static constexpr double kFadeSeconds = 0.45;

  void Prepare(double rate) noexcept;  // rate <= 0 means 48 kHz; gain 1, no countdown
  // Used from the next Restart on; a running countdown keeps going.
  void SetDelay(double ms) noexcept;   // clamped to [0, 10000]
  void Restart() noexcept;
  void Reset() noexcept {
    mCountdown = 0.0;
    mGain = 1.0;
  }

  double Tick() noexcept {
    if (mGain >= 1.0) return 1.0;
    if (mCountdown > 0.0) {
      mCountdown -= 1.0;
      return mGain;
    }
    mGain += mFadeIncrement;
    if (mGain > 1.0) mGain = 1.0;
    return mGain;
  }

  double DelayMs() const noexcept { return mDelayMs; }
  double DelayLength() const noexcept { return mDelayLength; }
  double FadeIncrement() const noexcept { return mFadeIncrement; }
  double Gain() const noexcept { return mGain; }

 private:
  void UpdateLength() noexcept;

  double mSampleRate = 48000.0;
  double mDelayMs = 0.0;
  double mDelayLength = 0.0;    // samples
  double mFadeIncrement = 1.0;  // per sample
  double mCountdown = 0.0;      // samples
  double mGain = 1.0;
};

}  // namespace mv7::dsp
