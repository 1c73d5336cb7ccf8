// One tone part (the instrument has two: upper and lower): 32 voices, the part's LFO-1 and LFO-2
// with tempo sync, the assign logic (Solo, Unison-1, Unison-2, Poly-1, Poly-2) with voice
// allocation and a held-note stack for the monophonic modes, hold and damper, and a fixed output
// filter (three equaliser sections and an eighth-order Butterworth low-pass).
//
// Allocation searches the first `polyphony` voices: a free voice first, then the released voice
// that sounded longest, then the oldest held note. The unison modes claim several voices per note,
// spread in pitch by a fixed table; the lower part starts its voices at staggered phases and
// detunings so the two parts never sound phase-locked.
//
// The part's voices keep their per-sample state in the part's banks for the part's whole life:
// banks as wide as the vector path Prepare found (eight voices with AVX-512, four with AVX2, two
// with SSE2, one on the scalar path; the same memory, laid out again when the width changes),
// 32 lanes in all, lane p in lane p % B of bank p / B. A voice is a view of its lane. Voice i
// starts in lane i; a voice that starts sounding takes a free lane in the fullest bank that has
// one (trading lanes with the silent voice there), and when voices fall silent the sounding ones
// left in part-filled banks move together, so a few voices fill a few banks whatever numbers the
// assign mode gave them and whichever of them ended first. Voice numbers never change; only where
// their state lives does. Render hands every bank with a sounding voice to the voice kernel
// (Voice::RenderBanks), one bank to a vector; silent lanes run along and keep their state, banks
// without a sounding voice are skipped. Every voice computes exactly what its own RenderWithNoise
// would, which RenderReference keeps as the yardstick.
//
// Files: ToneEngine.cpp (set-up, settings, the banks), ToneEngineNotes.cpp (allocation and note
// handling), ToneEngineRender.cpp (rendering).
//
// No virtual functions, no locks, no allocation: everything is a fixed array inside the object.
// NoteOn, NoteOff, the setters and Render run on the audio thread (or while no audio runs); the
// parameter dispatch writes envelope fields straight into each voice (VoiceAt(i).Env(...)).
// Tests: tests/dsp/voice/ToneEngine_test.cpp, tests/dsp/voice/EngineRender_test.cpp.
#pragma once

#include <array>
#include <cstdint>

#include "dsp/voice/Biquad.h"
#include "dsp/voice/CpuFeatures.h"
#include "dsp/voice/Lfo.h"
#include "dsp/voice/Voice.h"

namespace mv7::dsp {

enum class AssignMode : uint8_t { Solo = 0, Unison1 = 1, Unison2 = 2, Poly1 = 3, Poly2 = 4 };
enum class HoldMode : int { Midi = 0, On = 1, Off = 2 };

class ToneEngine {
 public:
  static constexpr int kNumVoices = 32;
  static constexpr int kMaxUnisonVoices = 24;
  static constexpr int kStackSize = 128;
  static constexpr int kNumOutputSections = 7;

  ToneEngine() noexcept;
  // A copy's voices keep their state in the copy's own banks.
  ToneEngine(const ToneEngine& other) noexcept;
  ToneEngine& operator=(const ToneEngine& other) noexcept = default;

  // Marks the lower part (staggered phases and detunes, its own drift seeds); set before Prepare.
  void SetLowerPart(bool lower) noexcept { mLowerPart = lower; }
  bool IsLowerPart() const noexcept { return mLowerPart; }

  // At the (oversampled) engine rate; <= 0 means 48 kHz. Ends with Reset.
  void Prepare(double rate) noexcept;
  // Silences everything at once: voices (envelopes, filters, glide, drift), LFOs (the random wave
  // from its seed), output filter, note bookkeeping. The settings stay: the part then plays as a
  // freshly prepared one with the same settings does, bit for bit (a patch load relies on it).
  void Reset() noexcept;

