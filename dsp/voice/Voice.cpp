/*
 * Synthesises one voice from two oscillators, a ladder filter, a high-pass, envelopes and a ramp.
 * The setters clamp their input and write derived values into the H() state, which the render
 * kernels read; those that change pitch call UpdatePitch to recompute both oscillators' base
 * frequencies. Prepare has to run with the sample rate before rendering, because it sets the
 * rate-dependent smoothing, glide and shelf coefficients. The filters are read as copies through
 * Hpf() and Vcf(), changed, and written back. Rendering goes through RenderLanes at a lane width
 * chosen by path: RenderWithNoise runs one voice alone, while RenderBanks runs banks of lanes and
 * returns the lanes that fell silent.
 */
#include "dsp/voice/Voice.h"

#include <cmath>
#include <numbers>

#include "dsp/voice/Clamp.h"
#include "dsp/voice/OnePole.h"
#include "dsp/voice/VcfCutoffCurve.h"
#include "dsp/voice/VoiceCurves.h"
#include "dsp/voice/VoiceLanes.h"

namespace mv7::dsp {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kLn10 = 2.302585092994046;
// The drift sines advance once per 64 samples, at the three slow rates below.
constexpr int kDriftInterval = 64;  // samples between drift updates
constexpr double kDriftHz[3] = {0.08, 0.17, 0.31};
// VCO-2 range 6 is HI and range 0 is LOW, and both get their own tuning in UpdatePitch.
constexpr int kHiRange = 6;
constexpr int kLowRange = 0;

// Turns a time in seconds into samples for TimeConstantStep.
double SmootherCoefficient(double rate, double seconds) noexcept { return TimeConstantStep(rate * seconds); }

// Off gives 0, which removes the modulation, and Inv flips its sign; the result is stored as
// modSign1 or modSign2.
double ModSign(VcoModMode m) noexcept {
  switch (m) {
    case VcoModMode::Off:
      return 0.0;
    case VcoModMode::Inv:
      return -1.0;
    default:
      return 1.0;
  }
}

// The multiplier on the bend: Wide doubles it and Off ignores it.
double BendFactor(BendMode m) noexcept {
  switch (m) {
    case BendMode::Wide:
      return 2.0;
    case BendMode::Off:
      return 0.0;
    default:
      return 1.0;
  }
}

// Level trims after the saturator, so every waveform reaches the mixer at a similar loudness.
double Vco1Trim(Waveform w) noexcept {
  switch (w) {
    case Waveform::Triangle:
      return 0.94;
    case Waveform::Sawtooth:
      return 0.933;
    case Waveform::Pulse:
    case Waveform::Square:
      return 0.905;
    default:
      return 1.0;
  }
}

double Vco2Trim(Waveform w) noexcept {
  switch (w) {
    case Waveform::Triangle:
      return 0.872;
    case Waveform::Sawtooth:
      return 0.894;
    case Waveform::Pulse:
    case Waveform::Square:
      return 0.886;
    default:
      return 1.0;
  }
}

// The slave's sync point from the master's state after its wrap: the elapsed part of the sample.
double SyncFraction(const VoiceOscillator& master) noexcept {
  // Dividing the phase by the increment gives how far into the sample the wrap happened; a phase
  // of 0.003 with an increment of 0.01 gives 0.3. A zero increment or a result outside [0, 1)
  // gives 0.
  const double inc = master.Increment();
  if (inc == 0.0) return 0.0;
  const double f = master.Phase() / inc;
  return (f >= 0.0 && f < 1.0) ? f : 0.0;
}

}  // namespace

Voice::Voice() noexcept {
  StoreVcf(LadderFilter());
  const OnePoleHighPass hpf;
  mHpfHot.Assign(hpf.mHot);
  mHpfRate = hpf.mSampleRate;
  mVco1.SetWaveform(mVco1WaveCopy);
  mVco2.SetWaveform(mVco2WaveCopy);
}

