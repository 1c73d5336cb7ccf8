// One note of a tone part: two oscillators with cross-modulation and hard sync, a soft-saturating
// mixer, the high-pass and ladder filters, four envelopes (ENV-1 for pitch and for the filter,
// ENV-2 for the amplifier and for the filter), the LFO-1 delay ramp, glide and a slow three-sine
// pitch drift.
//
// Much of the character sits in fixed curves (VoiceCurves.h) that reshape raw envelope and knob
// values; the filter envelope and the amplifier add their own shaping state on top, so that a
// retriggered voice carries on from where it was instead of restarting from zero. Every curve and
// every 2^x sits behind a cache of its input: a held note with static parameters costs mostly the
// oscillators, the ladder passes and the smoothers.
//
// A sample is rendered in stages (modulation, oscillators, mix, cutoff, ladder, amplifier) so the
// part can run each stage over all its voices in turn, the saturators and the ladders several
// voices wide on the vector lanes (VoiceBatch.h, LadderFilter::TickGroup). RenderWithNoise is the
// plain whole-sample route through the same stages.
//
// The part (ToneEngine) owns 32 voices and writes their parameter fields through the setters below;
// the parameter dispatch writes the envelopes directly (Env). Audio thread only; setters are plain
// stores (those that move the base pitch recompute it). Nothing allocates or locks.
// Tests: tests/dsp/voice/Voice_test.cpp.
#pragma once

#include <cstdint>

#include "dsp/voice/Biquad.h"
#include "dsp/voice/DelayRamp.h"
#include "dsp/voice/Envelope.h"
#include "dsp/voice/FastTanh.h"
#include "dsp/voice/HighPass.h"
#include "dsp/voice/Ladder.h"
#include "dsp/voice/Oscillator.h"
#include "dsp/voice/SmoothedValue.h"

namespace mv7::dsp {

enum class VcoModMode : int { Nrm = 0, Off = 1, Inv = 2 };    // modulation sign +1, 0, -1
enum class BendMode : int { Wide = 0, Norm = 1, Off = 2 };    // 2x, 1x, 0x the bend range
enum class PwmSource : int { Env1 = 0, Lfo1 = 1, Kbd = 2 };
enum class VcoSyncMode : int { Off = 0, OneToTwo = 1, TwoToOne = 2 };
enum class KeyFollowSel : int { Vco1 = 0, Off = 1, Vco2 = 2 };  // which VCO the key-follow knob scales
enum class Lfo2Mode : int { Vco = 0, Vcf = 1 };                // aftertouch: vibrato, or filter opening

// The four envelopes of a voice, in this order.
enum class VoiceEnvelope : int { Env1Pitch = 0, Env1Vcf = 1, Env2Vca = 2, Env2Vcf = 3 };

class Voice {
 public:
  static constexpr int kNumEnvelopes = 4;
  static constexpr double kSaturationNorm = 1.3130352854993315;  // 1 / tanh(1)

  Voice() noexcept;

  // Rate <= 0 means 48 kHz. Prepares every block, configures the filter and amplifier envelope
  // copies, derives the smoother coefficients and the HI shelf, then recomputes glide and pitch.
  void Prepare(double rate) noexcept;
  // Silences the voice: running states cleared, smoothers at their targets, inactive.
  void Reset() noexcept;

  void NoteOn(int note, double velocity, bool legato) noexcept;
  void NoteOff() noexcept;

  // The tremolo's exp() memo: the part shares one across its voices, whose inputs are equal
  // whenever their LFO amounts are (the usual case), so it is evaluated once per sample.
  struct TremoloCache {
    double input = 1e300;
    double gain = 1.0;
  };

  // One (oversampled) sample with the part's shared noise sample and LFO values.
  double RenderWithNoise(double noise, double lfo1, double lfo2) noexcept {
    if (!mActive) {
      ClearVco2Outputs();
      return 0.0;
    }
    StageModulate(lfo1, lfo2);
    StagePitch();
    double out1, out2;
    StageOscillators(noise, out1, out2);
    const double h = StageMix(FastTanh(out1), FastTanh(out2));
    StageCutoff();
    StageLadderSet();
    return RenderBack(mVcf.Tick(h), lfo1, mTremolo);
  }