  void NoteOn(int note, double velocity) noexcept;  // note 0..127, velocity 0..1
  void NoteOff(int note) noexcept;
  void AllNotesOff() noexcept;

  // One (oversampled) sample of the part, given the shared noise sample.
  double Render(double noise) noexcept;
  // The same sample by the plain route: each voice's RenderWithNoise in turn. Bit for bit the same
  // as Render; kept so the batched route always has its yardstick.
  double RenderReference(double noise) noexcept;
  // The output filter alone (Render's last step).
  double FilterOutput(double x) noexcept;
  void ClearOutputFilter() noexcept;

  // --- Part settings ---
  void SetAssignMode(AssignMode mode) noexcept { mAssignMode = mode; }  // a plain store
  void SetPolyphony(int n) noexcept;                                    // 1..32
  void SetDamper(bool down) noexcept;
  void SetHoldMode(int mode) noexcept;  // HoldMode as int, clamped 0..2
  void SetTempo(double bpm) noexcept;
  void SetUnisonDetune(double x) noexcept;      // 0..1, used by the next allocations
  void SetPulseWidth(double percent) noexcept;  // the PW knob, 0..50 %

  // --- LFOs ---
  void SetLfo1Rate(double hz) noexcept;
  void SetLfo1RandomRate(double hz) noexcept;
  void SetLfo2Rate(double hz) noexcept;
  void SetLfo1SyncOn(bool on) noexcept;
  void SetLfo2SyncOn(bool on) noexcept;
  void SetLfo1SyncDiv(int division) noexcept;
  void SetLfo2SyncDiv(int division) noexcept;
  void SetLfo1Wave(LfoWave w) noexcept { mLfo1.SetWaveform(w); }

  // --- Fan-out: one value into every voice ---
  void SetAftertouch(double x) noexcept;
  void SetAftertouchSensitivity(double x) noexcept;
  void SetBendRange(double semitones) noexcept;
  void SetPitchBend(double bend) noexcept;
  void SetHpfCutoff(double hz) noexcept;
  void SetLfo1Delay(double ms) noexcept;
  void SetLfo2Mode(Lfo2Mode m) noexcept;
  void SetDynamicsSensitivity(double x) noexcept;
  void SetMasterTune(double cents) noexcept;
  void SetOctaveShift(int octaves) noexcept;
  void SetPwmAmount(double x) noexcept;
  void SetPwmPolarity(bool inverted) noexcept;
  void SetPwmSource(PwmSource s) noexcept;
  void SetPortamentoTime(double ms) noexcept;
  void SetVcoSync(VcoSyncMode m) noexcept;
  void SetVcaLfoAmount(double x) noexcept;
  void SetVcaLevel(double level) noexcept;
  void SetVcfCutoff(double hz) noexcept;
  void SetVcfEnvAmount(double knobPercent) noexcept;
  void SetVcfEnvPolarity(bool inverted) noexcept;
  void SetVcfEnvSelect(int select) noexcept;
  void SetVcfKeyFollow(double x) noexcept;
  void SetVcfLfoAmount(double octaves) noexcept;
  void SetVcfResonance(double r) noexcept;
  void SetVco1BendMode(BendMode m) noexcept;
  void SetVco2BendMode(BendMode m) noexcept;
  void SetVco1ModMode(VcoModMode m) noexcept;
  void SetVco2ModMode(VcoModMode m) noexcept;
  void SetVco1Range(int octaves) noexcept;
  void SetVco2Range(int range) noexcept;
  void SetVco1Wave(Waveform w) noexcept;
  void SetVco2Wave(Waveform w) noexcept;  // also sets the part's noise-used flag
  void SetVco2FineTune(double cents) noexcept;
  void SetVcoKeyFollow(double x) noexcept;
  void SetVcoKeyFollowSel(KeyFollowSel sel) noexcept;
  void SetVcoMix(double x) noexcept;
  void SetVcoModEnv1Amount(double semitones) noexcept;
  void SetVcoModLfoAmount(double semitones) noexcept;
  void SetXModEnv1Amount(double x) noexcept;
  void SetXModManual(double x) noexcept;
  void SetXModPolarity(bool inverted) noexcept;

