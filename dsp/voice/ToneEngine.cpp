#include "dsp/voice/ToneEngine.h"

#include <cmath>

#include "dsp/voice/Clamp.h"
#include "dsp/voice/LfoSync.h"

namespace mv7::dsp {
namespace {

double Frac(double x) noexcept { return x - std::floor(x); }

}  // namespace

ToneEngine::ToneEngine() noexcept {
  for (int i = 0; i < kNumVoices; ++i) mVoices[size_t(i)].Bind(&mBanks[size_t(i / 4)], i % 4);
  mVoiceNote.fill(0);
  // Both LFOs stand still until a rate is set (Lfo's own default).
}

ToneEngine::ToneEngine(const ToneEngine& other) noexcept : ToneEngine() { *this = other; }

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
    v.SeedDrift(mLowerPart ? i + kNumVoices : i);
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
  UseBankWidth(WantedBankWidth());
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

double ToneEngine::FilterOutput(double x) noexcept {
  for (BiquadSection& s : mOutput) x = s.Process(x);
  return x;
}

// --- Rendering ---

double ToneEngine::RenderReference(double noise) noexcept {
  const double l1 = mLfo1.Tick();
  const double l2 = mLfo2.Tick();
  double sum = 0.0;
  for (int i = 0; i < kNumVoices; ++i) {
    if (mVoices[size_t(i)].IsActive()) mVco2Pending |= uint32_t{1} << i;
    sum += mVoices[size_t(i)].RenderWithNoise(noise, l1, l2);
    AfterVoice(i);
  }
  return FilterOutput(sum);
}

double ToneEngine::Render(double noise) noexcept {
  const double l1 = mLfo1.Tick();
  const double l2 = mLfo2.Tick();

  uint32_t active = 0;
  for (int i = 0; i < kNumVoices; ++i)
    if (mVoices[size_t(i)].IsActive()) active |= uint32_t{1} << i;
  // A silent voice only clears its VCO-2 outputs (once is enough: nothing else sets them).
  for (uint32_t idle = ~active & mVco2Pending; idle != 0; idle &= idle - 1)
    mVoices[size_t(__builtin_ctz(idle))].ClearVco2Outputs();
  mVco2Pending = active;

  if (mBankWidth.value != WantedBankWidth()) UseBankWidth(WantedBankWidth());  // (a copy's first sample)
  double out[kNumVoices];
  if (mBankWidth.value == 8)
    RenderBanksOfEight(active, noise, l1, l2, out);
  else
    RenderBanksOfFour(active, noise, l1, l2, out);
  for (int i = 0; i < kNumVoices; ++i) AfterVoice(i);

  // Summed in voice order, as the plain route adds them. (It adds 0 for every silent voice too;
  // that never changes a sum that starts at +0.)
  double sum = 0.0;
  for (uint32_t rest = active; rest != 0; rest &= rest - 1) sum += out[__builtin_ctz(rest)];
  return FilterOutput(sum);
}

void ToneEngine::RenderBanksOfFour(uint32_t active, double noise, double l1, double l2,
                                   double* out) noexcept {
  // Whole banks of active voices go through the voice kernel together (four to a vector with
  // AVX2, two with SSE2). With AVX2 so does a bank with two or three active voices (the silent ones
  // run along and get their state back); with SSE2 two active voices side by side in a bank. The
  // other active voices go one by one, on their own records. Each computes exactly what its own
  // RenderWithNoise would.
  VoiceBank* banks[kNumVoices / 4];
  Voice* bankVoices[kNumVoices];
  Voice* pairVoices[kNumVoices];
  int bankFirst[kNumVoices / 4], pairFirst[kNumVoices / 2];
  int fullBanks = 0, pairs = 0;
  const bool vectors = mSimdPath != SimdPath::kScalar;
  const bool quads = mSimdPath == SimdPath::kAvx2;
  for (int b = 0; b < kNumVoices / 4; ++b) {
    const uint32_t a = (active >> (4 * b)) & 15u;
    if (a == 0) continue;
    Voice* v = &mVoices[size_t(4 * b)];
    VoiceBank* bank = &mBanks[size_t(b)];
    if (a == 15u) {
      for (int l = 0; l < 4; ++l)
        if (!v[l].Bound()) v[l].Bind(bank, l);
      banks[fullBanks] = bank;
      bankFirst[fullBanks] = 4 * b;
      for (int l = 0; l < 4; ++l) bankVoices[4 * fullBanks + l] = v + l;
      ++fullBanks;
      continue;
    }
    if (quads && (a & (a - 1)) != 0) {  // two or three
      for (int l = 0; l < 4; ++l)
        if (!v[l].Bound()) v[l].Bind(bank, l);
      Voice* voices[4] = {v, v + 1, v + 2, v + 3};
      double o[4];
      Voice::RenderPartialBankAvx2(bank, voices, a, noise, l1, l2, o);
      for (int l = 0; l < 4; ++l) out[4 * b + l] = o[l];
      continue;
    }
    for (int l = 0; l < 4; l += 2) {
      if (vectors && ((a >> l) & 3u) == 3u) {
        for (int k = l; k < l + 2; ++k)
          if (!v[k].Bound()) v[k].Bind(bank, k);
        pairVoices[2 * pairs] = v + l;
        pairVoices[2 * pairs + 1] = v + l + 1;
        pairFirst[pairs] = 4 * b + l;
        ++pairs;
        continue;
      }
      for (int k = l; k < l + 2; ++k) {
        if (((a >> k) & 1u) == 0) continue;
        if (v[k].Bound()) v[k].Unbind();  // one lane works fastest on the voice's own records
        out[4 * b + k] = v[k].RenderWithNoise(noise, l1, l2);
      }
    }
  }
  double laneOut[kNumVoices];
  if (fullBanks > 0) {
    Voice::RenderBanks(banks, bankVoices, fullBanks, noise, l1, l2, laneOut, mSimdPath);
    for (int k = 0; k < fullBanks; ++k)
      for (int l = 0; l < 4; ++l) out[bankFirst[k] + l] = laneOut[4 * k + l];
  }
  if (pairs > 0) {
    Voice::RenderPairs(pairVoices, pairs, noise, l1, l2, laneOut);
    for (int k = 0; k < pairs; ++k)
      for (int l = 0; l < 2; ++l) out[pairFirst[k] + l] = laneOut[2 * k + l];
  }
}

// With AVX-512 whole banks of eight active voices go through the kernel together, eight to a
// vector, and so does a bank with two or more active voices (the silent ones run along and get
// their state back). A voice alone in its bank renders on its own records.
void ToneEngine::RenderBanksOfEight(uint32_t active, double noise, double l1, double l2,
                                    double* out) noexcept {
  Voice* bankVoices[kNumVoices];
  int bankFirst[kNumVoices / 8];
  int fullBanks = 0;
  for (int b = 0; b < kNumVoices / 8; ++b) {
    const uint32_t a = (active >> (8 * b)) & 0xFFu;
    if (a == 0) continue;
    Voice* v = &mVoices[size_t(8 * b)];
    if ((a & (a - 1)) == 0) {
      const int k = __builtin_ctz(a);
      if (v[k].Bound()) v[k].Unbind();
      out[8 * b + k] = v[k].RenderWithNoise(noise, l1, l2);
      continue;
    }
    WideVoiceBank* bank = WideBank(b);
    for (int l = 0; l < 8; ++l)
      if (!v[l].Bound()) v[l].Bind(bank, l);
    if (a == 0xFFu) {
      bankFirst[fullBanks] = 8 * b;
      for (int l = 0; l < 8; ++l) bankVoices[8 * fullBanks + l] = v + l;
      ++fullBanks;
      continue;
    }
    Voice* voices[8] = {v, v + 1, v + 2, v + 3, v + 4, v + 5, v + 6, v + 7};
    double o[8];
    Voice::RenderPartialWideBankAvx512(bank, voices, a, noise, l1, l2, o);
    for (int l = 0; l < 8; ++l) out[8 * b + l] = o[l];
  }
  if (fullBanks > 0) {
    double laneOut[kNumVoices];
    Voice::RenderWideBanksAvx512(bankVoices, fullBanks, noise, l1, l2, laneOut);
    for (int k = 0; k < fullBanks; ++k)
      for (int l = 0; l < 8; ++l) out[bankFirst[k] + l] = laneOut[8 * k + l];
  }
}

void ToneEngine::UseBankWidth(int width) noexcept {
  for (Voice& v : mVoices) v.Unbind();
  for (int i = 0; i < kNumVoices; ++i) {
    Voice& v = mVoices[size_t(i)];
    if (width == 8)
      v.Bind(WideBank(i / 8), i % 8);
    else
      v.Bind(&mBanks[size_t(i / 4)], i % 4);
  }
  mBankWidth.value = width;
}

// --- Notes ---

bool ToneEngine::AnyVoiceActive() const noexcept {
  for (const Voice& v : mVoices)
    if (v.IsActive()) return true;
  return false;
}

int ToneEngine::ActiveVoiceCount() const noexcept {
  int n = 0;
  for (const Voice& v : mVoices) n += v.IsActive() ? 1 : 0;
  return n;
}

int ToneEngine::CountHeldNotes() const noexcept {
  int n = 0;
  for (int i = 0; i < kNumVoices; ++i) {
    if (!mAssigned[size_t(i)]) continue;
    bool seen = false;
    for (int j = 0; j < i && !seen; ++j)
      seen = mAssigned[size_t(j)] && mVoiceNote[size_t(j)] == mVoiceNote[size_t(i)];
    if (!seen) ++n;
  }
  return n;
}

int ToneEngine::AllocateVoice() const noexcept {
  const int p = mPolyphony;
  for (int i = 0; i < p; ++i)
    if (!mVoices[size_t(i)].IsActive()) return i;
  // A released voice that has sounded longest, else the oldest held note.
  int best = -1;
  for (int i = 0; i < p; ++i)
    if (!mAssigned[size_t(i)] && (best < 0 || mAge[size_t(i)] < mAge[size_t(best)])) best = i;
  if (best >= 0) return best;
  best = 0;
  for (int i = 1; i < p; ++i)
    if (mAge[size_t(i)] < mAge[size_t(best)]) best = i;
  return best;
}

void ToneEngine::Claim(int v, int note, double velocity, bool legato, double detuneCents,
                       double driftCents) noexcept {
  Voice& voice = mVoices[size_t(v)];
  voice.SetUnisonDetune(detuneCents);
  voice.SetDriftDepth(driftCents);
  voice.NoteOn(note, velocity, legato);
  mVoiceNote[size_t(v)] = note;
  mAssigned[size_t(v)] = true;
  mPedalHeld[size_t(v)] = false;
  mAge[size_t(v)] = ++mAgeCounter;
}

void ToneEngine::AllocateUnison(int note, double velocity, int n, double scale) noexcept {
  if (n < 2) n = 1;
  const double drift = scale >= 52.5 ? 3.0 : 0.0;  // only the wide unison drifts
  for (int i = 0; i < n; ++i) {
    const int v = AllocateVoice();
    Claim(v, note, velocity, false, UnisonSpread(i, n) * mUnisonDetune * scale, drift);
  }
}

void ToneEngine::PushHeld(int note, double velocity) noexcept {
  for (int i = 0; i < mStackCount; ++i) {
    if (mStackNotes[size_t(i)] == note) {
      mStackVelocities[size_t(i)] = velocity;
      return;
    }
  }
  if (mStackCount >= kStackSize) return;  // still plays, just not remembered
  mStackNotes[size_t(mStackCount)] = note;
  mStackVelocities[size_t(mStackCount)] = velocity;
  ++mStackCount;
}

bool ToneEngine::RemoveHeld(int note) noexcept {
  for (int i = 0; i < mStackCount; ++i) {
    if (mStackNotes[size_t(i)] == note) {
      --mStackCount;
      mStackNotes[size_t(i)] = mStackNotes[size_t(mStackCount)];
      mStackVelocities[size_t(i)] = mStackVelocities[size_t(mStackCount)];
      return true;
    }
  }
  return false;
}

void ToneEngine::NoteOnSolo(int note, double velocity) noexcept {
  for (int i = 1; i < kNumVoices; ++i) {
    if (mAssigned[size_t(i)]) {
      mVoices[size_t(i)].NoteOff();
      mAssigned[size_t(i)] = false;
    }
  }
  Claim(0, note, velocity, mAssigned[0], 0.0, 0.0);
}

void ToneEngine::NoteOnUnison(int note, double velocity) noexcept {
  bool any = false;
  for (int i = 0; i < kNumVoices; ++i) {
    if (!mAssigned[size_t(i)]) continue;
    any = true;
    // The stack glides the whole unison over to the new note without reallocating.
    Voice& v = mVoices[size_t(i)];
    v.NoteOn(note, velocity, true);
    mVoiceNote[size_t(i)] = note;
    mPedalHeld[size_t(i)] = false;
    mAge[size_t(i)] = ++mAgeCounter;
  }
  if (!any)
    AllocateUnison(note, velocity, mPolyphony < kMaxUnisonVoices ? mPolyphony : kMaxUnisonVoices, 53.0);
}

void ToneEngine::NoteOnSpread(int note, double velocity) noexcept {
  bool held = false;
  for (int i = 0; i < kNumVoices && !held; ++i) held = mAssigned[size_t(i)] && mVoiceNote[size_t(i)] == note;
  const int d = CountHeldNotes() + (held ? 0 : 1);
  const int p = mPolyphony;
  int count;
  if (mAssignMode == AssignMode::Unison2) {
    count = d <= 1 ? p : d == 2 ? p / 2 : d <= 4 ? p / 4 : d <= 8 ? p / 8 : 1;
  } else {
    count = p >= 4 * d ? 4 : 1;
  }
  const int cap = p < kMaxUnisonVoices ? p : kMaxUnisonVoices;
  if (count > cap) count = cap;
  if (count < 1) count = 1;
  if (held) {
    for (int i = 0; i < kNumVoices; ++i) {
      if (mAssigned[size_t(i)] && mVoiceNote[size_t(i)] == note) {
        mVoices[size_t(i)].NoteOff();
        mAssigned[size_t(i)] = false;
      }
    }
  }
  TrimVoicesPerNote(count);
  AllocateUnison(note, velocity, count, mAssignMode == AssignMode::Unison2 ? 53.0 : 12.0);
}

void ToneEngine::TrimVoicesPerNote(int k) noexcept {
  if (k < 1) k = 1;
  for (int i = 0; i < kNumVoices; ++i) {
    if (!mAssigned[size_t(i)]) continue;
    const int note = mVoiceNote[size_t(i)];
    for (;;) {
      int playing = 0, oldest = -1;
      for (int j = 0; j < kNumVoices; ++j) {
        if (!mAssigned[size_t(j)] || mVoiceNote[size_t(j)] != note) continue;
        ++playing;
        if (oldest < 0 || mAge[size_t(j)] < mAge[size_t(oldest)]) oldest = j;
      }
      if (playing <= k) break;
      mVoices[size_t(oldest)].NoteOff();
      mAssigned[size_t(oldest)] = false;
    }
  }
}

void ToneEngine::NoteOn(int note, double velocity) noexcept {
  if (note < 0 || note > 127) return;
  if ((mLfo1Sync || mLfo2Sync) && !AnyVoiceActive()) {
    // A synced LFO starts its cycle with the first note of a phrase.
    if (mLfo1Sync) mLfo1.Restart();
    if (mLfo2Sync) mLfo2.Restart();
  }
  switch (mAssignMode) {
    case AssignMode::Solo:
    case AssignMode::Unison1:
      PushHeld(note, velocity);
      mMonoNote = note;
      if (mAssignMode == AssignMode::Solo)
        NoteOnSolo(note, velocity);
      else
        NoteOnUnison(note, velocity);
      break;
    case AssignMode::Unison2:
    case AssignMode::Poly2:
      NoteOnSpread(note, velocity);
      break;
    default: {
      int v = -1;
      for (int i = 0; i < kNumVoices && v < 0; ++i)
        if (mVoices[size_t(i)].IsActive() && mVoiceNote[size_t(i)] == note) v = i;
      if (v < 0) v = AllocateVoice();
      Claim(v, note, velocity, false, 0.0, 0.0);
      break;
    }
  }
}

void ToneEngine::ReleaseNote(int note) noexcept {
  const bool pedal = mHoldMode == HoldMode::Midi && mDamper;
  for (int i = 0; i < kNumVoices; ++i) {
    if (!mAssigned[size_t(i)] || mVoiceNote[size_t(i)] != note) continue;
    mAssigned[size_t(i)] = false;
    if (pedal)
      mPedalHeld[size_t(i)] = true;
    else
      mVoices[size_t(i)].NoteOff();
  }
}

void ToneEngine::NoteOff(int note) noexcept {
  if (mHoldMode == HoldMode::On) return;
  if (mAssignMode == AssignMode::Solo || mAssignMode == AssignMode::Unison1) {
    RemoveHeld(note);
    if (note != mMonoNote) return;
    if (mStackCount > 0) {
      // Back to the lowest key still held, at the velocity it was played with.
      int best = 0;
      for (int i = 1; i < mStackCount; ++i)
        if (mStackNotes[size_t(i)] < mStackNotes[size_t(best)]) best = i;
      const int next = mStackNotes[size_t(best)];
      const double velocity = mStackVelocities[size_t(best)];
      mMonoNote = next;
      if (mAssignMode == AssignMode::Solo)
        NoteOnSolo(next, velocity);
      else
        NoteOnUnison(next, velocity);
      return;
    }
    mMonoNote = -1;
  }
  ReleaseNote(note);
}

void ToneEngine::AllNotesOff() noexcept {
  for (int i = 0; i < kNumVoices; ++i)
    if (mAssigned[size_t(i)] || mPedalHeld[size_t(i)]) mVoices[size_t(i)].NoteOff();
  mAssigned.fill(false);
  mPedalHeld.fill(false);
  mDamper = false;
  mStackCount = 0;
  mMonoNote = -1;
}

void ToneEngine::ReleasePedalHeld() noexcept {
  for (int i = 0; i < kNumVoices; ++i) {
    if (!mPedalHeld[size_t(i)]) continue;
    mVoices[size_t(i)].NoteOff();
    mPedalHeld[size_t(i)] = false;
  }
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
