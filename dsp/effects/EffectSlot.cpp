#include "dsp/effects/EffectSlot.h"

#include <algorithm>
#include <cmath>

#include "dsp/voice/Clamp.h"

namespace mv7::dsp {

EffectSlot::~EffectSlot() {
  if (mSounding != mActive) delete mSounding;
  delete mActive;
}

void EffectSlot::Drop(EffectBase* effect) noexcept {
  if (effect == nullptr) return;
  if (mBin != nullptr) {
    mBin->Drop(effect);
  } else {
    delete effect;
  }
}

void EffectSlot::Install(EffectType type, EffectBase* effect) noexcept {
  EffectBase* previous = mActive;
  mType = type;
  mActive = effect;
  mWaiting = false;
  mResetOnSwitch = false;
  // An instance chosen before but never heard leaves at once.
  if (previous != nullptr && previous != mSounding && previous != effect) Drop(previous);
  if (mSounding == nullptr || mFadePosition <= 0) {
    // Nothing of the old effect is audible: switch now and fade the new one in.
    if (mSounding != effect) Drop(mSounding);
    mSounding = mActive;
    mFadePosition = 0;
    mSwitchPending = false;
  } else {
    mSwitchPending = true;
  }
}

void EffectSlot::Await(EffectType type) noexcept {
  Install(type, nullptr);
  mWaiting = true;
}

void EffectSlot::ResetEffect() noexcept {
  if (mType == EffectType::Arpeggiator) {
    // The arpeggiator makes no sound to fade: its reset must land before the plug-in's next
    // note, not 5 ms later in the middle of a block.
    if (mActive != nullptr) mActive->Reset();
  } else if (mSwitchPending) {
    mResetOnSwitch = true;  // the old effect still sounds; reset the new one when it takes over
  } else if (mActive != nullptr) {
    mActive->Reset();
  }
}

void EffectSlot::PrepareAll(double sampleRate) {
  if (mActive != nullptr) mActive->Prepare(sampleRate);
  if (mSounding != nullptr && mSounding != mActive) mSounding->Prepare(sampleRate);
  mFadeLength = std::max(1, static_cast<int>(std::lround(kTypeFadeSeconds * SanitizeSampleRate(sampleRate))));
  SettleTypeFade();
}

void EffectSlot::ResetAll() noexcept {
  if (mActive != nullptr) mActive->Reset();
  if (mSounding != nullptr && mSounding != mActive) mSounding->Reset();
  mResetOnSwitch = false;
  SettleTypeFade();
}

void EffectSlot::SettleTypeFade() noexcept {
  if (mSwitchPending && mResetOnSwitch && mActive != nullptr) mActive->Reset();
  if (mSounding != mActive) Drop(mSounding);
  mSwitchPending = false;
  mResetOnSwitch = false;
  mSounding = mActive;
  mFadePosition = mSounding != nullptr ? mFadeLength : 0;
}

void EffectSlot::Process(double& left, double& right) noexcept {
  if (mSwitchPending) {
    if (--mFadePosition <= 0) {
      // Only dry signal passes now: the switch (and a reset waiting for it) is inaudible.
      mFadePosition = 0;
      mSwitchPending = false;
      if (mSounding != mActive) Drop(mSounding);
      mSounding = mActive;
      if (mResetOnSwitch && mSounding != nullptr) mSounding->Reset();
      mResetOnSwitch = false;
    }
  } else if (mSounding != nullptr && mFadePosition < mFadeLength) {
    ++mFadePosition;
  }

  if (mSounding == nullptr) return;
  if (mFadePosition >= mFadeLength) {
    mSounding->Process(left, right);
    return;
  }
  const double gain = static_cast<double>(mFadePosition) / static_cast<double>(mFadeLength);
  const double dryLeft = left;
  const double dryRight = right;
  mSounding->Process(left, right);
  left = dryLeft + (left - dryLeft) * gain;
  right = dryRight + (right - dryRight) * gain;
}

}  // namespace mv7::dsp
