// One note of a tone part: two oscillators with cross-modulation and hard sync, a soft-saturating
// mixer, the high-pass and ladder filters, four envelopes (ENV-1 for pitch and for the filter,
// ENV-2 for the amplifier and for the filter), the LFO-1 delay ramp, glide and a slow three-sine
// pitch drift.
//
// Much of the character sits in fixed curves (VoiceCurves.h) that reshape raw envelope and knob
// values; the filter envelope and the amplifier add their own shaping state on top, so that a
// retriggered voice carries on from where it was instead of restarting from zero.
//
// A sample is one kernel (VoiceLanes.h) written once over a lane type: RenderWithNoise runs it on
// one lane, the part (RenderBanks) on a bank of voices at a time: eight with AVX-512, four with
// AVX2, two with SSE2, one on the scalar path. Every operation of the kernel gives the same bits on every
// lane width, so a voice sounds the same however it is grouped. For that the state a sample touches sits in
// records of doubles laid out in blocks of four (VoiceHot here, EnvelopeHot, OscillatorHot, DelayRampHot,
// LadderHot, HighPassHot). A part places its voices' records, the filters' included, in its banks when it
// builds them (VoiceBank, WideVoiceBank, LaneRecord.h) and they live there from then on: a voice of a part is
// a view of its lane (its settings, its allocation state, its read-outs), and keeps no copy of them. A voice
// on its own keeps its records in records of its own (LaneRecord.h). The rest of the voice (note, ranges,
// tuning) only changes in the setters.
//
// The part (ToneEngine) owns 32 voices and writes their parameter fields through the setters below;
// the parameter dispatch writes the envelopes directly (Env). Audio thread only; setters are plain
// stores (those that move the base pitch recompute it). Nothing allocates or locks.
// Tests: tests/dsp/voice/Voice_test.cpp, tests/dsp/voice/EngineRender_test.cpp.
#pragma once

#include <cstdint>

#include "dsp/voice/Biquad.h"
#include "dsp/voice/CpuFeatures.h"
#include "dsp/voice/DelayRamp.h"
#include "dsp/voice/Envelope.h"
#include "dsp/voice/HighPass.h"
#include "dsp/voice/Ladder.h"
#include "dsp/voice/Oscillator.h"