// The components keep their own copy of the rate, so a change of rate needs this call again.
void Voice::Prepare(double rate) noexcept {
  mSampleRate = SanitizeEngineRate(rate);
  const double fs = mSampleRate;
  H().sampleRate = fs;
  mVco1.Prepare(fs);
  mVco2.Prepare(fs);
  // Hpf() and Vcf() return copies, so each one must be stored back after Prepare or the change is
  // lost.
  OnePoleHighPass hpf = Hpf();
  hpf.Prepare(fs);
  mHpfHot.Assign(hpf.mHot);
  mHpfRate = hpf.mSampleRate;
  LadderFilter vcf = Vcf();
  vcf.Prepare(fs);
  StoreVcf(vcf);
  for (Envelope& e : mEnv) e.Prepare(fs);
  mRamp.Prepare(fs);

  // The filter copies get the second velocity table, the attack peak and the curved decay;
  // the amplifier copy its own gate-level table; the pitch copy stays plain.
  for (VoiceEnvelope v : {VoiceEnvelope::Env1Vcf, VoiceEnvelope::Env2Vcf}) {
    Env(v).SetDecayFactorVariant(true);
    Env(v).SetDecayCurve(true);
  }
  Env(VoiceEnvelope::Env2Vca).SetLevelCurveVariant(true);

  // Cutoff, resonance and VCA level smooth over 5 ms, key follow over 8 ms and the VCA output over
  // 0.08 ms; all depend on fs.
  H().cutoffCoefficient = SmootherCoefficient(fs, 0.005);
  H().resonanceCoefficient = SmootherCoefficient(fs, 0.005);
  H().vcaLevelCoefficient = SmootherCoefficient(fs, 0.005);
  H().keyFollowCoefficient = SmootherCoefficient(fs, 0.008);
  H().vcaOutCoefficient = SmootherCoefficient(fs, 0.00008);
  H().decayOffsetCoefficient = TimeConstantPole(fs * 0.004);

  // The waveforms are set again after the oscillators' Prepare.
  mVco1.SetWaveform(mVco1WaveCopy);
  mVco2.SetWaveform(mVco2WaveCopy);
  // A shelf at 16 kHz, -5 dB, Q 0.707, designed again for each sample rate.
  mHiShelf.SetCoefficients(mVco2.DesignShelf(16000.0, -5.0, 0.707));

  // The glide coefficient depends on mSampleRate, so it is recomputed here.
  UpdateGlideCoefficient();
  UpdatePitch();
}

void Voice::Reset() noexcept {
  mVco1.Reset();
  mVco2.Reset();
  ResetFilters();
  mRamp.Reset();
  for (Envelope& e : mEnv) e.Clear();
  // The smoothers jump to their targets, so the next note starts without a sweep.
  H().cutoffCurrent = H().cutoffTarget;
  H().resonanceCurrent = H().resonanceTarget;
  H().vcaLevelCurrent = H().vcaLevelTarget;
  H().keyFollowCurrent = H().keyFollowTarget = 0.0;
  ClearShaping();
  H().vcaOut = 0.0;
  ClearVco2Outputs();
  mHiShelf.ClearState();
  // A voice that has been silenced starts its next note on pitch.
  mGlideArmed = false;
  mActive = false;
}

void Voice::ClearShaping() noexcept {
  H().vcfPrevShaped = 0.0;
  H().vcfPrevStage = 0.0;
  H().releaseScale = 1.0;
  H().decayOffset = 0.0;
  H().attackHold = 0.0;
  H().holdValue = 0.0;
  H().vcfRetrigger = 0.0;
  H().vcfEnvIn = 1e300;  // no input yet
  H().vcfEnvStageIn = -1.0;

  H().vcaLastShaped = 0.0;
  H().vcaReleaseStartOutput = 0.0;
  H().vcaReleaseReference = 0.0;
  H().vcaReleaseEntered = 0.0;
  H().restartFromLevel = 0.0;
  H().attackStart = 0.0;
  H().attackStartOutput = 0.0;
  H().vcaRetrigger = 0.0;
}

