// The one list of built effects that the shared effect tests run over (EffectTables_test.cpp):
// random settings stay bounded and finite, and a value sent at one rate survives a Prepare at
// another. Adding an effect is one line in BuiltEffects().
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "dsp/effects/Arpeggiator.h"
#include "dsp/effects/Compressor.h"
#include "dsp/effects/Delay.h"
#include "dsp/effects/DigitalChorus.h"
#include "dsp/effects/Distortion.h"
#include "dsp/effects/EQ3Band.h"
#include "dsp/effects/EffectBase.h"
#include "dsp/effects/Flanger.h"
#include "dsp/effects/Phaser.h"
#include "dsp/effects/PitchChorus.h"
#include "dsp/effects/Reverb.h"
#include "dsp/effects/StudioChorus.h"
#include "dsp/effects/SynthChorus.h"

namespace mv7::test {

struct EffectCase {
  dsp::EffectType type;
  const char* name;  // test-name suffix: letters and digits only
  std::unique_ptr<dsp::EffectBase> (*make)();
  // A setting where the effect is clearly audible (wet, feedback, short times), so that a
  // parameter that goes stale changes the output.
  std::array<double, dsp::kEffectParamCount> audible;
};

template <typename T>
std::unique_ptr<dsp::EffectBase> MakeEffect() {
  return std::make_unique<T>();  // on the heap: some effects are megabytes
}

inline const std::vector<EffectCase>& BuiltEffects() {
  using dsp::EffectType;
  static const std::vector<EffectCase> cases{
      // Free 4.6 ms (sync 1/64 when Mode flips), feedback 0.57, tone ~4 kHz, width 1.4, mix 0.5.
      {EffectType::Delay, "Delay", &MakeEffect<dsp::Delay>, {1.0, 0.0, 0.2, 0.0, 0.6, 0.6, 0.7, 0.5}},
      {EffectType::EQ3Band, "EQ3Band", &MakeEffect<dsp::EQ3Band>, {0.2, 0.5, 0.9, 0.4, 0.1, 0.6, 0.0, 0.0}},
      // Threshold -30 dB, ratio ~6, attack 1 ms, release 70 ms, Opto, 6 dB knee.
      {EffectType::Compressor,
       "Compressor",
       &MakeEffect<dsp::Compressor>,
       {0.5, 0.5, 0.3, 0.5, 0.8, 0.34, 0.25, 0.0}},
      {EffectType::Distortion,
       "Distortion",
       &MakeEffect<dsp::Distortion>,
       {0.5, 0.5, 0.4, 0.7, 0.0, 0.0, 0.0, 0.0}},
      // Model 1, mode I+II, width 1.6, fully wet.
      {EffectType::SynthChorus,
       "SynthChorus",
       &MakeEffect<dsp::SynthChorus>,
       {1.0, 1.0, 0.8, 1.0, 0.0, 0.0, 0.0, 0.0}},
      // Mode "2", width 1.4.
      {EffectType::StudioChorus,
       "StudioChorus",
       &MakeEffect<dsp::StudioChorus>,
       {0.34, 0.7, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
      // 0.9 Hz, 7.5 ms depth, feedback 0.56, mix 0.7, four voices, detune 0.6.
      {EffectType::DigitalChorus,
       "DigitalChorus",
       &MakeEffect<dsp::DigitalChorus>,
       {0.6, 0.5, 0.7, 0.8, 0.7, 1.0, 0.6, 0.0}},
      // +30 / -30 cents, 10 / 25 ms, 1 ms sweep at 0.55 Hz, feedback 0.42, mix 0.7.
      {EffectType::PitchChorus,
       "PitchChorus",
       &MakeEffect<dsp::PitchChorus>,
       {0.8, 0.2, 0.02, 0.05, 0.5, 0.5, 0.6, 0.7}},
      // 1.2 Hz, depth 0.8, feedback 0.68, 8 stages, 283 Hz centre, stereo, fully wet, sharp 1.4.
      {EffectType::Phaser, "Phaser", &MakeEffect<dsp::Phaser>, {0.6, 0.8, 0.7, 0.67, 0.5, 1.0, 1.0, 0.5}},
      // 1 Hz, depth 1 octave, feedback 0.78, manual 1.8 ms, stereo, fully wet, through-zero.
      {EffectType::Flanger, "Flanger", &MakeEffect<dsp::Flanger>, {0.6, 0.5, 0.8, 0.4, 1.0, 1.0, 0.0, 1.0}},
      // Hall, 20 ms pre-delay, 2.5 s, light damping, tone ~5 kHz, width 1.4, mostly wet.
      {EffectType::Reverb, "Reverb", &MakeEffect<dsp::Reverb>, {0.0, 0.1, 0.6, 0.3, 0.8, 0.6, 0.7, 0.6}},
      // Works on notes only: audio passes unchanged whatever the settings.
      {EffectType::Arpeggiator,
       "Arpeggiator",
       &MakeEffect<dsp::Arpeggiator>,
       {0.4, 0.3, 0.5, 0.5, 0.2, 0.0, 0.0, 0.0}},
  };
  return cases;
}

}  // namespace mv7::test