namespace mv7::dsp {

enum class VcoModMode : int { Nrm = 0, Off = 1, Inv = 2 };  // modulation sign +1, 0, -1
enum class BendMode : int { Wide = 0, Norm = 1, Off = 2 };  // 2x, 1x, 0x the bend range
enum class PwmSource : int { Env1 = 0, Lfo1 = 1, Kbd = 2 };
enum class VcoSyncMode : int { Off = 0, OneToTwo = 1, TwoToOne = 2 };
enum class KeyFollowSel : int { Vco1 = 0, Off = 1, Vco2 = 2 };  // which VCO the key-follow knob scales
enum class Lfo2Mode : int { Vco = 0, Vcf = 1 };                 // aftertouch: vibrato, or filter opening

// The four envelopes of a voice, in this order.
enum class VoiceEnvelope : int { Env1Pitch = 0, Env1Vcf = 1, Env2Vca = 2, Env2Vcf = 3 };

// The table points at both ends of the segment a curve's input was last found in (its hint): an
// input still inside it reads no table. They are the table's own values, so the result is the
// same bits either way; x1 = NaN means none is known yet.
template <class T>
struct CurveSegment {
  T x0, x1, y0, y1;
};

// The voice's own per-sample state and the parameters a sample reads, as doubles (flags 1 / 0,
// modes as whole numbers) in blocks of four. The fields a sample writes come first (the kernel
// stores those blocks back); T is double in the voice and a lane type in the kernel.
template <class T>
struct VoiceHot {
  // Written by a sample.
  T glideCurrent, vco2Last, vco2Previous, cutoffCurrent;
  T resonanceCurrent, keyFollowCurrent, keyFollowTarget, vcaLevelCurrent;
  T vcaOut, cutoffPctIn, cutoffPctOut, vcfPrevShaped;
  T vcfPrevStage, releaseScale, decayOffset, attackHold;
  T holdValue, vcfRetrigger, vcfEnvIn, vcfEnvStageIn;
  T vcfEnvOut, vcaLastShaped, vcaReleaseStartOutput, vcaReleaseReference;
  T vcaReleaseEntered, restartFromLevel, attackStart, attackStartOutput;
  T vcaRetrigger, hintEnv1, hintXmod, hintVcfEnv;  // hints: where each curve's input was found
  T hintVcfAttack, hintVcaAttack, hintVcaDecay, hintVcaRelease;
  T hintDecay1, hintDecay3, driftCountdown, unused1;  // the filter envelopes' decay curves; samples to
                                                      // the drift's next value
  CurveSegment<T> segEnv1, segXmod, segVcfEnv, segVcfAttack;  // the hints' segments
  CurveSegment<T> segVcaAttack, segVcaDecay, segVcaRelease, segDecay1, segDecay3;
  // Read by a sample.
  T glideTarget, glideCoefficient, vcoModLfoAmount, vcoModEnv1Amount;
  T modSign1, modSign2, vibratoScale, lfo2Vcf;
  T bendOctaves1, bendOctaves2, vco1Drift, vco2Drift;
  T pwmSource, pwmSign, pwmAmount, basePulseWidth;
  T kbdPwm, vcfEnvSelect, vco1BaseHz, vco2BaseHz;
  T xmodEnv1Amount, xmodManual, xmodInverted, trim1;
  T trim2, hiRange, vco1Gain, vco2Gain;
  T vcfKeyFollow, keyOctaves, vcfEnvAmount, vcfEnvInverted;
  T vcfLfoAmount, aftertouch, aftertouchSensitivity, cutoffTarget;
  T cutoffCoefficient, resonanceTarget, resonanceCoefficient, keyFollowCoefficient;
  T decayOffsetCoefficient, vcaLfoLog, vcaLevelTarget, vcaLevelCoefficient;
  T vcaOutCoefficient, sampleRate, vcoSync, unused4;  // vcoSync: VcoSyncMode
  static constexpr int kWrittenBlocks = 19;
};

// Starting values (the fields not named start at 0).
constexpr VoiceHot<double> DefaultVoiceHot() noexcept {
  VoiceHot<double> h{};
  h.glideCurrent = 60.0;
  h.cutoffCurrent = 1000.0;
  h.cutoffPctIn = -1.0;
  h.hintEnv1 = h.hintXmod = h.hintVcfEnv = h.hintVcfAttack = 1.0;
  h.hintVcaAttack = h.hintVcaDecay = h.hintVcaRelease = h.hintDecay1 = h.hintDecay3 = 1.0;
  for (CurveSegment<double>* c : {&h.segEnv1, &h.segXmod, &h.segVcfEnv, &h.segVcfAttack, &h.segVcaAttack,
                                  &h.segVcaDecay, &h.segVcaRelease, &h.segDecay1, &h.segDecay3})
    c->x1 = __builtin_nan("");
  h.releaseScale = 1.0;
  h.vcfEnvIn = 1e300;  // no input yet
  h.vcfEnvStageIn = -1.0;
  h.glideTarget = 60.0;
  h.glideCoefficient = 1.0;
  h.modSign1 = 1.0;
  h.modSign2 = 1.0;
  h.pwmSource = 1.0;
  h.pwmSign = 1.0;
  h.basePulseWidth = 0.5;
  h.vco1BaseHz = 440.0;
  h.vco2BaseHz = 440.0;
  h.trim1 = 0.933;
  h.trim2 = 0.894;
  h.vco1Gain = 0.7071;
  h.vco2Gain = 0.7071;
  h.cutoffTarget = 1000.0;
  h.cutoffCoefficient = 1.0;
  h.resonanceCoefficient = 1.0;
  h.keyFollowCoefficient = 1.0;
  h.vcaLevelCoefficient = 1.0;
  h.vcaOutCoefficient = 1.0;
  h.sampleRate = 48000.0;
  h.driftCountdown = 1.0;
  return h;
}

class Voice;

// The per-sample records of four (eight) voices, every field holding the voices' values side by
// side (LaneRecord.h): a part keeps its voices' records in banks like this one, and the voice
// kernel reads a field of the bank with one load.
template <class Lane>
struct VoiceBankOf {
  VoiceHot<Lane> voice;
  EnvelopeHot<Lane> env[4];
  OscillatorHot<Lane> vco1, vco2;
  DelayRampHot<Lane> ramp;
  HighPassHot<Lane> hpf;
  LadderHot<Lane> vcf;
};
using VoiceBank = VoiceBankOf<Lane4>;
using WideVoiceBank = VoiceBankOf<Lane8>;
static_assert(sizeof(WideVoiceBank) == 2 * sizeof(VoiceBank) &&
                  sizeof(VoiceBank) == 2 * sizeof(VoiceBankOf<Lane2>) &&
                  sizeof(VoiceBankOf<Lane2>) == 2 * sizeof(VoiceBankOf<Lane1>),
              "every width fills the same memory");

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