double Voice::KeyFollowTarget(double glideOctaves) const noexcept {
  if (H().vcfKeyFollow == 0.0) return 0.0;
  return (H().keyOctaves + glideOctaves) * H().vcfKeyFollow;
}

void Voice::NoteOn(int note, double velocity, bool legato) noexcept {
  mNote = note;
  H().glideTarget = note;
  mVelocity = Clamp(velocity, 0.0, 1.0);
  // Glide runs only when an earlier note armed it and the portamento gives a coefficient below 1;
  // otherwise the pitch jumps to the note.
  if (!(mGlideArmed && H().glideCoefficient < 1.0)) H().glideCurrent = note;
  mGlideArmed = true;
  UpdateNoteOffsets();
  UpdatePitch();

  // The envelopes follow the key after the octave shift.
  const int keyNote = note + 12 * mOctaveShift;
  for (Envelope& e : mEnv) {
    e.SetNote(keyNote);
    e.SetVelocity(mVelocity);
    e.GateOn(legato);
  }
  mRamp.Restart();

  const bool wasActive = mActive;
  // Only a silent voice is reset. Its key follow starts at the glide offset (glideCurrent -
  // glideTarget) / 12, so the filter starts where the pitch does.
  if (!wasActive) {
    ResetFilters();
    H().cutoffCurrent = H().cutoffTarget;
    H().resonanceCurrent = H().resonanceTarget;
    H().vcaLevelCurrent = H().vcaLevelTarget;
    H().keyFollowTarget = KeyFollowTarget((H().glideCurrent - H().glideTarget) / 12.0);
    H().keyFollowCurrent = H().keyFollowTarget;
    ClearShaping();
    H().vcaOut = 0.0;
    if (mPhasePresetOn) SetOscillatorPhases(mPhasePreset);
  }
  // 1 marks a new note that retriggers a voice that was still sounding.
  H().vcfRetrigger = wasActive ? 1.0 : 0.0;
  H().vcaRetrigger = wasActive ? 1.0 : 0.0;
  mActive = true;
}

// Only the envelope gates close here; the note sounds through its release.
void Voice::NoteOff() noexcept {
  for (Envelope& e : mEnv) e.GateOff();
}

// --- Setters ---

void Voice::SetMasterTune(double cents) noexcept {
  mMasterTune = Clamp(cents, -100.0, 100.0, 0.0);
  UpdatePitch();
}

void Voice::SetOctaveShift(int octaves) noexcept {
  mOctaveShift = Clamp(octaves, -2, 2);
  UpdateNoteOffsets();
  UpdatePitch();
}

void Voice::UpdateNoteOffsets() noexcept {
  // Note 72 with an octave shift of -1 gives keyOctaves 0. kbdPwm reaches 1 at note 84 and -1 at
  // note 36.
  H().keyOctaves = double(mNote + 12 * mOctaveShift - 60) / 12.0;
  H().kbdPwm = Clamp((mNote - 60) / 24.0, -1.0, 1.0);  // the played key, without octave shift
}

void Voice::UpdateBendOffsets() noexcept {
  // A bend of 1 with a range of 2 in Wide mode gives 4 semitones, which is 1/3 octave.
  const double bend = mPitchBend * mBendRange;
  H().bendOctaves1 = bend * BendFactor(mVco1BendMode) / 12.0;
  H().bendOctaves2 = bend * BendFactor(mVco2BendMode) / 12.0;
}

void Voice::SetBendRange(double semitones) noexcept {
  mBendRange = semitones;
  UpdateBendOffsets();
}

void Voice::SetPitchBend(double bend) noexcept {
  mPitchBend = bend;
  UpdateBendOffsets();
}

void Voice::SetVco1BendMode(BendMode m) noexcept {
  mVco1BendMode = m;
  UpdateBendOffsets();
}

void Voice::SetVco2BendMode(BendMode m) noexcept {
  mVco2BendMode = m;
  UpdateBendOffsets();
}

void Voice::SetVco1ModMode(VcoModMode m) noexcept {
  mVco1ModMode = m;
  H().modSign1 = ModSign(m);
}