  // --- Access and read-outs ---
  Voice& VoiceAt(int i) noexcept { return mVoices[size_t(i)]; }
  const Voice& VoiceAt(int i) const noexcept { return mVoices[size_t(i)]; }
  bool IsVoiceActive(int i) const noexcept { return mVoices[size_t(i)].IsActive(); }
  int VoiceNote(int i) const noexcept { return mVoiceNote[size_t(i)]; }  // -1: none
  bool IsAssigned(int i) const noexcept { return mAssigned[size_t(i)]; }
  bool IsPedalHeld(int i) const noexcept { return mPedalHeld[size_t(i)]; }
  uint64_t VoiceAge(int i) const noexcept { return mAge[size_t(i)]; }
  int ActiveVoiceCount() const noexcept;
  int CountHeldNotes() const noexcept;
  int HeldStackCount() const noexcept { return mStackCount; }
  int MonoNote() const noexcept { return mMonoNote; }
  AssignMode GetAssignMode() const noexcept { return mAssignMode; }
  int Polyphony() const noexcept { return mPolyphony; }
  int GetHoldMode() const noexcept { return static_cast<int>(mHoldMode); }
  bool DamperDown() const noexcept { return mDamper; }
  bool NoiseUsed() const noexcept { return mNoiseUsed; }
  double Tempo() const noexcept { return mTempo; }
  double SampleRate() const noexcept { return mSampleRate; }
  const Lfo& Lfo1() const noexcept { return mLfo1; }
  const Lfo& Lfo2() const noexcept { return mLfo2; }
  const BiquadSection& OutputSection(int i) const noexcept { return mOutput[size_t(i)]; }

  // Where voice i's state lives: bank BankOf(i) of BankWidthInUse() voices.
  int BankOf(int i) const noexcept { return mLanes.laneOf[size_t(i)] / mBankWidth.value; }
  int BankWidthInUse() const noexcept { return mBankWidth.value; }

  // Position of voice i of n in -1..+1 across the unison spread.
  static double UnisonSpread(int i, int n) noexcept;

 private:
  void DesignOutputFilter(double rate) noexcept;
  int AllocateVoice() const noexcept;
  void Claim(int v, int note, double velocity, bool legato, double detuneCents, double driftCents) noexcept;
  void AllocateUnison(int note, double velocity, int n, double scale) noexcept;
  void NoteOnSolo(int note, double velocity) noexcept;
  void NoteOnUnison(int note, double velocity) noexcept;
  void NoteOnSpread(int note, double velocity) noexcept;  // Unison-2 and Poly-2
  void TrimVoicesPerNote(int k) noexcept;
  void ReleaseNote(int note) noexcept;
  void ReleasePedalHeld() noexcept;
  void PushHeld(int note, double velocity) noexcept;
  bool RemoveHeld(int note) noexcept;
  bool AnyVoiceActive() const noexcept;
  void ApplyLfo1Rate() noexcept;
  void ApplyLfo2Rate() noexcept;
  void AfterVoice(int i) noexcept {
    if (!mVoices[size_t(i)].IsActive()) {
      mVoiceNote[size_t(i)] = -1;
      mAssigned[size_t(i)] = false;
    }
  }
  // Places every voice in its lane of banks of `width` (1, 2, 4 or 8), its state kept.
  void UseBankWidth(int width) noexcept;
  // Voice v (silent, about to start) moves to a free lane of the fullest bank that has one, unless
  // its own bank is as full.
  void TakeLaneInFullestBank(int v) noexcept;
  // The sounding voices leave the emptiest part-filled banks for the free lanes of the fullest ones
  // until at most one bank is part-filled: voices that fall silent leave holes a new note only
  // fills if it comes, and each bank costs the kernel as much as a full one.
  void PackSoundingVoices() noexcept;
  // Voices v and u trade lanes, each keeping its state.
  void TradeLanes(int v, int u) noexcept;
  template <typename F>
  void ForEachVoice(F&& f) noexcept {
    for (Voice& v : mVoices) f(v);
  }

