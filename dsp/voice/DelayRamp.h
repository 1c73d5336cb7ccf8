// The per-voice LFO-1 delay: restarted at every note-on, it holds the LFO's pitch and filter
// modulation at zero for the delay time and then fades it in linearly over 450 ms.
// The per-sample record (DelayRampHot) of a part's voice lives in the part's banks (LaneRecord.h).
// Tests: tests/dsp/voice/DelayRamp_test.cpp.
#pragma once

#include "dsp/voice/LaneRecord.h"

namespace mv7::dsp {

// What a sample reads and writes (T: double, a reference, or a lane type in the voice's kernel).
template <class T>
struct DelayRampHot {
  T gain, countdown, fadeIncrement, delayLength;  // countdown and length in samples, increment per sample
  static constexpr int kWrittenBlocks = 1;
};

class DelayRamp {
 public:
  static constexpr double kMaxDelayMs = 10000.0;
  static constexpr double kFadeSeconds = 0.45;

  void Prepare(double rate) noexcept;  // rate <= 0 means 48 kHz; gain 1, no countdown
  // Used from the next Restart on; a running countdown keeps going.
  void SetDelay(double ms) noexcept;  // clamped to [0, 10000]
  void Restart() noexcept;
  void Reset() noexcept {
    const auto h = mHot.Ref();
    h.countdown = 0.0;
    h.gain = 1.0;
  }

  double Tick() noexcept {
    const auto h = mHot.Ref();
    if (h.gain >= 1.0) return 1.0;
    if (h.countdown > 0.0) {
      h.countdown -= 1.0;
      return h.gain;
    }
    h.gain += h.fadeIncrement;
    if (h.gain > 1.0) h.gain = 1.0;
    return h.gain;
  }

  double DelayMs() const noexcept { return mDelayMs; }
  double DelayLength() const noexcept { return mHot.Ref().delayLength; }
  double FadeIncrement() const noexcept { return mHot.Ref().fadeIncrement; }
  double Gain() const noexcept { return mHot.Ref().gain; }

 private:
  friend class Voice;  // places the record in the part's bank; the voice's kernel works on it there

  void UpdateLength() noexcept;

  LaneRecord<DelayRampHot> mHot{DelayRampHot<double>{1.0, 0.0, 1.0, 0.0}};
  double mSampleRate = 48000.0;
  double mDelayMs = 0.0;
};

}  // namespace mv7::dsp
