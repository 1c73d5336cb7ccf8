#include "dsp/voice/Voice.h"

#include <cmath>
#include <numbers>

#include "dsp/voice/Clamp.h"
#include "dsp/voice/FastTanh.h"
#include "dsp/voice/VcfCutoffCurve.h"
#include "dsp/voice/VoiceCurves.h"

namespace mv7::dsp {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kLn10 = 2.302585092994046;
constexpr int kDriftInterval = 64;  // samples between drift updates
constexpr double kDriftHz[3] = {0.08, 0.17, 0.31};
constexpr int kHiRange = 6;
constexpr int kLowRange = 0;

double SmootherCoefficient(double rate, double seconds) noexcept { return 1.0 - std::exp(-1.0 / (rate * seconds)); }

double ModSign(VcoModMode m) noexcept {
  switch (m) {
    case VcoModMode::Off: return 0.0;
    case VcoModMode::Inv: return -1.0;
    default: return 1.0;
  }
}

double BendFactor(BendMode m) noexcept {
  switch (m) {
    case BendMode::Wide: return 2.0;
    case BendMode::Off: return 0.0;
    default: return 1.0;
  }
}

// Level trims after the saturator, so every waveform reaches the mixer at a similar loudness.
double Vco1Trim(Waveform w) noexcept {
  switch (w) {
    case Waveform::Triangle: return 0.94;
    case Waveform::Sawtooth: return 0.933;
    case Waveform::Pulse:
    case Waveform::Square: return 0.905;
    default: return 1.0;
  }
}

double Vco2Trim(Waveform w) noexcept {
  switch (w) {
    case Waveform::Triangle: return 0.872;
    case Waveform::Sawtooth: return 0.894;
    case Waveform::Pulse:
    case Waveform::Square: return 0.886;
    default: return 1.0;
  }
}

// The slave's sync point from the master's state after its wrap: the elapsed part of the sample.
double SyncFraction(const Oscillator& master) noexcept {
  const double inc = master.Increment();
  if (inc == 0.0) return 0.0;
  const double f = master.Phase() / inc;
  return (f >= 0.0 && f < 1.0) ? f : 0.0;
}

}  // namespace

Voice::Voice() noexcept {
  mVco1.SetWaveform(mVco1WaveCopy);
  mVco2.SetWaveform(mVco2WaveCopy);
}

void Voice::Prepare(double rate) noexcept {
  mSampleRate = SanitizeSampleRate(rate);
  const double fs = mSampleRate;
  mVco1.Prepare(fs);
  mVco2.Prepare(fs);
  mHpf.Prepare(fs);
  mVcf.Prepare(fs);
  for (Envelope& e : mEnv) e.Prepare(fs);
  mRamp.Prepare(fs);

  // The filter copies get the second velocity table, the attack peak and the curved decay;
  // the amplifier copy its own gate-level table; the pitch copy stays plain.
  for (VoiceEnvelope v : {VoiceEnvelope::Env1Vcf, VoiceEnvelope::Env2Vcf}) {
    Env(v).SetDecayFactorVariant(true);
    Env(v).SetDecayCurve(true);
  }
  Env(VoiceEnvelope::Env2Vca).SetLevelCurveVariant(true);

  mCutoff.coefficient = SmootherCoefficient(fs, 0.005);
  mResonance.coefficient = SmootherCoefficient(fs, 0.005);
  mVcaLevel.coefficient = SmootherCoefficient(fs, 0.005);
  mKeyFollowOffset.coefficient = SmootherCoefficient(fs, 0.008);
  mVcaOutCoefficient = SmootherCoefficient(fs, 0.00008);
  mDecayOffsetCoefficient = std::exp(-1.0 / (fs * 0.004));

  mVco1.SetWaveform(mVco1WaveCopy);
  mVco2.SetWaveform(mVco2WaveCopy);
  mHiShelf.SetCoefficients(mVco2.DesignShelf(16000.0, -5.0, 0.707));

  mLastPulseWidth = mLastHz1 = mLastHz2 = -1.0;  // the oscillators' rate changed: write again
  UpdateGlideCoefficient();
  UpdatePitch();
}