  // The stages of an active voice's sample, in order, for the part's batched render, which runs
  // each stage over all its voices before the next (independent voices overlap in the processor)
  // and the saturators and ladders several voices wide:
  //   StageModulate: envelopes, delayed LFO, glide, drift, pitch offsets and pulse width;
  //   StagePitch: cross-modulation and both frequencies;
  //   StageOscillators: both oscillators and hard sync (raw outputs, before saturation);
  //   StageMix: given FastTanh of both outputs: trims, HI shelf, mix, high-pass -> the ladder input;
  //   StageCutoff: filter envelope shaping, smoothers, the envelope-modulated cutoff;
  //   StageLadderSet: the octave offsets and floors, cutoff and resonance into the ladder (Set);
  //   (the ladder's Tick)
  //   RenderBack: the amplifier, given the ladder's output; the voice may become inactive here.
  void StageModulate(double lfo1, double lfo2) noexcept;
  void StagePitch() noexcept;
  void StageOscillators(double noise, double& out1, double& out2) noexcept;
  double StageMix(double tanh1, double tanh2) noexcept;
  void StageCutoff() noexcept;
  void StageLadderSet() noexcept;
  double RenderBack(double filtered, double lfo1, TremoloCache& cache) noexcept;
  // What an inactive voice does in place of a sample.
  void ClearVco2Outputs() noexcept {
    mVco2Last = 0.0;
    mVco2Previous = 0.0;
  }

  // --- Pitch (* recompute the base pitch) ---
  void SetMasterTune(double cents) noexcept;     // * +-100
  void SetOctaveShift(int octaves) noexcept;     // * -2..+2
  void SetVco1Range(int octaves) noexcept;       // * -2..+2
  void SetVco2Range(int range) noexcept;         // * 0 LOW, 1..5 = 32'..2', 6 HI
  void SetVcoKeyFollow(double amount) noexcept;  // * 0..1
  void SetVcoKeyFollowSel(KeyFollowSel sel) noexcept;  // *
  void SetUnisonDetune(double cents) noexcept;   // * +-100
  void SetPhasePreset(bool on, double phase, double cents) noexcept;  // *
  void SetVco2FineTune(double cents) noexcept;   // * +-50
  void SetVcoMix(double x) noexcept;             // 0..1
  void SetPortamentoTime(double ms) noexcept;
  void SetBasePulseWidth(double duty) noexcept;  // 0..0.5
  void SetVcaLfoAmount(double amount) noexcept;  // 0..1
  void SetVcfKeyFollow(double amount) noexcept;  // 0..1
  void SetAftertouch(double x) noexcept;         // 0..1
  void SetAftertouchSensitivity(double x) noexcept;  // 0..1
  void SetDriftDepth(double cents) noexcept;     // >= 0
  // The drift's three phases from the voice's index, so no two voices drift alike.
  void SeedDrift(int index) noexcept;

