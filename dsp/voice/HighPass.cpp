#include "dsp/voice/HighPass.h"

#include <cmath>
#include <numbers>

#include "dsp/voice/Clamp.h"

namespace mv7::dsp {

OnePoleHighPass::OnePoleHighPass() noexcept { SetCutoff(mCutoff); }

void OnePoleHighPass::Prepare(double sampleRate) noexcept {
  mSampleRate = SanitizeSampleRate(sampleRate);
  SetCutoff(mCutoff);
  Reset();
}

void OnePoleHighPass::SetCutoff(double hz) noexcept {
  mCutoff = Clamp(hz, 1.0, 0.49 * mSampleRate);
  mCoefficient = std::exp(-2.0 * std::numbers::pi * mCutoff / mSampleRate);
}

}  // namespace mv7::dsp
