/*
 * Construct maps a slot type to a fresh instance of its class, and EffectParamMapOf maps the same
 * types to each class's static value map. Both return null for Off and for any type outside the
 * twelve effects. MakeEffect builds on Construct in a fixed order: it sends the slot values, sets
 * the tempo, prepares at the rate and resets, so the instance it returns is ready to process at
 * once. It allocates, so it runs on whichever thread calls it, never the audio thread.
 */
#include "dsp/effects/EffectFactory.h"

#include <cmath>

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

namespace {

// The default case covers Off and any byte from 13 upward, including the reserved 13..15.
std::unique_ptr<EffectBase> Construct(EffectType type) {
  switch (type) {
    case EffectType::SynthChorus:
      return std::make_unique<SynthChorus>();
    case EffectType::StudioChorus:
      return std::make_unique<StudioChorus>();
    case EffectType::DigitalChorus:
      return std::make_unique<DigitalChorus>();
    case EffectType::Delay:
      return std::make_unique<Delay>();
    case EffectType::Phaser:
      return std::make_unique<Phaser>();
    case EffectType::Flanger:
      return std::make_unique<Flanger>();
    case EffectType::EQ3Band:
      return std::make_unique<EQ3Band>();
    case EffectType::Compressor:
      return std::make_unique<Compressor>();
    case EffectType::Distortion:
      return std::make_unique<Distortion>();
    case EffectType::Reverb:
      return std::make_unique<Reverb>();
    case EffectType::PitchChorus:
      return std::make_unique<PitchChorus>();
    case EffectType::Arpeggiator:
      return std::make_unique<Arpeggiator>();
    default:
      return nullptr;
  }
}

}  // namespace

// The result points at static storage that lives as long as the program, so callers may keep it;
// nothing is made here.
const EffectParamMap* EffectParamMapOf(EffectType type) noexcept {
  switch (type) {
    case EffectType::SynthChorus:
      return &SynthChorus::kParamMap;
    case EffectType::StudioChorus:
      return &StudioChorus::kParamMap;
    case EffectType::DigitalChorus:
      return &DigitalChorus::kParamMap;
    case EffectType::Delay:
      return &Delay::kParamMap;
    case EffectType::Phaser:
      return &Phaser::kParamMap;
    case EffectType::Flanger:
      return &Flanger::kParamMap;
    case EffectType::EQ3Band:
      return &EQ3Band::kParamMap;
    case EffectType::Compressor:
      return &Compressor::kParamMap;
    case EffectType::Distortion:
      return &Distortion::kParamMap;
    case EffectType::Reverb:
      return &Reverb::kParamMap;
    case EffectType::PitchChorus:
      return &PitchChorus::kParamMap;
    case EffectType::Arpeggiator:
      return &Arpeggiator::kParamMap;
    default:
      return nullptr;
  }
}

std::unique_ptr<EffectBase> MakeEffect(EffectType type, double sampleRate, double tempo,
                                       std::span<const double, kEffectParamCount> values) {
  std::unique_ptr<EffectBase> effect = Construct(type);
  // Off and the reserved types end here, before any value or tempo is sent.
  if (effect == nullptr) return nullptr;
  // Values before Prepare: Prepare derives everything from the kept values, and the reverb then
  // makes only the core of the mode it will play.
  for (int i = 0; i < kEffectParamCount; ++i) {
    // Any value other than NaN is sent as it is, even outside 0..1, because each effect clamps
    // what it receives.
    const double v = values[static_cast<std::size_t>(i)];
    if (!std::isnan(v)) effect->SetParameter(i, v);
  }
  // Like the slot values, the tempo is in place before Prepare runs.
  effect->SetTempo(tempo);
  effect->Prepare(sampleRate);
  // Some effects already reset inside Prepare, but calling Reset here makes every effect start
  // cleared, including one whose Prepare is the empty default.
  effect->Reset();
  return effect;
}

}  // namespace mv7::dsp