void Voice::Reset() noexcept {
  mVco1.Reset();
  mVco2.Reset();
  mHpf.Reset();
  mVcf.Reset();
  mRamp.Reset();
  for (Envelope& e : mEnv) e.Clear();
  mCutoff.current = mCutoff.target;
  mResonance.current = mResonance.target;
  mVcaLevel.current = mVcaLevel.target;
  mKeyFollowOffset.current = mKeyFollowOffset.target = 0.0;
  ClearShaping();
  mVcaOut = 0.0;
  ClearVco2Outputs();
  mHiShelf.ClearState();
  mTremolo = TremoloCache{};
  // A voice that has been silenced starts its next note on pitch.
  mGlideArmed = false;
  mActive = false;
}

void Voice::ClearShaping() noexcept {
  mVcfPrevShaped = 0.0;
  mVcfPrevStage = kStageOther;
  mReleaseScale = 1.0;
  mDecayOffset = 0.0;
  mAttackHold = false;
  mHoldValue = 0.0;
  mVcfRetrigger = false;
  mVcfEnvIn = kNoInput;
  mVcfEnvStageIn = -1;

  mVcaLastShaped = 0.0;
  mVcaReleaseStartOutput = 0.0;
  mVcaReleaseReference = 0.0;
  mVcaReleaseEntered = false;
  mRestartFromLevel = false;
  mAttackStart = 0.0;
  mAttackStartOutput = 0.0;
  mVcaRetrigger = false;
}

double Voice::KeyFollowTarget(double glideOctaves) const noexcept {
  if (mVcfKeyFollow == 0.0) return 0.0;
  return (mKeyOctaves + glideOctaves) * mVcfKeyFollow;
}

void Voice::NoteOn(int note, double velocity, bool legato) noexcept {
  mNote = note;
  mGlideTarget = note;
  mVelocity = Clamp(velocity, 0.0, 1.0);
  if (!(mGlideArmed && mGlideCoefficient < 1.0)) mGlideCurrent = note;
  mGlideArmed = true;
  UpdateNoteOffsets();
  UpdatePitch();

  const int keyNote = note + 12 * mOctaveShift;
  for (Envelope& e : mEnv) {
    e.SetNote(keyNote);
    e.SetVelocity(mVelocity);
    e.GateOn(legato);
  }
  mRamp.Restart();

  const bool wasActive = mActive;
  if (!wasActive) {
    mHpf.Reset();
    mVcf.Reset();
    mCutoff.current = mCutoff.target;
    mResonance.current = mResonance.target;
    mVcaLevel.current = mVcaLevel.target;
    mKeyFollowOffset.target = KeyFollowTarget((mGlideCurrent - mGlideTarget) / 12.0);
    mKeyFollowOffset.current = mKeyFollowOffset.target;
    ClearShaping();
    mVcaOut = 0.0;
    if (mPhasePresetOn) SetOscillatorPhases(mPhasePreset);
  }
  mVcfRetrigger = wasActive;
  mVcaRetrigger = wasActive;
  mActive = true;
}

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
  mKeyOctaves = double(mNote + 12 * mOctaveShift - 60) / 12.0;
  mKbdPwm = Clamp((mNote - 60) / 24.0, -1.0, 1.0);  // the played key, without octave shift
}

void Voice::UpdateBendOffsets() noexcept {
  const double bend = mPitchBend * mBendRange;
  mBendOctaves1 = bend * BendFactor(mVco1BendMode) / 12.0;
  mBendOctaves2 = bend * BendFactor(mVco2BendMode) / 12.0;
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
  mModSign1 = ModSign(m);
}

void Voice::SetVco2ModMode(VcoModMode m) noexcept {
  mVco2ModMode = m;
  mModSign2 = ModSign(m);
}

void Voice::SetVco1Range(int octaves) noexcept {
  mVco1Range = Clamp(octaves, -2, 2);
  UpdatePitch();
}

void Voice::SetVco2Range(int range) noexcept {
  mVco2Range = Clamp(range, kLowRange, kHiRange);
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
  const double a = Clamp(curves::MixPosition(Clamp(x, 0.0, 1.0) * 100.0), 0.0, 1.0);
  mMixPosition = a;
  // An equal-power-like law with exponent 2.55: the middle is a little louder than either end.
  const double r = std::pow(std::pow(a, 2.55) + std::pow(1.0 - a, 2.55), 1.0 / 2.55);
  if (r <= 1e-9) {
    mVco1Gain = 1.0;
    mVco2Gain = 0.0;
  } else {
    mVco1Gain = (1.0 - a) / r;
    mVco2Gain = a / r;
  }
}