void Voice::SetVco2ModMode(VcoModMode m) noexcept {
  mVco2ModMode = m;
  H().modSign2 = ModSign(m);
}

void Voice::SetVco1Range(int octaves) noexcept {
  mVco1Range = Clamp(octaves, -2, 2);
  UpdatePitch();
}

void Voice::SetVco2Range(int range) noexcept {
  mVco2Range = Clamp(range, kLowRange, kHiRange);
  // hiRange is 1 only at range 6, which UpdatePitch tunes from the HI curve.
  H().hiRange = mVco2Range == kHiRange ? 1.0 : 0.0;
  UpdatePitch();
}

void Voice::SetVcoKeyFollow(double amount) noexcept {
  mVcoKeyFollow = Clamp(amount, 0.0, 1.0);
  UpdatePitch();
}

void Voice::SetVcoKeyFollowSel(KeyFollowSel sel) noexcept {
  mKeyFollowSel = sel;
  UpdatePitch();
}

void Voice::SetUnisonDetune(double cents) noexcept {
  mUnisonDetune = Clamp(cents, -100.0, 100.0, 0.0);
  UpdatePitch();
}

void Voice::SetPhasePreset(bool on, double phase, double cents) noexcept {
  mPhasePresetOn = on;
  // The phase is wrapped into [0, 1): 1.25 gives 0.25 and -0.25 gives 0.75. The p < 1.0 test
  // catches a tiny negative value that rounds up to 1. Non-finite input gives 0.
  const double p = std::isfinite(phase) ? phase - std::floor(phase) : 0.0;
  mPhasePreset = p < 1.0 ? p : 0.0;
  mPhasePresetCents = on && std::isfinite(cents) ? cents : 0.0;
  UpdatePitch();
}

void Voice::SetVco2FineTune(double cents) noexcept {
  mVco2Fine = Clamp(cents, -50.0, 50.0, 0.0);
  mVco2FinePosition = curves::Vco2FinePosition(mVco2Fine);
  UpdatePitch();
}

void Voice::SetVcoMix(double x) noexcept {
  // At a = 0.5, r = 0.5 * 2^(1/2.55) ≈ 0.656, so each gain is about 0.762. At a = 0, r = 1 and
  // only VCO-1 sounds.
  const double a = Clamp(curves::MixPosition(Clamp(x, 0.0, 1.0) * 100.0), 0.0, 1.0);
  mMixPosition = a;
  // An equal-power-like law with exponent 2.55: the middle is a little louder than either end.
  const double r = std::pow(std::pow(a, 2.55) + std::pow(1.0 - a, 2.55), 1.0 / 2.55);
  if (r <= 1e-9) {
    H().vco1Gain = 1.0;
    H().vco2Gain = 0.0;
  } else {
    H().vco1Gain = (1.0 - a) / r;
    H().vco2Gain = a / r;
  }
}

void Voice::SetPortamentoTime(double ms) noexcept {
  mGlideMs = ms > 0.0 ? ms : 0.0;  // negative and NaN mean no glide
  UpdateGlideCoefficient();
}

void Voice::UpdateGlideCoefficient() noexcept {
  // 100 ms at 48 kHz gives tau ≈ 2085 samples. A tau below one sample gives a coefficient of 1,
  // which jumps straight to the note.
  const double tau = mGlideMs * 0.001 * mSampleRate / kLn10;  // samples to cover 90 % of the way
  H().glideCoefficient = (mGlideMs == 0.0 || tau < 1.0) ? 1.0 : TimeConstantStep(tau);
}

// The duty is kept within [0, 0.5].
void Voice::SetBasePulseWidth(double duty) noexcept { H().basePulseWidth = Clamp(duty, 0.0, 0.5, 0.5); }