  // The voice's records (its own and its parts') live in lane `lane` of `bank` from now on, with the
  // values they have now. For the part building its banks, never on the way through a sample.
  template <class Bank>
  void Place(Bank* bank, int lane) noexcept {
    mHot.Place(&bank->voice, lane);
    for (int k = 0; k < kNumEnvelopes; ++k) mEnv[k].mHot.Place(&bank->env[k], lane);
    mVco1.mHot.Place(&bank->vco1, lane);
    mVco2.mHot.Place(&bank->vco2, lane);
    mRamp.mHot.Place(&bank->ramp, lane);
    mHpfHot.Place(&bank->hpf, lane);
    mVcfHot.Place(&bank->vcf, lane);
  }

  // This voice and `other`, both placed in one part's banks, trade lanes; each keeps its state.
  void TradeLanes(Voice& other) noexcept {
    mHot.TradePlaces(other.mHot);
    for (int k = 0; k < kNumEnvelopes; ++k) mEnv[k].mHot.TradePlaces(other.mEnv[k].mHot);
    mVco1.mHot.TradePlaces(other.mVco1.mHot);
    mVco2.mHot.TradePlaces(other.mVco2.mHot);
    mRamp.mHot.TradePlaces(other.mRamp.mHot);
    mHpfHot.TradePlaces(other.mHpfHot);
    mVcfHot.TradePlaces(other.mVcfHot);
  }

  // One (oversampled) sample with the part's shared noise sample and LFO values. An inactive
  // voice returns 0 and only clears its VCO-2 outputs.
  double RenderWithNoise(double noise, double lfo1, double lfo2) noexcept;
  // Voices per bank on `path`: as many as its vectors hold (eight with AVX-512, four with AVX2,
  // two with SSE2, one on the scalar path), so the kernel works on the bank where it lies.
  static constexpr int BankWidth(SimdPath path) noexcept {
#if defined(__x86_64__)
    return path == SimdPath::kAvx512 ? 8 : path == SimdPath::kAvx2 ? 4 : path == SimdPath::kSse2 ? 2 : 1;
#else
    return 1;
#endif
  }
  // RenderWithNoise for the sounding voices of `count` banks at once (their phases interleave):
  // laneVoices[p] is the voice placed in lane p (lane p % B of bank p / B, B = BankWidth(path)); bank k
  // starts at lane first[k], bit l of live[k] says its lane first[k] + l sounds, and that lane's
  // sample goes to out[first[k] + l]. Each bank runs through the kernel on `path`'s lanes, one bank to
  // a vector; lanes whose voices are silent run along, and their state is left as it was (the
  // kernel's stores select the sounding lanes). Returns the lanes (bit p) whose voices fell silent.
  static uint32_t RenderBanks(Voice* const* laneVoices, const int* first, int count, const unsigned* live,
                              double noise, double lfo1, double lfo2, double* out, SimdPath path) noexcept;
  // What an inactive voice does in place of a sample.
  void ClearVco2Outputs() noexcept {
    H().vco2Last = 0.0;
    H().vco2Previous = 0.0;
  }