  // --- Written by the part: stores (bend, modulation modes, aftertouch and waveforms also refresh
  // the values derived from them, so the sample loop only reads) ---
  void SetBendRange(double semitones) noexcept;
  void SetPitchBend(double bend) noexcept;
  void SetVco1BendMode(BendMode m) noexcept;
  void SetVco2BendMode(BendMode m) noexcept;
  void SetVco1ModMode(VcoModMode m) noexcept;
  void SetVco2ModMode(VcoModMode m) noexcept;
  void SetVcoModLfoAmount(double semitones) noexcept { mVcoModLfoAmount = semitones; }
  void SetVcoModEnv1Amount(double semitones) noexcept { mVcoModEnv1Amount = semitones; }
  void SetPwmAmount(double x) noexcept { mPwmAmount = x; }
  void SetPwmSource(PwmSource s) noexcept { mPwmSource = s; }
  void SetPwmPolarity(bool inverted) noexcept { mPwmInverted = inverted; }
  void SetXModManual(double x) noexcept { mXModManual = x; }
  void SetXModEnv1Amount(double x) noexcept { mXModEnv1Amount = x; }
  void SetXModPolarity(bool inverted) noexcept { mXModInverted = inverted; }
  void SetVcoSync(VcoSyncMode m) noexcept { mVcoSync = m; }
  void SetVco1Wave(Waveform w) noexcept;
  void SetVco2Wave(Waveform w) noexcept;
  void SetHpfCutoff(double hz) noexcept { mHpf.SetCutoff(hz); }
  void SetLfo1Delay(double ms) noexcept { mRamp.SetDelay(ms); }
  void SetLfo2Mode(Lfo2Mode m) noexcept { mLfo2Mode = m; }
  void SetDynamicsSensitivity(double x) noexcept;  // all four envelopes
  void SetVcfCutoff(double hz) noexcept { mCutoff.target = hz; }
  void SetVcfResonance(double r) noexcept { mResonance.target = r; }
  void SetVcfEnvAmount(double knobPercent) noexcept { mVcfEnvAmount = knobPercent; }
  void SetVcfEnvSelect(int select) noexcept { mVcfEnvSelect = select != 0 ? 1 : 0; }
  void SetVcfEnvPolarity(bool inverted) noexcept { mVcfEnvInverted = inverted; }
  void SetVcfLfoAmount(double octaves) noexcept { mVcfLfoAmount = octaves; }
  void SetVcaLevel(double level) noexcept { mVcaLevel.target = level; }
  // Both oscillators' phases (the part staggers its voices at reset).
  void SetOscillatorPhases(double phase) noexcept {
    mVco1.SetPhase(phase);
    mVco2.SetPhase(phase);
  }

  // The envelopes, for the parameter dispatch (times, sustain, key follow, dynamics, EG reset).
  Envelope& Env(VoiceEnvelope which) noexcept { return mEnv[static_cast<int>(which)]; }
  const Envelope& Env(VoiceEnvelope which) const noexcept { return mEnv[static_cast<int>(which)]; }

  // --- Read-outs ---
  bool IsActive() const noexcept { return mActive; }
  int Note() const noexcept { return mNote; }
  double Velocity() const noexcept { return mVelocity; }
  double SampleRate() const noexcept { return mSampleRate; }
  double Vco1BaseHz() const noexcept { return mVco1BaseHz; }
  double Vco2BaseHz() const noexcept { return mVco2BaseHz; }
  double Vco2FinePosition() const noexcept { return mVco2FinePosition; }
  double Vco1Gain() const noexcept { return mVco1Gain; }
  double Vco2Gain() const noexcept { return mVco2Gain; }
  double GlideCoefficient() const noexcept { return mGlideCoefficient; }
  double GlideCurrent() const noexcept { return mGlideCurrent; }
  double UnisonDetune() const noexcept { return mUnisonDetune; }
  double DriftDepth() const noexcept { return mDriftDepth; }
  double Vco1Drift() const noexcept { return mVco1Drift; }  // octaves
  double Vco2Drift() const noexcept { return mVco2Drift; }
  double VcaLfoLog() const noexcept { return mVcaLfoLog; }
  double VcaOutput() const noexcept { return mVcaOut; }  // the smoothed amplifier gain
  double LastShapedVca() const noexcept { return mVcaLastShaped; }
  double LastVcfEnvelope() const noexcept { return mVcfPrevShaped; }
  double BasePulseWidth() const noexcept { return mBasePulseWidth; }
  const Oscillator& Vco1() const noexcept { return mVco1; }
  const Oscillator& Vco2() const noexcept { return mVco2; }
  const LadderFilter& Vcf() const noexcept { return mVcf; }
  LadderFilter& Vcf() noexcept { return mVcf; }
  const OnePoleHighPass& Hpf() const noexcept { return mHpf; }

