// OnReset (everything prepared for a sample rate, every parameter applied) and the choice tables
// of the oversampling and polyphony settings. The per-change dispatch is in Morva7Dispatch.cpp.
#include <cmath>
#include <mutex>

#include "dsp/voice/Clamp.h"
#include "dsp/voice/OnePole.h"
#include "params/ParamId.h"
#include "plugin/Morva7.h"
#include "plugin/ToneParamMapping.h"
#include "support/Logger.h"

namespace mv7::plugin {

int OversamplingFromChoice(double choice) noexcept {
  switch (TruncateChoice(choice + 0.5)) {
    case 1:
      return 2;
    case 2:
      return 4;
    default:
      return 1;
  }
}

int PolyphonyFromChoice(double choice) noexcept {
  switch (TruncateChoice(choice + 0.5)) {
    case 1:
      return 12;
    case 2:
      return 16;
    case 3:
      return 20;
    case 4:
      return 24;
    default:
      return 8;
  }
}

void Morva7::OnReset() {
  // No block runs now; the lock keeps out changes that other threads would apply at once while
  // processing is inactive.
  std::lock_guard lock(mDirectApplyLock);
  // Changes still waiting for a block first: slot types and values are not applied below.
  ApplyPendingChanges();

  const double rawRate = SampleRate();
  const double sr = dsp::SanitizeSampleRate(rawRate);
  Logger::Instance().Log("OnReset: sampleRate=%.1f", rawRate);

  SetPeaks(0.0f, 0.0f);
  mNoteQueue.Clear();

  const int factor = OversamplingFromChoice(ParamValue(params::GlobalOversampling));
  mOversampling = factor;
  mRequestedOversampling.store(factor, std::memory_order_relaxed);
  ReconfigureOversampling();

  const int voices = PolyphonyFromChoice(ParamValue(params::GlobalPolyphony));
  mUpper.SetPolyphony(voices);
  mLower.SetPolyphony(voices);

  mDcCoefficient = DcBlockerCoefficient(sr);
  mDcL.Reset();
  mDcR.Reset();

  mHandOver.StartWorker();  // here rather than in the constructor: no block runs yet
  mRack.PrepareAll(sr);
  mRack.ResetAll();
  for (int slot = 0; slot < params::kNumEffectSlots; ++slot)
    mRack.SetSlotBypass(slot, TruncateChoice(ParamValue(params::SlotBypassIndex(slot))) != 0);

  for (int i = 0; i < params::kNumSynthParams; ++i) ApplyParamToEngine(i);

  // 10 ms time constant for the level, performance volume and balance.
  const double coefficient = rawRate > 0.0 ? dsp::TimeConstantStep(sr * 10.0 * 0.001) : 1.0;
  for (dsp::SmoothedValue* s : {&mLevel, &mPerfVolumeSmoothed, &mBalanceSmoothed})
    s->coefficient = coefficient;
  mLevel.current = mLevel.target = mMasterGain * mPatchGain;
  mBalanceSmoothed.current = mBalanceSmoothed.target = mBalance;
  mPerfVolumeSmoothed.current = mPerfVolumeSmoothed.target = mPerfVolume;

  RebuildCcCache();
  Logger::Instance().Log("OnReset: done (OS=%dx, poly=%d)", factor, voices);
}

}  // namespace mv7::plugin
