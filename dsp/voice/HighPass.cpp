/*
 * Keeps the coefficient in step with cutoff and rate; Prepare re-runs SetCutoff on the stored
 * cutoff.
 */
#include "dsp/voice/HighPass.h"

#include "dsp/voice/Clamp.h"
#include "dsp/voice/OnePole.h"

namespace mv7::dsp {

// Builds the coefficient from the default 20 Hz at 48 kHz.
OnePoleHighPass::OnePoleHighPass() noexcept { SetCutoff(Cutoff()); }

void OnePoleHighPass::Prepare(double sampleRate) noexcept {
  mSampleRate = SanitizeEngineRate(sampleRate);
  SetCutoff(Cutoff());
  Reset();
}

void OnePoleHighPass::SetCutoff(double hz) noexcept {
  mHot.cutoff = Clamp(hz, 1.0, 0.49 * mSampleRate);
  mHot.coefficient = CornerPole(mHot.cutoff, mSampleRate);
}

}  // namespace mv7::dsp