 private:
  // Stage of an envelope as the filter shaping sees it.
  enum : int { kStageOther = 0, kStageAttack = 1, kStageDecay = 2, kStageRelease = 3 };
  static int StageOf(const Envelope& e) noexcept {
    return e.IsAttack() ? kStageAttack : e.IsDecay() ? kStageDecay : e.IsRelease() ? kStageRelease : kStageOther;
  }
  static constexpr double kNoInput = 1e300;  // a cache input no real input equals

  void UpdatePitch() noexcept;
  void UpdateGlideCoefficient() noexcept;
  void ClearShaping() noexcept;
  double KeyFollowTarget(double glideOctaves) const noexcept;
  double VcfEnvelope(double e, int stage) noexcept;
  double VcaShape(double e2a) noexcept;
  void StepDrift() noexcept;
  void UpdateBendOffsets() noexcept;
  void UpdateNoteOffsets() noexcept;

  // Sound parts.
  Oscillator mVco1, mVco2;
  OnePoleHighPass mHpf;
  LadderFilter mVcf;
  Envelope mEnv[kNumEnvelopes];
  DelayRamp mRamp;

  // Note.
  int mNote = 60;
  double mVelocity = 0.0;
  bool mActive = false;
  Waveform mVco1WaveCopy = Waveform::Sawtooth;
  Waveform mVco2WaveCopy = Waveform::Sawtooth;

  // Pitch parameters.
  double mMasterTune = 0.0;
  int mVco1Range = 0;
  int mVco2Range = 3;
  double mVcoKeyFollow = 1.0;
  KeyFollowSel mKeyFollowSel = KeyFollowSel::Off;
  double mVco2Fine = 0.0;
  double mVco2FinePosition = 0.5;
  double mMixPosition = 0.5;
  double mVco1Gain = 0.7071, mVco2Gain = 0.7071;

  // Modulation parameters.
  double mVcoModLfoAmount = 0.0, mVcoModEnv1Amount = 0.0;
  VcoModMode mVco1ModMode = VcoModMode::Nrm, mVco2ModMode = VcoModMode::Nrm;
  double mBasePulseWidth = 0.5;
  double mPwmAmount = 0.0;
  PwmSource mPwmSource = PwmSource::Lfo1;
  bool mPwmInverted = false;
  double mXModManual = 0.0, mXModEnv1Amount = 0.0;
  bool mXModInverted = false;
  double mVco2Last = 0.0, mVco2Previous = 0.0;
  VcoSyncMode mVcoSync = VcoSyncMode::Off;

  // Filter parameters.
  SmoothedValue mCutoff{1000.0, 1000.0, 1.0};
  SmoothedValue mResonance{0.0, 0.0, 1.0};
  double mVcfEnvAmount = 0.0;
  int mVcfEnvSelect = 0;
  bool mVcfEnvInverted = false;
  double mVcfLfoAmount = 0.0;
  double mVcfKeyFollow = 0.0;
  SmoothedValue mKeyFollowOffset{0.0, 0.0, 1.0};

  // Amplifier parameters.
  SmoothedValue mVcaLevel{0.0, 0.0, 1.0};
  double mVcaLfoAmount = 0.0, mVcaLfoLog = 0.0;
  double mVcaOut = 0.0, mVcaOutCoefficient = 1.0;

  // VCO-2 HI shelf.
  BiquadSection mHiShelf;

  // Performance.
  Lfo2Mode mLfo2Mode = Lfo2Mode::Vco;
  double mAftertouchSensitivity = 0.0, mAftertouch = 0.0;
  double mPitchBend = 0.0, mBendRange = 2.0;
  BendMode mVco1BendMode = BendMode::Norm, mVco2BendMode = BendMode::Norm;
  int mOctaveShift = 0;

  // Per-voice tuning set by the part.
  double mUnisonDetune = 0.0, mDriftDepth = 0.0;
  double mDriftPhase[3] = {0.0, 0.0, 0.0};
  bool mPhasePresetOn = false;
  double mPhasePreset = 0.0, mPhasePresetCents = 0.0;