  // The voices' per-sample state: lane p is lane p % B of bank p / B, the memory read as banks of
  // B = mBankWidth voices (PlaceVoice). (Before the voices: a copy assigns the banks first, then
  // each voice its own values into its own lane.)
  alignas(64) std::array<VoiceBank, kNumVoices / 4> mBanks;
  std::array<Voice, kNumVoices> mVoices;
  std::array<BiquadSection, kNumOutputSections> mOutput{};
  Lfo mLfo1, mLfo2;

  std::array<uint64_t, kNumVoices> mAge{};
  std::array<int, kNumVoices> mVoiceNote{};
  std::array<bool, kNumVoices> mAssigned{};
  std::array<bool, kNumVoices> mPedalHeld{};
  uint64_t mAgeCounter = 0;

  double mSampleRate = 48000.0;

  AssignMode mAssignMode = AssignMode::Poly1;
  double mUnisonDetune = 0.0;
  bool mNoiseUsed = false;
  HoldMode mHoldMode = HoldMode::Midi;
  bool mDamper = false;

  std::array<int, kStackSize> mStackNotes{};
  std::array<double, kStackSize> mStackVelocities{};
  int mStackCount = 0;
  int mMonoNote = -1;

  int mPolyphony = 8;
  double mTempo = 120.0;

  bool mLfo1Sync = false;
  int mLfo1Div = 8;
  bool mLfo2Sync = false;
  int mLfo2Div = 8;
  double mLfo1Rate = 5.0, mLfo1RandomRate = 5.0, mLfo2Rate = 1.0;

  bool mLowerPart = false;

  SimdPath mSimdPath = SimdPath::kScalar;  // the vector path in force, taken at Prepare
  // Voices per bank as the voices are placed now (1, 2, 4 or 8; a part not yet prepared: 1). It describes
  // this object's memory, not its contents, so a copy keeps its own: the copied values land in its voices'
  // own lanes.
  struct BankWidth {
    int value = 1;
    BankWidth() noexcept = default;
    BankWidth(const BankWidth&) noexcept {}
    BankWidth& operator=(const BankWidth&) noexcept { return *this; }
  };
  BankWidth mBankWidth;
  // Which lane holds each voice's state, and which voice each lane holds. Like the width, it
  // describes this object's memory: a copy keeps its own.
  struct LaneMap {
    std::array<uint8_t, kNumVoices> laneOf, voiceAt;
    LaneMap() noexcept {
      for (int i = 0; i < kNumVoices; ++i) laneOf[size_t(i)] = voiceAt[size_t(i)] = uint8_t(i);
    }
    LaneMap(const LaneMap&) noexcept : LaneMap() {}
    LaneMap& operator=(const LaneMap&) noexcept { return *this; }
  };
  LaneMap mLanes;
  // The voice in each lane (mLanes.voiceAt as pointers, for the kernel). A copy keeps its own.
  struct LaneVoices {
    std::array<Voice*, kNumVoices> at{};
    LaneVoices() noexcept = default;
    LaneVoices(const LaneVoices&) noexcept {}
    LaneVoices& operator=(const LaneVoices&) noexcept { return *this; }
  };
  LaneVoices mLaneVoices;
  // Voices (bit i) that sounded since their VCO-2 outputs were last cleared: a silent voice's
  // outputs need clearing once, not on every sample.
  uint32_t mVco2Pending = ~uint32_t{0};
  // Voices (bit i) that may hold a note: every voice outside it has none and is not assigned, so a
  // sample clears only the silent voices inside it (AfterVoice).
  uint32_t mMayHoldNote = ~uint32_t{0};
};

}  // namespace mv7::dsp