void Voice::SetVcaLfoAmount(double amount) noexcept {
  mVcaLfoAmount = Clamp(amount, 0.0, 1.0);
  const double rest = 1.0 - mVcaLfoAmount;
  // The floor of 1e-7 keeps the log finite at full depth, where it is about -16.1 and not
  // -infinity.
  H().vcaLfoLog = std::log(rest > 1e-7 ? rest : 1e-7);
}

void Voice::SetVcfKeyFollow(double amount) noexcept { H().vcfKeyFollow = Clamp(amount, 0.0, 1.0); }
void Voice::SetAftertouch(double x) noexcept {
  H().aftertouch = Clamp(x, 0.0, 1.0);
  // Full aftertouch with full sensitivity gives a vibrato scale of 2.
  H().vibratoScale = H().aftertouch * H().aftertouchSensitivity * 2.0;
}

void Voice::SetAftertouchSensitivity(double x) noexcept {
  H().aftertouchSensitivity = Clamp(x, 0.0, 1.0);
  H().vibratoScale = H().aftertouch * H().aftertouchSensitivity * 2.0;
}
// Negative and NaN depths give 0.
void Voice::SetDriftDepth(double cents) noexcept { mDriftDepth = cents > 0.0 ? cents : 0.0; }

void Voice::SeedDrift(int index) noexcept {
  const double i = index;
  // Each voice index gives three different starting phases, so the voices do not drift in step.
  mDriftPhase[0] = kTwoPi * std::fmod(0.61803 * i, 1.0);
  mDriftPhase[1] = kTwoPi * std::fmod(1.73205 * i + 0.37, 1.0);
  mDriftPhase[2] = kTwoPi * std::fmod(2.41421 * i + 0.71, 1.0);
  H().driftCountdown = 1.0;
  H().vco1Drift = H().vco2Drift = 0.0;
}

void Voice::SetVco1Wave(Waveform w) noexcept {
  mVco1WaveCopy = w;
  H().trim1 = Vco1Trim(w);
  mVco1.SetWaveform(w);
}

void Voice::SetVco2Wave(Waveform w) noexcept {
  mVco2WaveCopy = w;
  H().trim2 = Vco2Trim(w);
  mVco2.SetWaveform(w);
}

void Voice::SetDynamicsSensitivity(double x) noexcept {
  for (Envelope& e : mEnv) e.SetDynamicsSensitivity(x);
}

void Voice::UpdatePitch() noexcept {
  const double t = double(mNote + 12 * mOctaveShift - 60);  // semitones from middle C
  const double d = (mUnisonDetune + mMasterTune + mPhasePresetCents) / 100.0;

  const double k1 = mKeyFollowSel == KeyFollowSel::Vco1 ? mVcoKeyFollow : 1.0;
  // Note 69 with follow 1, no detune and range 0 gives 440 Hz. With follow 0.5, note 81 gives 440
  // * 2^(1.5 / 12) ≈ 480 Hz. Only the oscillator picked by mKeyFollowSel gets the partial follow.
  H().vco1BaseHz = 440.0 * std::exp2((k1 * t + 60.0 + d + 12.0 * mVco1Range - 69.0) / 12.0);

  double c, b = 0.0;
  if (mVco2Range == kHiRange) {
    c = curves::HiSemitones(mVco2FinePosition * 100.0);
  } else if (mVco2Range == kLowRange) {
    // LOW: the fine knob sweeps whole semitones from six octaves down, capped at two.
    c = Clamp(std::floor(mVco2FinePosition * 100.0 * 0.5) - 72.0, -72.0, -24.0);
  } else {
    // Range 3 is unison with VCO-1, and 1 and 5 are two octaves down and up; the fine knob adds
    // cents only in these ranges.
    c = (mVco2Range - 3) * 12.0;
    b = mVco2Fine / 100.0;
  }
  const double k2 = mKeyFollowSel == KeyFollowSel::Vco2 ? mVcoKeyFollow : 1.0;
  H().vco2BaseHz = 440.0 * std::exp2((k2 * t + 60.0 + d + c + b - 69.0) / 12.0);
}

// --- One sample ---

