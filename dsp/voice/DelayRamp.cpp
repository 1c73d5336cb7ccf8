#include "dsp/voice/DelayRamp.h"

#include "dsp/voice/Clamp.h"

namespace mv7::dsp {

void DelayRamp::Prepare(double rate) noexcept {
  mSampleRate = SanitizeSampleRate(rate);
  UpdateLength();
  mGain = 1.0;
  mCountdown = 0.0;
}

void DelayRamp::SetDelay(double ms) noexcept {
  mDelayMs = Clamp(ms, 0.0, kMaxDelayMs);
  UpdateLength();
}

void DelayRamp::UpdateLength() noexcept {
  mDelayLength = mSampleRate * mDelayMs / 1000.0;
  mFadeIncrement = mDelayMs > 0.0 ? 1.0 / (mSampleRate * kFadeSeconds) : 1.0;
}

void DelayRamp::Restart() noexcept {
  if (mDelayMs > 0.0) {
    mGain = 0.0;
    mCountdown = mDelayLength;
  } else {
    mGain = 1.0;
    mCountdown = 0.0;
  }
}

}  // namespace mv7::dsp