  // --- Pitch (* recompute the base pitch) ---
  void SetMasterTune(double cents) noexcept;                          // * +-100
  void SetOctaveShift(int octaves) noexcept;                          // * -2..+2
  void SetVco1Range(int octaves) noexcept;                            // * -2..+2
  void SetVco2Range(int range) noexcept;                              // * 0 LOW, 1..5 = 32'..2', 6 HI
  void SetVcoKeyFollow(double amount) noexcept;                       // * 0..1
  void SetVcoKeyFollowSel(KeyFollowSel sel) noexcept;                 // *
  void SetUnisonDetune(double cents) noexcept;                        // * +-100
  void SetPhasePreset(bool on, double phase, double cents) noexcept;  // *
  void SetVco2FineTune(double cents) noexcept;                        // * +-50
  void SetVcoMix(double x) noexcept;                                  // 0..1
  void SetPortamentoTime(double ms) noexcept;
  void SetBasePulseWidth(double duty) noexcept;      // 0..0.5
  void SetVcaLfoAmount(double amount) noexcept;      // 0..1
  void SetVcfKeyFollow(double amount) noexcept;      // 0..1
  void SetAftertouch(double x) noexcept;             // 0..1
  void SetAftertouchSensitivity(double x) noexcept;  // 0..1
  void SetDriftDepth(double cents) noexcept;         // >= 0
  // The drift's three phases from the voice's index, so no two voices drift alike; the drift
  // starts over from them (its next value due at once), as a new voice's does.
  void SeedDrift(int index) noexcept;

