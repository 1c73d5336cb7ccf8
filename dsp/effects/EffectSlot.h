// One slot of the effect rack: a type byte, the active effect, and one ready instance of every
// effect, so that changing the type only moves a pointer and never allocates.
//
// A type change does not cut from one effect to the next: the effect that sounds fades its wet
// contribution out to the dry signal, the slot switches while only dry signal passes, and the new
// effect fades in (5 ms each way). A reset asked for the new effect during the fade waits for the
// switch, so it never cuts into the effect still sounding.
// Tests: tests/dsp/effects/Rack_test.cpp.
#pragma once

#include "dsp/effects/EffectBase.h"
#include "dsp/effects/PassThroughEffect.h"
// Built effects: add the header of a new effect here.
#include "dsp/effects/Arpeggiator.h"
#include "dsp/effects/Compressor.h"
#include "dsp/effects/Delay.h"
#include "dsp/effects/DigitalChorus.h"
#include "dsp/effects/Distortion.h"
#include "dsp/effects/EQ3Band.h"
#include "dsp/effects/Flanger.h"
#include "dsp/effects/Phaser.h"
#include "dsp/effects/PitchChorus.h"
#include "dsp/effects/Reverb.h"
#include "dsp/effects/StudioChorus.h"
#include "dsp/effects/SynthChorus.h"

namespace mv7::dsp {

// The class that serves each effect type. A type whose effect is not built yet is served by
// PassThroughEffect and leaves audio unchanged; adding an effect is changing its line here
// (and including its header above). Nothing else in the rack names effect classes.
namespace slot_classes {
using DigitalChorusClass = DigitalChorus;
using SynthChorusClass = SynthChorus;
using StudioChorusClass = StudioChorus;
using DelayClass = Delay;
using PhaserClass = Phaser;
using FlangerClass = Flanger;
using EQ3BandClass = EQ3Band;
using CompressorClass = Compressor;
using DistortionClass = Distortion;
using ReverbClass = Reverb;
using PitchChorusClass = PitchChorus;
using ArpeggiatorClass = Arpeggiator;
}  // namespace slot_classes

class EffectSlot {
 public:
  static constexpr double kTypeFadeSeconds = 0.005;  // each way: out, then in

  // The slot's instance of a type 1..12; anything else gives null.
  EffectBase* EffectForType(EffectType type) noexcept;

  // Reset on the active effect (after the switch, when a type change is still fading).
  void ResetEffect() noexcept;

  EffectType Type() const noexcept { return mType; }
  // The slot's arpeggiator when its type is Arpeggiator, else null (bypass is the rack's business).
  Arpeggiator* ActiveArpeggiator() noexcept {
    return mType == EffectType::Arpeggiator ? &mArpeggiator : nullptr;
  }
  EffectBase* Active() const noexcept { return mActive; }
  // True while a type change is still fading out the old effect or fading in the new one.
  bool TypeFadeRunning() const noexcept {
    return mSwitchPending || (mSounding != nullptr && mFadePosition < mFadeLength);
  }

  // Operations the rack forwards; see EffectRack.
  void SetType(EffectType type) noexcept;
  void PrepareAll(double sampleRate);
  void ResetAll() noexcept;
  // Ends any type fade at once: the active effect sounds at full level. For resets and bypass,
  // which are breaks in the sound anyway.
  void SettleTypeFade() noexcept;
  void Process(double& left, double& right) noexcept;

 private:
  template <typename F>
  void ForEachInstance(F&& f);

  EffectType mType = EffectType::Off;
  EffectBase* mActive = nullptr;
  slot_classes::DigitalChorusClass mDigitalChorus;
  slot_classes::SynthChorusClass mSynthChorus;
  slot_classes::StudioChorusClass mStudioChorus;
  slot_classes::DelayClass mDelay;
  slot_classes::PhaserClass mPhaser;
  slot_classes::FlangerClass mFlanger;
  slot_classes::EQ3BandClass mEq3Band;
  slot_classes::CompressorClass mCompressor;
  slot_classes::DistortionClass mDistortion;
  slot_classes::ReverbClass mReverb;
  slot_classes::PitchChorusClass mPitchChorus;
  slot_classes::ArpeggiatorClass mArpeggiator;

  // Type-change fade: mSounding is the effect Process runs; its wet share is
  // mFadePosition / mFadeLength (counted in whole samples, so a fade ends exactly on time).
  EffectBase* mSounding = nullptr;
  int mFadePosition = 0;
  int mFadeLength = 240;        // kTypeFadeSeconds at 48 kHz until PrepareAll
  bool mSwitchPending = false;  // mSounding fades out, then mActive takes over
  bool mResetOnSwitch = false;  // ResetEffect arrived while the switch was pending
};

}  // namespace mv7::dsp
