#include "dsp/effects/EffectSlot.h"

#include <algorithm>
#include <cmath>

#include "dsp/voice/Clamp.h"

namespace mv7::dsp {

EffectBase* EffectSlot::EffectForType(EffectType type) noexcept {
  switch (type) {
    case EffectType::SynthChorus:
      return &mSynthChorus;
    case EffectType::StudioChorus:
      return &mStudioChorus;
    case EffectType::DigitalChorus:
      return &mDigitalChorus;
    case EffectType::Delay:
      return &mDelay;
    case EffectType::Phaser:
      return &mPhaser;
    case EffectType::Flanger:
      return &mFlanger;
    case EffectType::EQ3Band:
      return &mEq3Band;
    case EffectType::Compressor:
      return &mCompressor;
    case EffectType::Distortion:
      return &mDistortion;
    case EffectType::Reverb:
      return &mReverb;
    case EffectType::PitchChorus:
      return &mPitchChorus;
    case EffectType::Arpeggiator:
      return &mArpeggiator;
    default:
      return nullptr;
  }
}

template <typename F>
void EffectSlot::ForEachInstance(F&& f) {
  f(mDigitalChorus);
  f(mSynthChorus);
  f(mStudioChorus);
  f(mDelay);
  f(mPhaser);
  f(mFlanger);
  f(mEq3Band);
  f(mCompressor);
  f(mDistortion);
  f(mReverb);
  f(mPitchChorus);
  f(mArpeggiator);
}

void EffectSlot::SetType(EffectType type) noexcept {
  // Unknown and reserved type bytes (13..15 and beyond) leave the slot empty.
  if (static_cast<int>(type) >= kEffectTypeCount) type = EffectType::Off;
  mType = type;
  mActive = EffectForType(type);
  mResetOnSwitch = false;
  if (mSounding == nullptr || mFadePosition <= 0) {
    // Nothing of the old effect is audible: switch now and fade the new one in.
    mSounding = mActive;
    mFadePosition = 0;
    mSwitchPending = false;
  } else {
    mSwitchPending = true;
  }
}

void EffectSlot::ResetEffect() noexcept {
  if (mType == EffectType::Arpeggiator) {
    // The arpeggiator makes no sound to fade: its reset must land before the plug-in's next
    // note, not 5 ms later in the middle of a block.
    mArpeggiator.Reset();
  } else if (mSwitchPending) {
    mResetOnSwitch = true;  // the old effect still sounds; reset the new one when it takes over
  } else if (mActive != nullptr) {
    mActive->Reset();
  }
}

void EffectSlot::PrepareAll(double sampleRate) {
  mActive = EffectForType(mType);
  ForEachInstance([sampleRate](EffectBase& e) { e.Prepare(sampleRate); });
  mFadeLength = std::max(1, static_cast<int>(std::lround(kTypeFadeSeconds * SanitizeSampleRate(sampleRate))));
  SettleTypeFade();
}

void EffectSlot::ResetAll() noexcept {
  ForEachInstance([](EffectBase& e) { e.Reset(); });
  mResetOnSwitch = false;
  SettleTypeFade();
}

void EffectSlot::SettleTypeFade() noexcept {
  if (mSwitchPending && mResetOnSwitch && mActive != nullptr) mActive->Reset();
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