  // --- Written by the part: stores (bend, modulation modes, aftertouch and waveforms also refresh
  // the values derived from them, so the sample loop only reads) ---
  void SetBendRange(double semitones) noexcept;
  void SetPitchBend(double bend) noexcept;
  void SetVco1BendMode(BendMode m) noexcept;
  void SetVco2BendMode(BendMode m) noexcept;
  void SetVco1ModMode(VcoModMode m) noexcept;
  void SetVco2ModMode(VcoModMode m) noexcept;
  void SetVcoModLfoAmount(double semitones) noexcept { H().vcoModLfoAmount = semitones; }
  void SetVcoModEnv1Amount(double semitones) noexcept { H().vcoModEnv1Amount = semitones; }
  void SetPwmAmount(double x) noexcept { H().pwmAmount = x; }
  void SetPwmSource(PwmSource s) noexcept { H().pwmSource = static_cast<double>(static_cast<int>(s)); }
  void SetPwmPolarity(bool inverted) noexcept { H().pwmSign = inverted ? -1.0 : 1.0; }
  void SetXModManual(double x) noexcept { H().xmodManual = x; }
  void SetXModEnv1Amount(double x) noexcept { H().xmodEnv1Amount = x; }
  void SetXModPolarity(bool inverted) noexcept { H().xmodInverted = inverted ? 1.0 : 0.0; }
  void SetVcoSync(VcoSyncMode m) noexcept {
    mVcoSync = m;
    H().vcoSync = static_cast<double>(static_cast<int>(m));
  }
  void SetVco1Wave(Waveform w) noexcept;
  void SetVco2Wave(Waveform w) noexcept;
  void SetHpfCutoff(double hz) noexcept {
    OnePoleHighPass f = Hpf();
    f.SetCutoff(hz);
    mHpfHot.Assign(f.mHot);
  }
  void SetLfo1Delay(double ms) noexcept { mRamp.SetDelay(ms); }
  void SetLfo2Mode(Lfo2Mode m) noexcept { H().lfo2Vcf = m == Lfo2Mode::Vcf ? 1.0 : 0.0; }
  void SetDynamicsSensitivity(double x) noexcept;  // all four envelopes
  void SetVcfCutoff(double hz) noexcept { H().cutoffTarget = hz; }
  void SetVcfResonance(double r) noexcept { H().resonanceTarget = r; }
  void SetVcfEnvAmount(double knobPercent) noexcept { H().vcfEnvAmount = knobPercent; }
  void SetVcfEnvSelect(int select) noexcept { H().vcfEnvSelect = select != 0 ? 1.0 : 0.0; }
  void SetVcfEnvPolarity(bool inverted) noexcept { H().vcfEnvInverted = inverted ? 1.0 : 0.0; }
  void SetVcfLfoAmount(double octaves) noexcept { H().vcfLfoAmount = octaves; }
  void SetVcaLevel(double level) noexcept { H().vcaLevelTarget = level; }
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
  double Vco1BaseHz() const noexcept { return H().vco1BaseHz; }
  double Vco2BaseHz() const noexcept { return H().vco2BaseHz; }
  double Vco2FinePosition() const noexcept { return mVco2FinePosition; }
  double Vco1Gain() const noexcept { return H().vco1Gain; }
  double Vco2Gain() const noexcept { return H().vco2Gain; }
  double GlideCoefficient() const noexcept { return H().glideCoefficient; }
  double GlideCurrent() const noexcept { return H().glideCurrent; }
  double UnisonDetune() const noexcept { return mUnisonDetune; }
  double DriftDepth() const noexcept { return mDriftDepth; }
  double Vco1Drift() const noexcept { return H().vco1Drift; }  // octaves
  double Vco2Drift() const noexcept { return H().vco2Drift; }
  double VcaLfoLog() const noexcept { return H().vcaLfoLog; }
  double VcaOutput() const noexcept { return H().vcaOut; }  // the smoothed amplifier gain
  double LastShapedVca() const noexcept { return H().vcaLastShaped; }
  double LastVcfEnvelope() const noexcept { return H().vcfPrevShaped; }
  double BasePulseWidth() const noexcept { return H().basePulseWidth; }
  const VoiceOscillator& Vco1() const noexcept { return mVco1; }
  const VoiceOscillator& Vco2() const noexcept { return mVco2; }
  // The filters as they stand (built from the voice's records; changing the copy changes nothing).
  LadderFilter Vcf() const noexcept {
    return LadderFilter(mVcfHot.Value(), mVcfPasses, mVcfPassesUsed, mVcfPath);
  }
  OnePoleHighPass Hpf() const noexcept { return OnePoleHighPass(mHpfHot.Value(), mHpfRate); }

 private:
  // The voice kernel (VoiceLanes.h): a sample of several voices, one per lane, in five phases.
  static constexpr int kMaxVoicesPerGroupCall = 32;
  template <class D>
  struct Group;
  template <class D>
  static void ModulateLanes(Voice* const* v, Group<D>& g, double lfo1, double lfo2) noexcept;
  template <class D>
  static void OscillatorLanes(Voice* const* v, Group<D>& g, double noise) noexcept;
  template <class D>
  static void CutoffLanes(Voice* const* v, Group<D>& g) noexcept;
  template <class D>
  static void LadderLanes(Voice* const* v, Group<D>& g) noexcept;
  template <class D>
  struct ExpMemo;
  template <class D>
  static uint32_t AmplifierLanes(Voice* const* v, Group<D>& g, ExpMemo<D>& tremolo, double lfo1,
                                 double* out) noexcept;
  // `groups` groups of W voices, v[first[k] .. first[k] + W - 1] in group k, its samples to
  // out[first[k] ..]: adjacent lanes of one bank (W > 1), or any one voice (W = 1). live[k] (bit l
  // for lane l; none: all) names the voices that sound; the others' state is left as it was. Returns
  // the lanes (bit first[k] + l) whose voices fell silent.
  template <class D>
  static uint32_t RenderLanes(Voice* const* v, const int* first, int groups, double noise, double lfo1,
                              double lfo2, double* out, const unsigned* live = nullptr) noexcept;
  // Banks of `width` voice by voice (where this build has no vector code for them).
  static uint32_t RenderBanksOneByOne(Voice* const* laneVoices, const int* first, int count, int width,
                                      const unsigned* live, double noise, double lfo1, double lfo2,
                                      double* out) noexcept;
  // RenderBanks on four or eight lanes (only reached when the processor has them).
  static uint32_t RenderBanksAvx2(Voice* const* laneVoices, const int* first, int count, const unsigned* live,
                                  double noise, double lfo1, double lfo2, double* out) noexcept;
  static uint32_t RenderBanksAvx512(Voice* const* laneVoices, const int* first, int count,
                                    const unsigned* live, double noise, double lfo1, double lfo2,
                                    double* out) noexcept;

