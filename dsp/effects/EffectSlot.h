// One slot of the effect rack: the type chosen and the one instance that plays it (plus, during a
// type change, the one it leaves). Instances are made off the slot (EffectFactory.h, handed over
// through EffectHandOver.h); what leaves goes to the rack's bin, never freed here.
//
// A type change does not cut from one effect to the next: the effect that sounds fades its wet
// contribution out to the dry signal, the slot switches while only dry signal passes, and the new
// effect fades in (5 ms each way). When the new instance is still being made the slot waits with
// the dry signal after the fade-out and fades the new one in when it arrives. A reset asked for
// the new effect during the fade waits for the switch, so it never cuts into the effect still
// sounding.
// Tests: tests/dsp/effects/Rack_test.cpp.
#pragma once

#include "dsp/effects/Arpeggiator.h"
#include "dsp/effects/EffectBase.h"

namespace mv7::dsp {

// Where instances leaving a slot go (the rack frees them or hands them to its worker).
class EffectBin {
 public:
  virtual void Drop(EffectBase* effect) noexcept = 0;

 protected:
  ~EffectBin() = default;
};

class EffectSlot {
 public:
  static constexpr double kTypeFadeSeconds = 0.005;  // each way: out, then in

  EffectSlot() = default;
  // Frees what the slot holds (the owner's thread, no block running).
  ~EffectSlot();
  EffectSlot(const EffectSlot&) = delete;
  EffectSlot& operator=(const EffectSlot&) = delete;

  void SetBin(EffectBin* bin) noexcept { mBin = bin; }

  // The type chosen (its instance may still be on its way).
  EffectType Type() const noexcept { return mType; }
  // The instance of the chosen type; null for Off and while it is being made.
  EffectBase* Active() const noexcept { return mActive; }
  bool Waiting() const noexcept { return mWaiting; }
  // The slot's arpeggiator when its type is Arpeggiator and it is here, else null.
  Arpeggiator* ActiveArpeggiator() noexcept {
    return mType == EffectType::Arpeggiator ? static_cast<Arpeggiator*>(mActive) : nullptr;
  }
  // True while a type change is still fading out the old effect or fading in the new one.
  bool TypeFadeRunning() const noexcept {
    return mSwitchPending || (mSounding != nullptr && mFadePosition < mFadeLength);
  }

  // `effect` (made for `type`, ready at the slot's rate; null for Off) becomes the slot's effect;
  // the slot takes it over. Passing the active instance again fades it out and back in.
  void Install(EffectType type, EffectBase* effect) noexcept;
  // The type changes but its instance is still being made.
  void Await(EffectType type) noexcept;

  // Reset on the active effect (after the switch, when a type change is still fading).
  void ResetEffect() noexcept;
  // Prepares what the slot holds (may allocate: no block runs).
  void PrepareAll(double sampleRate);
  void ResetAll() noexcept;
  // Ends any type fade at once: the active effect sounds at full level. For resets and bypass,
  // which are breaks in the sound anyway.
  void SettleTypeFade() noexcept;
  void Process(double& left, double& right) noexcept;

 private:
  void Drop(EffectBase* effect) noexcept;

  EffectBin* mBin = nullptr;
  EffectType mType = EffectType::Off;
  EffectBase* mActive = nullptr;  // owned
  bool mWaiting = false;

  // Type-change fade: mSounding is the effect Process runs (owned; mActive or the one leaving);
  // its wet share is mFadePosition / mFadeLength (counted in whole samples, so a fade ends
  // exactly on time).
  EffectBase* mSounding = nullptr;
  int mFadePosition = 0;
  int mFadeLength = 240;        // kTypeFadeSeconds at 48 kHz until PrepareAll
  bool mSwitchPending = false;  // mSounding fades out, then mActive takes over
  bool mResetOnSwitch = false;  // ResetEffect arrived while the switch was pending
};

}  // namespace mv7::dsp