void Voice::SetPortamentoTime(double ms) noexcept {
  mGlideMs = ms > 0.0 ? ms : 0.0;  // negative and NaN mean no glide
  UpdateGlideCoefficient();
}

void Voice::UpdateGlideCoefficient() noexcept {
  const double tau = mGlideMs * 0.001 * mSampleRate / kLn10;  // samples to cover 90 % of the way
  mGlideCoefficient = (mGlideMs == 0.0 || tau < 1.0) ? 1.0 : 1.0 - std::exp(-1.0 / tau);
}

void Voice::SetBasePulseWidth(double duty) noexcept { mBasePulseWidth = Clamp(duty, 0.0, 0.5, 0.5); }

void Voice::SetVcaLfoAmount(double amount) noexcept {
  mVcaLfoAmount = Clamp(amount, 0.0, 1.0);
  const double rest = 1.0 - mVcaLfoAmount;
  mVcaLfoLog = std::log(rest > 1e-7 ? rest : 1e-7);
}

void Voice::SetVcfKeyFollow(double amount) noexcept { mVcfKeyFollow = Clamp(amount, 0.0, 1.0); }
void Voice::SetAftertouch(double x) noexcept {
  mAftertouch = Clamp(x, 0.0, 1.0);
  mVibratoScale = mAftertouch * mAftertouchSensitivity * 2.0;
}

void Voice::SetAftertouchSensitivity(double x) noexcept {
  mAftertouchSensitivity = Clamp(x, 0.0, 1.0);
  mVibratoScale = mAftertouch * mAftertouchSensitivity * 2.0;
}
void Voice::SetDriftDepth(double cents) noexcept { mDriftDepth = cents > 0.0 ? cents : 0.0; }

void Voice::SeedDrift(int index) noexcept {
  const double i = index;
  mDriftPhase[0] = kTwoPi * std::fmod(0.61803 * i, 1.0);
  mDriftPhase[1] = kTwoPi * std::fmod(1.73205 * i + 0.37, 1.0);
  mDriftPhase[2] = kTwoPi * std::fmod(2.41421 * i + 0.71, 1.0);
}

void Voice::SetVco1Wave(Waveform w) noexcept {
  mVco1WaveCopy = w;
  mTrim1 = Vco1Trim(w);
  mVco1.SetWaveform(w);
}

void Voice::SetVco2Wave(Waveform w) noexcept {
  mVco2WaveCopy = w;
  mTrim2 = Vco2Trim(w);
  mVco2.SetWaveform(w);
}

void Voice::SetDynamicsSensitivity(double x) noexcept {
  for (Envelope& e : mEnv) e.SetDynamicsSensitivity(x);
}

void Voice::UpdatePitch() noexcept {
  const double t = double(mNote + 12 * mOctaveShift - 60);  // semitones from middle C
  const double d = (mUnisonDetune + mMasterTune + mPhasePresetCents) / 100.0;

  const double k1 = mKeyFollowSel == KeyFollowSel::Vco1 ? mVcoKeyFollow : 1.0;
  mVco1BaseHz = 440.0 * std::exp2((k1 * t + 60.0 + d + 12.0 * mVco1Range - 69.0) / 12.0);

  double c, b = 0.0;
  if (mVco2Range == kHiRange) {
    c = curves::HiSemitones(mVco2FinePosition * 100.0);
  } else if (mVco2Range == kLowRange) {
    // LOW: the fine knob sweeps whole semitones from six octaves down, capped at two.
    c = Clamp(std::floor(mVco2FinePosition * 100.0 * 0.5) - 72.0, -72.0, -24.0);
  } else {
    c = (mVco2Range - 3) * 12.0;
    b = mVco2Fine / 100.0;
  }
  const double k2 = mKeyFollowSel == KeyFollowSel::Vco2 ? mVcoKeyFollow : 1.0;
  mVco2BaseHz = 440.0 * std::exp2((k2 * t + 60.0 + d + c + b - 69.0) / 12.0);
}

// --- One sample ---

void Voice::StepDrift() noexcept {
  if (--mDriftCountdown >= 1) return;
  mDriftCountdown = kDriftInterval;
  double s[3];
  for (int i = 0; i < 3; ++i) {
    double p = mDriftPhase[i] + kTwoPi * kDriftHz[i] * kDriftInterval / mSampleRate;
    if (p >= kTwoPi) p -= kTwoPi;
    mDriftPhase[i] = p;
    s[i] = std::sin(p);
  }
  // The two oscillators always pull a little apart; the common part follows the drift depth.
  const double differential = (0.5 * s[0] - 0.3 * s[1] - 0.2 * s[2]) * 0.2 / 1200.0;
  const double common = (s[0] + 0.7 * s[1] + 0.5 * s[2]) / 2.2 * mDriftDepth / 1200.0;
  mVco1Drift = common + differential;
  mVco2Drift = common - differential;
}