  // The ladder's own work on the voice's record (Prepare, Reset, the resonance tables).
  void StoreVcf(const LadderFilter& f) noexcept {
    mVcfHot.Assign(f.mHot);
    mVcfPasses = f.mPasses;
    mVcfPassesUsed = f.mPassesUsed;
    mVcfPath = f.mPath;
  }

  void ResetFilters() noexcept;
  void UpdatePitch() noexcept;
  void UpdateGlideCoefficient() noexcept;
  void ClearShaping() noexcept;
  double KeyFollowTarget(double glideOctaves) const noexcept;
  void StepDrift() noexcept;        // a new drift value; the countdown has run out
  void SyncOscillators() noexcept;  // hard sync after both oscillators ticked
  void UpdateBendOffsets() noexcept;
  void UpdateNoteOffsets() noexcept;

  // Per-sample state and the parameters a sample reads (the kernel's lanes).
  [[gnu::always_inline]] VoiceHot<double&> H() noexcept { return mHot.Ref(); }
  [[gnu::always_inline]] VoiceHot<const double&> H() const noexcept { return mHot.Ref(); }

  LaneRecord<VoiceHot> mHot{DefaultVoiceHot()};

  // Sound parts.
  VoiceOscillator mVco1, mVco2;  // no noise generators: VCO-2's noise is the part's shared sample
  // The filters: their records, and the little they keep outside them (Vcf(), Hpf() build them).
  LaneRecord<HighPassHot> mHpfHot{HighPassHot<double>{}};
  LaneRecord<LadderHot> mVcfHot{DefaultLadderHot()};
  double mHpfRate = 48000.0;
  int mVcfPasses = 2, mVcfPassesUsed = 2;
  SimdPath mVcfPath = SimdPath::kScalar;
  Envelope mEnv[kNumEnvelopes];
  DelayRamp mRamp;
  BiquadSection mHiShelf;  // VCO-2's HI range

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

  // Modulation and amplifier parameters kept as set (the sample reads the record).
  VcoModMode mVco1ModMode = VcoModMode::Nrm, mVco2ModMode = VcoModMode::Nrm;
  VcoSyncMode mVcoSync = VcoSyncMode::Off;
  double mVcaLfoAmount = 0.0;

  // Performance.
  double mPitchBend = 0.0, mBendRange = 2.0;
  BendMode mVco1BendMode = BendMode::Norm, mVco2BendMode = BendMode::Norm;
  int mOctaveShift = 0;

  // Per-voice tuning set by the part.
  double mUnisonDetune = 0.0, mDriftDepth = 0.0;
  double mDriftPhase[3] = {0.0, 0.0, 0.0};
  bool mPhasePresetOn = false;
  double mPhasePreset = 0.0, mPhasePresetCents = 0.0;

  // Glide (in notes).
  double mGlideMs = 0.0;
  bool mGlideArmed = false;

  double mSampleRate = 48000.0;
};

}  // namespace mv7::dsp
