#include "dsp/voice/ToneEngine.h"

#include <cmath>
#include <cstring>

#include "dsp/voice/Clamp.h"
#include "dsp/voice/LfoSync.h"

namespace mv7::dsp {
namespace {

double Frac(double x) noexcept { return x - std::floor(x); }

// Places `v` in lane p of `memory` read as banks of `width` voices.
void PlaceVoice(Voice& v, void* memory, int width, int p) noexcept {
  switch (width) {
    case 8:
      v.Place(static_cast<VoiceBankOf<Lane8>*>(memory) + p / 8, p % 8);
      break;
    case 4:
      v.Place(static_cast<VoiceBankOf<Lane4>*>(memory) + p / 4, p % 4);
      break;
    case 2:
      v.Place(static_cast<VoiceBankOf<Lane2>*>(memory) + p / 2, p % 2);
      break;
    default:
      v.Place(static_cast<VoiceBankOf<Lane1>*>(memory) + p, 0);
      break;
  }
}

}  // namespace

ToneEngine::ToneEngine() noexcept {
  for (int i = 0; i < kNumVoices; ++i) {
    PlaceVoice(mVoices[size_t(i)], mBanks.data(), mBankWidth.value, i);
    mLaneVoices.at[size_t(i)] = &mVoices[size_t(i)];
  }
  mVoiceNote.fill(0);
  // Both LFOs stand still until a rate is set (Lfo's own default).
}

ToneEngine::ToneEngine(const ToneEngine& other) noexcept : ToneEngine() {
  *this = other;
  UseBankWidth(other.mBankWidth.value);
}

double ToneEngine::UnisonSpread(int i, int n) noexcept {
  static constexpr double k4[4] = {-1.0, -0.55, 0.55, 1.0};
  static constexpr double k8[8] = {-1.0, -0.78, -0.55, -0.32, 0.32, 0.55, 0.78, 1.0};
  if (n < 2) return 0.0;
  if (n == 2) return i == 0 ? -1.0 : 1.0;
  if (n == 4) return k4[Clamp(i, 0, 3)];
  if (n == 8) return k8[Clamp(i, 0, 7)];
  return 2.0 * i / (n - 1) - 1.0;
}

void ToneEngine::Prepare(double rate) noexcept {
  mSampleRate = SanitizeEngineRate(rate);
  for (int i = 0; i < kNumVoices; ++i) {
    Voice& v = mVoices[size_t(i)];
    v.Prepare(mSampleRate);
    if (mLowerPart) {
      // Golden-ratio and plastic-number sequences: evenly scattered, never repeating.
      const double phase = Frac((i + 1) * 0.6180339887498949);
      const double cents = (Frac((i + 1) * 0.7548776662466927 + 0.123) * 2.0 - 1.0) * 1.5;
      v.SetPhasePreset(true, phase, cents);
    } else {
      v.SetPhasePreset(false, 0.0, 0.0);
    }
  }
  mSimdPath = ActiveSimdPath();
  UseBankWidth(Voice::BankWidth(mSimdPath));
  DesignOutputFilter(mSampleRate);
  mLfo1.Prepare(mSampleRate);
  mLfo2.Prepare(mSampleRate);
  mLfo2.SetWaveform(LfoWave::Triangle);
  Reset();
}

void ToneEngine::Reset() noexcept {
  for (int i = 0; i < kNumVoices; ++i) {
    Voice& v = mVoices[size_t(i)];
    v.Reset();
    v.SeedDrift(mLowerPart ? i + kNumVoices : i);
    // Staggered start phases (multiples of sqrt 2 - 1), so a chord never starts phase-locked.
    if (i > 0) v.SetOscillatorPhases(Frac(i * 0.41421356237309515));
  }
  ClearOutputFilter();
  mLfo1.Reset();
  mLfo2.Reset();
  mAge.fill(0);
  mAssigned.fill(false);
  mPedalHeld.fill(false);
  mAgeCounter = 0;
  mDamper = false;
  mStackCount = 0;
  mVoiceNote.fill(-1);
  mMonoNote = -1;
  mVco2Pending = mMayHoldNote = ~uint32_t{0};
}

void ToneEngine::DesignOutputFilter(double rate) noexcept {
  mOutput[0].SetCoefficients(CookbookLowShelf(rate, 310.94, 8.78, 0.378));
  mOutput[1].SetCoefficients(CookbookPeaking(rate, 2553.23, 2.0, 0.428));
  mOutput[2].SetCoefficients(CookbookHighShelf(rate, 14678.61, -4.0, 0.799));
  // Eighth-order Butterworth as four sections (Q of each pole pair).
  const double fc = std::fmin(0.45 * rate, 22000.0 * rate / 48000.0);
  static constexpr double kQ[4] = {0.5098, 0.6013, 0.9, 2.5629};
  for (int i = 0; i < 4; ++i) mOutput[size_t(3 + i)].SetCoefficients(CookbookLowPass(rate, fc, kQ[i]));
}

void ToneEngine::ClearOutputFilter() noexcept {
  for (BiquadSection& s : mOutput) s.ClearState();
}

// --- The banks ---

void ToneEngine::UseBankWidth(int width) noexcept {
  // Every layout keeps lanes 8 c .. 8 c + 7 in the same stretch of memory (one bank of eight, two of
  // four, ...), so the stretches change layout one at a time, through a copy of one.
  const int oldWidth = mBankWidth.value;
  if (width == oldWidth) return;
  for (int chunk = 0; chunk < kNumVoices / 8; ++chunk) {
    alignas(64) WideVoiceBank old;
    void* here = reinterpret_cast<WideVoiceBank*>(mBanks.data()) + chunk;
    std::memcpy(static_cast<void*>(&old), here, sizeof old);
    // (Placing in a copy of the same layout finds the same values there.)
    for (int p = 8 * chunk; p < 8 * chunk + 8; ++p)
      PlaceVoice(mVoices[mLanes.voiceAt[size_t(p)]], &old, oldWidth, p % 8);
    for (int p = 8 * chunk; p < 8 * chunk + 8; ++p)
      PlaceVoice(mVoices[mLanes.voiceAt[size_t(p)]], mBanks.data(), width, p);
  }
  mBankWidth.value = width;
}

void ToneEngine::TakeLaneInFullestBank(int v) noexcept {
  const int width = mBankWidth.value;
  const int own = mLanes.laneOf[size_t(v)] / width;
  int sounding[kNumVoices] = {};
  for (int p = 0; p < kNumVoices; ++p)
    if (mVoices[mLanes.voiceAt[size_t(p)]].IsActive()) ++sounding[p / width];
  int best = own;
  for (int b = 0; b < kNumVoices / width; ++b)
    if (sounding[b] < width && sounding[b] > sounding[best]) best = b;
  if (best == own) return;
  for (int p = best * width; p < best * width + width; ++p) {
    const int u = mLanes.voiceAt[size_t(p)];
    if (mVoices[size_t(u)].IsActive()) continue;
    TradeLanes(v, u);
    return;
  }
}

void ToneEngine::PackSoundingVoices() noexcept {
  const int width = mBankWidth.value;
  const int banks = kNumVoices / width;
  for (;;) {
    int sounding[kNumVoices] = {};
    for (int p = 0; p < kNumVoices; ++p)
      if (mVoices[mLanes.voiceAt[size_t(p)]].IsActive()) ++sounding[p / width];
    // The emptiest and the fullest part-filled banks (the first of equals).
    int from = -1, to = -1;
    for (int b = 0; b < banks; ++b) {
      if (sounding[b] == 0 || sounding[b] == width) continue;
      if (from < 0 || sounding[b] < sounding[from]) from = b;
    }
    for (int b = 0; b < banks; ++b) {
      if (b == from || sounding[b] == 0 || sounding[b] == width) continue;
      if (to < 0 || sounding[b] > sounding[to]) to = b;
    }
    if (from < 0 || to < 0) return;
    // The emptiest bank's first sounding voice takes the fullest one's first free lane.
    int v = -1, u = -1;
    for (int p = from * width; v < 0; ++p)
      if (mVoices[mLanes.voiceAt[size_t(p)]].IsActive()) v = mLanes.voiceAt[size_t(p)];
    for (int p = to * width; u < 0; ++p)
      if (!mVoices[mLanes.voiceAt[size_t(p)]].IsActive()) u = mLanes.voiceAt[size_t(p)];
    TradeLanes(v, u);
  }
}

void ToneEngine::TradeLanes(int v, int u) noexcept {
  mVoices[size_t(v)].TradeLanes(mVoices[size_t(u)]);
  const uint8_t lv = mLanes.laneOf[size_t(v)], lu = mLanes.laneOf[size_t(u)];
  mLanes.laneOf[size_t(v)] = lu;
  mLanes.laneOf[size_t(u)] = lv;
  mLanes.voiceAt[size_t(lu)] = uint8_t(v);
  mLanes.voiceAt[size_t(lv)] = uint8_t(u);
  mLaneVoices.at[size_t(lu)] = &mVoices[size_t(v)];
  mLaneVoices.at[size_t(lv)] = &mVoices[size_t(u)];
}

// --- Part settings ---

void ToneEngine::SetPolyphony(int n) noexcept { mPolyphony = Clamp(n, 1, kNumVoices); }

void ToneEngine::SetDamper(bool down) noexcept {
  mDamper = down;
  if (!down) ReleasePedalHeld();
}

void ToneEngine::SetHoldMode(int mode) noexcept {
  const HoldMode m = static_cast<HoldMode>(Clamp(mode, 0, 2));
  if (m == mHoldMode) return;
  const HoldMode old = mHoldMode;
  mHoldMode = m;
  if (old == HoldMode::On) {
    AllNotesOff();
  } else {
    mDamper = false;
    ReleasePedalHeld();
  }
}

void ToneEngine::SetTempo(double bpm) noexcept {
  if (!(bpm > 0.0) || std::fabs(bpm - mTempo) < 1e-6) return;
  mTempo = bpm;
  ApplyLfo1Rate();
  ApplyLfo2Rate();
}

void ToneEngine::SetUnisonDetune(double x) noexcept { mUnisonDetune = Clamp(x, 0.0, 1.0); }

void ToneEngine::SetPulseWidth(double percent) noexcept {
  const double a = 1.0 - Clamp(percent, 0.0, 50.0) / 50.0;
  const double b = Clamp(100.0 * a, 0.0, 100.0);
  // Linear down to 1.4 % duty over 95 % of the knob, then the last 5 % closes the pulse.
  const double duty = b <= 95.0 ? 0.5 - b / 95.0 * 0.486 : (1.0 - (b - 95.0) / 5.0) * 0.014;
  ForEachVoice([duty](Voice& v) { v.SetBasePulseWidth(duty); });
}

// --- LFOs ---

void ToneEngine::ApplyLfo1Rate() noexcept {
  if (mLfo1Sync) {
    const double hz = LfoSyncRateHz(mTempo, mLfo1Div);
    mLfo1.SetRate(hz);
    mLfo1.SetRandomRate(hz);
  } else {
    mLfo1.SetRate(mLfo1Rate);
    mLfo1.SetRandomRate(mLfo1RandomRate);
  }
}

void ToneEngine::ApplyLfo2Rate() noexcept {
  mLfo2.SetRate(mLfo2Sync ? LfoSyncRateHz(mTempo, mLfo2Div) : mLfo2Rate);
}

void ToneEngine::SetLfo1Rate(double hz) noexcept {
  mLfo1Rate = hz;
  ApplyLfo1Rate();
}

void ToneEngine::SetLfo1RandomRate(double hz) noexcept {
  mLfo1RandomRate = hz;
  ApplyLfo1Rate();
}

void ToneEngine::SetLfo2Rate(double hz) noexcept {
  mLfo2Rate = hz;
  ApplyLfo2Rate();
}

void ToneEngine::SetLfo1SyncOn(bool on) noexcept {
  if (on == mLfo1Sync) return;
  mLfo1Sync = on;
  ApplyLfo1Rate();
}

void ToneEngine::SetLfo2SyncOn(bool on) noexcept {
  if (on == mLfo2Sync) return;
  mLfo2Sync = on;
  ApplyLfo2Rate();
}

void ToneEngine::SetLfo1SyncDiv(int division) noexcept {
  const int old = mLfo1Div;
  mLfo1Div = division;
  if (!mLfo1Sync) return;
  ApplyLfo1Rate();
  if (division != old) mLfo1.Restart();
}

void ToneEngine::SetLfo2SyncDiv(int division) noexcept {
  const int old = mLfo2Div;
  mLfo2Div = division;
  if (!mLfo2Sync) return;
  ApplyLfo2Rate();
  if (division != old) mLfo2.Restart();
}

// --- Fan-out ---

void ToneEngine::SetAftertouch(double x) noexcept {
  ForEachVoice([x](Voice& v) { v.SetAftertouch(x); });
}
void ToneEngine::SetAftertouchSensitivity(double x) noexcept {
  ForEachVoice([x](Voice& v) { v.SetAftertouchSensitivity(x); });
}
void ToneEngine::SetBendRange(double s) noexcept {
  ForEachVoice([s](Voice& v) { v.SetBendRange(s); });
}
void ToneEngine::SetPitchBend(double b) noexcept {
  ForEachVoice([b](Voice& v) { v.SetPitchBend(b); });
}
void ToneEngine::SetHpfCutoff(double hz) noexcept {
  ForEachVoice([hz](Voice& v) { v.SetHpfCutoff(hz); });
}
void ToneEngine::SetLfo1Delay(double ms) noexcept {
  ForEachVoice([ms](Voice& v) { v.SetLfo1Delay(ms); });
}
void ToneEngine::SetLfo2Mode(Lfo2Mode m) noexcept {
  ForEachVoice([m](Voice& v) { v.SetLfo2Mode(m); });
}
void ToneEngine::SetDynamicsSensitivity(double x) noexcept {
  ForEachVoice([x](Voice& v) { v.SetDynamicsSensitivity(x); });
}
void ToneEngine::SetMasterTune(double c) noexcept {
  ForEachVoice([c](Voice& v) { v.SetMasterTune(c); });
}
void ToneEngine::SetOctaveShift(int o) noexcept {
  ForEachVoice([o](Voice& v) { v.SetOctaveShift(o); });
}
void ToneEngine::SetPwmAmount(double x) noexcept {
  ForEachVoice([x](Voice& v) { v.SetPwmAmount(x); });
}
void ToneEngine::SetPwmPolarity(bool i) noexcept {
  ForEachVoice([i](Voice& v) { v.SetPwmPolarity(i); });
}
void ToneEngine::SetPwmSource(PwmSource s) noexcept {
  ForEachVoice([s](Voice& v) { v.SetPwmSource(s); });
}
void ToneEngine::SetPortamentoTime(double ms) noexcept {
  ForEachVoice([ms](Voice& v) { v.SetPortamentoTime(ms); });
}
void ToneEngine::SetVcoSync(VcoSyncMode m) noexcept {
  ForEachVoice([m](Voice& v) { v.SetVcoSync(m); });
}
void ToneEngine::SetVcaLfoAmount(double x) noexcept {
  ForEachVoice([x](Voice& v) { v.SetVcaLfoAmount(x); });
}
void ToneEngine::SetVcaLevel(double x) noexcept {
  ForEachVoice([x](Voice& v) { v.SetVcaLevel(x); });
}
void ToneEngine::SetVcfCutoff(double hz) noexcept {
  ForEachVoice([hz](Voice& v) { v.SetVcfCutoff(hz); });
}
void ToneEngine::SetVcfEnvAmount(double x) noexcept {
  ForEachVoice([x](Voice& v) { v.SetVcfEnvAmount(x); });
}
void ToneEngine::SetVcfEnvPolarity(bool i) noexcept {
  ForEachVoice([i](Voice& v) { v.SetVcfEnvPolarity(i); });
}
void ToneEngine::SetVcfEnvSelect(int s) noexcept {
  ForEachVoice([s](Voice& v) { v.SetVcfEnvSelect(s); });
}
void ToneEngine::SetVcfKeyFollow(double x) noexcept {
  ForEachVoice([x](Voice& v) { v.SetVcfKeyFollow(x); });
}
void ToneEngine::SetVcfLfoAmount(double x) noexcept {
  ForEachVoice([x](Voice& v) { v.SetVcfLfoAmount(x); });
}
void ToneEngine::SetVcfResonance(double r) noexcept {
  ForEachVoice([r](Voice& v) { v.SetVcfResonance(r); });
}
void ToneEngine::SetVco1BendMode(BendMode m) noexcept {
  ForEachVoice([m](Voice& v) { v.SetVco1BendMode(m); });
}
void ToneEngine::SetVco2BendMode(BendMode m) noexcept {
  ForEachVoice([m](Voice& v) { v.SetVco2BendMode(m); });
}
void ToneEngine::SetVco1ModMode(VcoModMode m) noexcept {
  ForEachVoice([m](Voice& v) { v.SetVco1ModMode(m); });
}
void ToneEngine::SetVco2ModMode(VcoModMode m) noexcept {
  ForEachVoice([m](Voice& v) { v.SetVco2ModMode(m); });
}
void ToneEngine::SetVco1Range(int r) noexcept {
  ForEachVoice([r](Voice& v) { v.SetVco1Range(r); });
}
void ToneEngine::SetVco2Range(int r) noexcept {
  ForEachVoice([r](Voice& v) { v.SetVco2Range(r); });
}
void ToneEngine::SetVco1Wave(Waveform w) noexcept {
  ForEachVoice([w](Voice& v) { v.SetVco1Wave(w); });
}
void ToneEngine::SetVco2Wave(Waveform w) noexcept {
  ForEachVoice([w](Voice& v) { v.SetVco2Wave(w); });
  mNoiseUsed = w == Waveform::Noise;
}
void ToneEngine::SetVco2FineTune(double c) noexcept {
  ForEachVoice([c](Voice& v) { v.SetVco2FineTune(c); });
}
void ToneEngine::SetVcoKeyFollow(double x) noexcept {
  ForEachVoice([x](Voice& v) { v.SetVcoKeyFollow(x); });
}
void ToneEngine::SetVcoKeyFollowSel(KeyFollowSel s) noexcept {
  ForEachVoice([s](Voice& v) { v.SetVcoKeyFollowSel(s); });
}
void ToneEngine::SetVcoMix(double x) noexcept {
  ForEachVoice([x](Voice& v) { v.SetVcoMix(x); });
}
void ToneEngine::SetVcoModEnv1Amount(double s) noexcept {
  ForEachVoice([s](Voice& v) { v.SetVcoModEnv1Amount(s); });
}
void ToneEngine::SetVcoModLfoAmount(double s) noexcept {
  ForEachVoice([s](Voice& v) { v.SetVcoModLfoAmount(s); });
}
void ToneEngine::SetXModEnv1Amount(double x) noexcept {
  ForEachVoice([x](Voice& v) { v.SetXModEnv1Amount(x); });
}
void ToneEngine::SetXModManual(double x) noexcept {
  ForEachVoice([x](Voice& v) { v.SetXModManual(x); });
}
void ToneEngine::SetXModPolarity(bool i) noexcept {
  ForEachVoice([i](Voice& v) { v.SetXModPolarity(i); });
}

}  // namespace mv7::dsp
