/*
 * Prepare and SetDelay recompute the ramp record's delay length and fade step; Restart sets gain
 * and countdown from them at note-on.
 */
#include "dsp/voice/DelayRamp.h"

#include "dsp/voice/Clamp.h"

namespace mv7::dsp {

void DelayRamp::Prepare(double rate) noexcept {
  mSampleRate = SanitizeEngineRate(rate);
  UpdateLength();
  Reset();
}

void DelayRamp::SetDelay(double ms) noexcept {
  mDelayMs = Clamp(ms, 0.0, kMaxDelayMs);
  UpdateLength();
}

void DelayRamp::UpdateLength() noexcept {
  const auto h = mHot.Ref();
  h.delayLength = mSampleRate * mDelayMs / 1000.0;
  // At 48 kHz: 1/(48000 x 0.45) ≈ 4.63e-5 per sample; zero delay gets 1.
  h.fadeIncrement = mDelayMs > 0.0 ? 1.0 / (mSampleRate * kFadeSeconds) : 1.0;
}

void DelayRamp::Restart() noexcept {
  const auto h = mHot.Ref();
  if (mDelayMs > 0.0) {
    h.gain = 0.0;
    h.countdown = h.delayLength;
  } else {
    h.gain = 1.0;
    h.countdown = 0.0;
  }
}

}  // namespace mv7::dsp