double Voice::VcfEnvelope(double e, int stage) noexcept {
  // Bookkeeping of the shaping across stage changes: an attack never drops below where a retrigger
  // found it, the decay starts where the attack ended, the release from where the output stood.
  if (stage == kStageAttack) {
    mDecayOffset = 0.0;
    if (mVcfPrevStage != kStageAttack && mVcfRetrigger) {
      mAttackHold = true;
      mHoldValue = mVcfPrevShaped;
      mVcfRetrigger = false;
    }
  } else {
    mAttackHold = false;
    if (stage == kStageDecay) {
      if (mVcfPrevStage == kStageAttack) mDecayOffset = mVcfPrevShaped - curves::VcfEnv(e, mHint[kHintVcfEnv]);
    } else {
      if (stage == kStageRelease && mVcfPrevStage != kStageRelease) {
        const double c = curves::VcfEnv(e, mHint[kHintVcfEnv]);
        mReleaseScale = (mVcfPrevStage == kStageAttack && c > 1e-9) ? mVcfPrevShaped / c : 1.0;
      }
      mDecayOffset = 0.0;
    }
  }

  if (e != mVcfEnvIn || stage != mVcfEnvStageIn) {
    mVcfEnvIn = e;
    mVcfEnvStageIn = stage;
    double w;
    switch (stage) {
      case kStageRelease:
        w = curves::VcfEnv(e, mHint[kHintVcfEnv]) * mReleaseScale;
        break;
      case kStageAttack:
        w = curves::VcfAttack(Clamp(e, 0.0, 1.0), mHint[kHintVcfAttack]);
        if (mAttackHold && mHoldValue > w) w = mHoldValue;
        break;
      case kStageDecay:
        w = curves::VcfEnv(e, mHint[kHintVcfEnv]) + mDecayOffset;
        mDecayOffset *= mDecayOffsetCoefficient;
        if (std::fabs(mDecayOffset) < 1e-6) mDecayOffset = 0.0;
        break;
      default:
        w = curves::VcfEnv(e, mHint[kHintVcfEnv]);
        break;
    }
    mVcfEnvOut = w;
  }
  mVcfPrevShaped = mVcfEnvOut;
  mVcfPrevStage = stage;
  return mVcfEnvOut;
}

void Voice::StageModulate(double lfo1, double lfo2) noexcept {
  // 1. Envelopes.
  const double e1p = mEnv[0].Tick();
  mStageE1f = mEnv[1].Tick();
  mStageE2a = mEnv[2].Tick();
  mStageE2f = mEnv[3].Tick();
  {
    const double in = Clamp(e1p, 0.0, 1.0);
    if (in != mEnv1In) {
      mEnv1In = in;
      mEnv1Out = curves::Env1(in, mHint[kHintEnv1]);
    }
  }
  const double e1 = mEnv1Out;

  // 2. The delayed LFO-1 for pitch and filter.
  const double l1r = mRamp.Tick() * lfo1;
  mStageLfo1 = l1r;

  // 3. Glide.
  mGlideCurrent += (mGlideTarget - mGlideCurrent) * mGlideCoefficient;
  if (std::fabs(mGlideTarget - mGlideCurrent) < 1e-9) mGlideCurrent = mGlideTarget;
  const double g = (mGlideCurrent - mGlideTarget) / 12.0;
  mStageGlide = g;

  // 4. Drift.
  StepDrift();

  // 5.-6. Pitch offsets in octaves.
  const double m = l1r * mVcoModLfoAmount + e1 * mVcoModEnv1Amount;
  const double vib = mLfo2Mode == Lfo2Mode::Vcf ? 0.0 : mVibratoScale * lfo2;
  mStageOffset1 = (mModSign1 * m + vib) / 12.0 + mBendOctaves1 + g + mVco1Drift;
  mStageOffset2 = (mModSign2 * m + vib) / 12.0 + mBendOctaves2 + g + mVco2Drift;
  mStageE1 = e1;

  // 7. Pulse width.
  double src;
  switch (mPwmSource) {
    case PwmSource::Env1: src = e1p; break;
    case PwmSource::Lfo1: src = lfo1; break;
    case PwmSource::Kbd: src = mKbdPwm; break;
    default: src = 0.0; break;
  }
  const double pw = Clamp((mPwmInverted ? -1.0 : 1.0) * mPwmAmount * src * 0.42 + mBasePulseWidth, 0.0, 1.0);
  if (pw != mLastPulseWidth) {
    mLastPulseWidth = pw;
    mVco1.SetPulseWidth(pw);
    mVco2.SetPulseWidth(pw);
  }
}