double Voice::RenderWithNoise(double noise, double lfo1, double lfo2) noexcept {
  if (!mActive) {
    ClearVco2Outputs();
    return 0.0;
  }
  // The voice renders alone as lane 0 of a one-lane bank through the scalar kernel.
  Voice* self = this;
  const int first = 0;
  double out = 0.0;
  RenderLanes<lanes::L1>(&self, &first, 1, noise, lfo1, lfo2, &out);
  return out;
}

uint32_t Voice::RenderBanks(Voice* const* laneVoices, const int* first, int count, const unsigned* live,
                            double noise, double lfo1, double lfo2, double* out, SimdPath path) noexcept {
#if defined(__x86_64__)
  // Banks are 8 lanes wide for AVX-512, 4 for AVX2 and 2 for SSE2, and other paths and platforms
  // use the one-lane kernel. The result has a bit set for each lane that fell silent.
  switch (path) {
    case SimdPath::kAvx512:
      return RenderBanksAvx512(laneVoices, first, count, live, noise, lfo1, lfo2, out);
    case SimdPath::kAvx2:
      return RenderBanksAvx2(laneVoices, first, count, live, noise, lfo1, lfo2, out);
    case SimdPath::kSse2:
      return RenderLanes<lanes::L2>(laneVoices, first, count, noise, lfo1, lfo2, out, live);
    default:
      break;
  }
#endif
  return RenderLanes<lanes::L1>(laneVoices, first, count, noise, lfo1, lfo2, out, live);
}

uint32_t Voice::RenderBanksOneByOne(Voice* const* laneVoices, const int* first, int count, int width,
                                    const unsigned* live, double noise, double lfo1, double lfo2,
                                    double* out) noexcept {
  uint32_t silenced = 0;
  // Each live lane renders as a one-lane bank at lane first[k] + l, and the silenced bits are ORed
  // together.
  for (int k = 0; k < count; ++k)
    for (int l = 0; l < width; ++l)
      if ((live[k] >> l) & 1u) {
        const int p = first[k] + l;
        silenced |= RenderLanes<lanes::L1>(laneVoices, &p, 1, noise, lfo1, lfo2, out);
      }
  return silenced;
}

void Voice::ResetFilters() noexcept {
  OnePoleHighPass hpf = Hpf();
  hpf.Reset();
  mHpfHot.Assign(hpf.mHot);
  LadderFilter vcf = Vcf();
  vcf.Reset();
  StoreVcf(vcf);
}

void Voice::SyncOscillators() noexcept {
  if (mVcoSync == VcoSyncMode::OneToTwo) {
    // The slave restarts at the fraction of the sample where the master wrapped.
    if (mVco1.Wrapped()) mVco2.HardSync(SyncFraction(mVco1));
  } else if (mVcoSync == VcoSyncMode::TwoToOne) {
    if (mVco2.Wrapped()) mVco1.HardSync(SyncFraction(mVco2));
  }
}

void Voice::StepDrift() noexcept {
  H().driftCountdown = kDriftInterval;
  double s[3];
  for (int i = 0; i < 3; ++i) {
    // At 48 kHz the 0.31 Hz sine moves about 0.0026 radians per update, so one subtraction is
    // enough to wrap it.
    double p = mDriftPhase[i] + kTwoPi * kDriftHz[i] * kDriftInterval / mSampleRate;
    if (p >= kTwoPi) p -= kTwoPi;
    mDriftPhase[i] = p;
    s[i] = std::sin(p);
  }
  // The two oscillators always pull a little apart; the common part follows the drift depth.
  const double differential = (0.5 * s[0] - 0.3 * s[1] - 0.2 * s[2]) * 0.2 / 1200.0;
  // Dividing by 2.2, the sum of the weights, makes the peak equal to mDriftDepth; a depth of 3
  // gives at most 3 cents.
  const double common = (s[0] + 0.7 * s[1] + 0.5 * s[2]) / 2.2 * mDriftDepth / 1200.0;
  H().vco1Drift = common + differential;
  H().vco2Drift = common - differential;
}

}  // namespace mv7::dsp
