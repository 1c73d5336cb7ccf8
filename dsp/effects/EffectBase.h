// The effect interface of the rack, the reverb-algorithm interface and the slot type byte.
//
// Every effect is a small class that runs at the host rate, in double precision, one stereo pair
// at a time, in place. A slot holds only the instance it plays, made off the real-time audio
// thread when its type is chosen (EffectSlot.h, EffectHandOver.h); an effect takes its memory
// at construction or in Prepare.
//
// Each effect receives its eight slot values normalised to 0..1, clamps them and maps them itself.
// It keeps the last normalised value of every parameter it was sent, and Prepare derives every
// rate-dependent quantity again from those values: a processing reset prepares the effects at a
// new rate without sending the slot values again, and nothing may stay tuned to the old rate.
// Tests: tests/dsp/effects (the shared tables in EffectCases.h cover every built effect).
#pragma once

#include <cstdint>

namespace mv7::dsp {

// The slot type byte. The slot-type parameter also offers 13..15 ("(reserved)"), which the
// parameter code stores as Off.
enum class EffectType : std::uint8_t {
  Off = 0,
  SynthChorus = 1,
  StudioChorus = 2,
  DigitalChorus = 3,
  Delay = 4,
  Phaser = 5,
  Flanger = 6,
  EQ3Band = 7,
  Compressor = 8,
  Distortion = 9,
  Reverb = 10,
  PitchChorus = 11,
  Arpeggiator = 12,
};

inline constexpr int kEffectTypeCount = 13;  // Off and the twelve effects
inline constexpr int kEffectParamCount = 8;  // values per slot, after the type

// One effect of the rack. All calls come from the audio thread while audio runs, or from the
// owner while no block runs; nothing here locks or allocates after Prepare.
class EffectBase {
 public:
  virtual ~EffectBase() = default;
  // Sizes the state for the rate (<= 0 means 48000, SanitizeSampleRate) and derives every
  // rate-dependent value again from the kept parameter values.
  virtual void Prepare(double sampleRate) {}
  // Clears delay lines, filter states and envelopes; keeps parameters.
  virtual void Reset() {}
  // index 0..7, value normalised; the effect clamps it to [0, 1] and ignores indexes it does not use.
  virtual void SetParameter(int index, double value) = 0;
  virtual void SetTempo(double bpm) {}
  // One stereo sample in place.
  virtual void Process(double& left, double& right) {}
};

// One reverb algorithm owned by the Reverb effect: mono in, stereo out.
class ReverbCore {
 public:
  virtual ~ReverbCore() = default;
  virtual void Prepare(double sampleRate) = 0;
  virtual void Reset() = 0;
  virtual void SetDecay(double seconds) = 0;
  virtual void SetDamping(double amount) = 0;    // 0..1
  virtual void SetDiffusion(double amount) = 0;  // 0..1
  virtual void Process(double input, double& outLeft, double& outRight) = 0;
};

}  // namespace mv7::dsp