void Voice::StagePitch() noexcept {
  const double off2 = mStageOffset2;
  const double e1 = mStageE1;
  // 8. VCO-2 frequency.
  if (off2 != mPitch2In) {
    mPitch2In = off2;
    mPitch2Out = std::exp2(off2);
  }
  const double hz2 = mVco2BaseHz * mPitch2Out;
  if (hz2 != mLastHz2) {
    mLastHz2 = hz2;
    mVco2.SetFrequency(hz2);
  }

  // 9. Cross-modulation of VCO-1 by VCO-2's last two outputs.
  {
    const double in = Clamp(e1 * mXModEnv1Amount + mXModManual, 0.0, 1.0) * 100.0;
    if (in != mXmodIn) {
      mXmodIn = in;
      mXmodOut = curves::XmodDepth(in, mHint[kHintXmod]);
    }
  }
  double x = (mVco2Last + mVco2Previous) / 2.0 * (mXModInverted ? -mXmodOut : mXmodOut);
  if (x < 0.0) x *= 0.65;  // the downward swing is shallower
  const double pitch1 = x + mStageOffset1;
  if (pitch1 != mPitch1In) {
    mPitch1In = pitch1;
    mPitch1Out = std::exp2(pitch1);
  }
  const double hz1 = mVco1BaseHz * mPitch1Out;
  if (hz1 != mLastHz1) {
    mLastHz1 = hz1;
    mVco1.SetFrequency(hz1);
  }
}

void Voice::StageOscillators(double noise, double& out1, double& out2) noexcept {
  // 10.-11. Oscillators and hard sync.
  out1 = mVco1.Tick();
  out2 = mVco2.TickWithNoise(noise);
  if (mVcoSync == VcoSyncMode::OneToTwo) {
    if (mVco1.Wrapped()) mVco2.HardSync(SyncFraction(mVco1));
  } else if (mVcoSync == VcoSyncMode::TwoToOne) {
    if (mVco2.Wrapped()) mVco1.HardSync(SyncFraction(mVco2));
  }
}

double Voice::StageMix(double tanh1, double tanh2) noexcept {
  // 12.-13. Saturation trims, HI shelf, mix and high-pass.
  const double sat1 = tanh1 * kSaturationNorm * mTrim1;
  double sat2 = tanh2 * kSaturationNorm * mTrim2;
  mVco2Previous = mVco2Last;
  mVco2Last = sat2;
  if (mVco2Range == kHiRange) sat2 = mHiShelf.Process(sat2);
  const double mix = sat2 * mVco2Gain + sat1 * mVco1Gain;
  return mHpf.Tick(mix) * 0.5;
}

void Voice::StageCutoff() noexcept {
  // 14. Filter envelope.
  const int select = mVcfEnvSelect != 0 ? 3 : 1;
  const int stage = StageOf(mEnv[select]);
  const double w = VcfEnvelope(select == 3 ? mStageE2f : mStageE1f, stage);

  // 15. Cutoff.
  mKeyFollowOffset.target = KeyFollowTarget(mStageGlide);
  const double k = mKeyFollowOffset.Next();
  const double base = mCutoff.Next();
  double fc = base > 1.0 ? base : 1.0;
  const double r = mResonance.Next();
  const double amount = mVcfEnvAmount;
  if (amount > 0.0 && w > 0.0) {
    if (fc != mCutoffPctIn) {
      mCutoffPctIn = fc;
      mCutoffPctOut = VcfCutoffCurve::HzToNorm(fc) * 100.0;
    }
    const double p = Clamp((mVcfEnvInverted ? -1.0 : 1.0) * amount * w + mCutoffPctOut, 0.0, 100.0);
    if (p != mEnvCutoffIn) {
      mEnvCutoffIn = p;
      mEnvCutoffOut = VcfCutoffCurve::PercentToHz(p);
    }
    fc = mEnvCutoffOut;
  }
  double o = mStageLfo1 * mVcfLfoAmount + k;
  if (mLfo2Mode == Lfo2Mode::Vcf) {
    const double in = Clamp(mAftertouch * mAftertouchSensitivity, 0.0, 1.0) * 100.0;
    if (in != mAtIn) {
      mAtIn = in;
      mAtOut = curves::AftertouchOctaves(in);
    }
    o += mAtOut;
  }
  mStageCutoff = fc;
  mStageOctaves = o;
  mStageResonance = r;
  // Stage floors keep an envelope-opened filter from closing completely mid-note.
  mStageFloor = 0.0;
  if (amount > 0.0 && !mVcfEnvInverted)
    mStageFloor = (stage == kStageDecay || stage == kStageRelease || !(w > 0.0)) ? 1.0
                  : stage == kStageAttack                                       ? 5.0
                                                                                : 15.0;
}