  // Glide (in notes).
  double mGlideMs = 0.0, mGlideCoefficient = 1.0;
  double mGlideCurrent = 60.0, mGlideTarget = 60.0;
  bool mGlideArmed = false;

  double mSampleRate = 48000.0;
  double mVco1BaseHz = 440.0, mVco2BaseHz = 440.0;

  // Where each curve's input was found last time (VoiceCurves' hinted lookups).
  enum : int { kHintEnv1, kHintXmod, kHintVcfEnv, kHintVcfAttack, kHintVcaAttack, kHintVcaDecay, kHintVcaRelease,
               kNumHints };
  int mHint[kNumHints] = {1, 1, 1, 1, 1, 1, 1};

  // Caches (input, result).
  double mEnv1In = kNoInput, mEnv1Out = 0.0;
  double mXmodIn = kNoInput, mXmodOut = 0.0;
  double mPitch1In = kNoInput, mPitch1Out = 1.0;
  double mPitch2In = kNoInput, mPitch2Out = 1.0;
  double mVcfEnvIn = kNoInput, mVcfEnvOut = 0.0;
  int mVcfEnvStageIn = -1;
  double mCutoffPctIn = -1.0, mCutoffPctOut = 0.0;
  double mEnvCutoffIn = kNoInput, mEnvCutoffOut = 0.0;
  double mAtIn = kNoInput, mAtOut = 0.0;
  double mOctIn = kNoInput, mOctOut = 1.0;

  // VCF envelope shaping.
  double mVcfPrevShaped = 0.0;
  int mVcfPrevStage = kStageOther;
  double mReleaseScale = 1.0;
  double mDecayOffset = 0.0, mDecayOffsetCoefficient = 0.0;
  bool mAttackHold = false;
  double mHoldValue = 0.0;
  bool mVcfRetrigger = false;

  // VCA shaping.
  double mVcaLastShaped = 0.0, mVcaReleaseStartOutput = 0.0, mVcaReleaseReference = 0.0;
  bool mVcaReleaseEntered = false;
  bool mRestartFromLevel = false;
  double mAttackStart = 0.0, mAttackStartOutput = 0.0;
  bool mVcaRetrigger = false;

  // Drift.
  int mDriftCountdown = 1;
  double mVco1Drift = 0.0, mVco2Drift = 0.0;

  // Derived from the parameters when they are set (so the sample loop only reads them).
  double mModSign1 = 1.0, mModSign2 = 1.0;  // from the modulation modes
  double mBendOctaves1 = 0.0, mBendOctaves2 = 0.0;  // pitch bend in octaves per VCO
  double mVibratoScale = 0.0;  // aftertouch x sensitivity x 2 semitones per unit of LFO-2
  double mTrim1 = 0.933, mTrim2 = 0.894;  // saturator trims of the two waveforms
  double mKeyOctaves = 0.0;    // (note + 12 x octave shift - 60) / 12
  double mKbdPwm = 0.0;        // the keyboard as PWM source
  double mLastPulseWidth = -1.0, mLastHz1 = -1.0, mLastHz2 = -1.0;  // skip unchanged oscillator writes
  TremoloCache mTremolo;       // this voice's own memo, for RenderWithNoise

  // Carried between the stages of one sample.
  double mStageE1f = 0.0, mStageE2a = 0.0, mStageE2f = 0.0;
  double mStageGlide = 0.0;    // glide offset in octaves
  double mStageLfo1 = 0.0;     // the delayed LFO-1
  double mStageE1 = 0.0;       // shaped ENV-1
  double mStageOffset1 = 0.0, mStageOffset2 = 0.0;  // pitch offsets in octaves
  double mStageCutoff = 0.0, mStageOctaves = 0.0, mStageResonance = 0.0, mStageFloor = 0.0;
};

}  // namespace mv7::dsp
