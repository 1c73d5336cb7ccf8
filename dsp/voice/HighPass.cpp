#include "dsp/voice/HighPass.h"

#include <cmath>
#include <numbers>

#include "dsp/voice/Clamp.h"

namespace mv7::dsp {

OnePoleHighPass::OnePoleHighPass() noexcept { SetCutoff(Cutoff()); }

void OnePoleHighPass::Prepare(double sampleRate) noexcept {
  mSampleRate = SanitizeEngineRate(sampleRate);
  SetCutoff(Cutoff());
  Reset();
}

void OnePoleHighPass::SetCutoff(double hz) noexcept {
  mHot.cutoff = Clamp(hz, 1.0, 0.49 * mSampleRate);
  mHot.coefficient = std::exp(-2.0 * std::numbers::pi * mHot.cutoff / mSampleRate);
}

}  // namespace mv7::dsp