void Voice::StageLadderSet() noexcept {
  const double o = mStageOctaves;
  double fc = mStageCutoff;
  if (o != mOctIn) {
    mOctIn = o;
    mOctOut = std::exp2(o);
  }
  fc *= mOctOut;
  if (fc < mStageFloor) fc = mStageFloor;
  mVcf.Set(fc > 1.0 ? fc : 1.0, mStageResonance);
}

double Voice::VcaShape(double e2a) noexcept {
  const Envelope& env = mEnv[2];
  const double gate = env.GateGain();
  const double n = gate > 1e-9 ? e2a / gate : 0.0;
  double shaped;
  if (env.IsAttack()) {
    if (mVcaRetrigger) {
      // A retriggered voice rises from the level it had, not from silence.
      mRestartFromLevel = n < 1.0;
      mAttackStart = n;
      mAttackStartOutput = mVcaLastShaped;
      mVcaRetrigger = false;
    }
    if (mRestartFromLevel) {
      const double span = 1.0 - mAttackStart;
      const double u = span <= 1e-6 ? 1.0 : Clamp((n - mAttackStart) / span, 0.0, 1.0);
      shaped = curves::VcaAttack(u, mHint[kHintVcaAttack]) * (1.0 - mAttackStartOutput) + mAttackStartOutput;
    } else {
      shaped = curves::VcaAttack(n, mHint[kHintVcaAttack]);
    }
  } else {
    mRestartFromLevel = false;
    if (env.IsDecay()) {
      const double s = env.Sustain();
      shaped = 1.0 - s > 1e-6 ? s + (1.0 - s) * curves::VcaDecay(Clamp((n - s) / (1.0 - s), 0.0, 1.0), mHint[kHintVcaDecay]) : n;
    } else if (env.IsRelease()) {
      if (!mVcaReleaseEntered) {
        mVcaReleaseEntered = true;
        mVcaReleaseStartOutput = mVcaLastShaped;
        mVcaReleaseReference = gate * env.ReleaseStartLevel();
      }
      shaped = mVcaReleaseReference > 1e-6
                   ? mVcaReleaseStartOutput * curves::VcaRelease(Clamp(e2a / mVcaReleaseReference, 0.0, 1.0), mHint[kHintVcaRelease])
                   : 0.0;
    } else {
      shaped = n;
    }
  }
  if (!env.IsRelease()) mVcaReleaseEntered = false;
  return shaped;
}

double Voice::RenderBack(double filtered, double lfo1, TremoloCache& cache) noexcept {
  // 16. Amplifier: the LFO's tremolo runs from 1 at the top of its swing to 1 - amount at the bottom.
  double q = 1.0;
  if (mVcaLfoLog != 0.0) {
    const double in = (1.0 - lfo1) * 0.5 * mVcaLfoLog;
    if (in != cache.input) {
      cache.input = in;
      cache.gain = std::exp(in);
    }
    q = cache.gain;
  }
  const double e2a = mStageE2a;
  const double shaped = VcaShape(e2a);

  // 17.-18.
  const double gOut = mVcaLevel.Next() * shaped * mEnv[2].GateGain() * q;
  mVcaOut += (gOut - mVcaOut) * mVcaOutCoefficient;
  mVcaLastShaped = shaped;
  if (mEnv[2].State() == EnvelopeState::Idle) mActive = false;
  return filtered * mVcaOut;
}

}  // namespace mv7::dsp
