// The tone part: voice allocation in every assign mode, the held-note stack of the monophonic
// modes, hold and damper, unison spread, glide after reset, tempo-synced LFOs, the pulse-width
// knob, the lower part's staggered start, starting voices filling the fullest bank, and the output
// filter against its analytic response.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <vector>

#include "dsp/voice/CpuFeatures.h"
#include "dsp/voice/ToneEngine.h"

namespace mv7::dsp {
namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = std::numbers::pi;

std::unique_ptr<ToneEngine> MakeEngine(double rate = kRate, bool lower = false) {
  auto e = std::make_unique<ToneEngine>();
  e->SetLowerPart(lower);
  e->Prepare(rate);
  e->SetVcaLevel(1.0);
  e->SetVcfCutoff(20000.0);
  for (int i = 0; i < ToneEngine::kNumVoices; ++i) {
    for (VoiceEnvelope w :
         {VoiceEnvelope::Env1Pitch, VoiceEnvelope::Env1Vcf, VoiceEnvelope::Env2Vca, VoiceEnvelope::Env2Vcf}) {
      Envelope& env = e->VoiceAt(i).Env(w);
      env.SetAttack(2.0);
      env.SetDecay(50.0);
      env.SetSustain(0.8);
      env.SetRelease(100.0);
      env.SetDynamicsOn(false);
    }
  }
  return e;
}

void Render(ToneEngine& e, int samples) {
  for (int i = 0; i < samples; ++i) e.Render(0.0);
}

// Assigned voices per note.
std::map<int, int> VoicesPerNote(const ToneEngine& e) {
  std::map<int, int> m;
  for (int i = 0; i < ToneEngine::kNumVoices; ++i)
    if (e.IsAssigned(i)) ++m[e.VoiceNote(i)];
  return m;
}

bool Releasing(const ToneEngine& e, int voice) {
  return e.VoiceAt(voice).Env(VoiceEnvelope::Env2Vca).State() == EnvelopeState::Release;
}

TEST(ToneEngine, Poly1TakesAFreeVoiceThenTheOldestReleasedThenTheOldestHeld) {
  auto e = MakeEngine();
  e->SetPolyphony(8);
  for (int n = 0; n < 8; ++n) e->NoteOn(60 + n, 0.8);
  for (int n = 0; n < 8; ++n) EXPECT_EQ(e->VoiceNote(n), 60 + n);
  EXPECT_EQ(e->ActiveVoiceCount(), 8);

  e->NoteOff(65);  // voice 5, the younger note
  e->NoteOff(63);  // voice 3, the older note
  e->NoteOn(70, 0.8);
  EXPECT_EQ(e->VoiceNote(3), 70) << "the released voice with the oldest note goes first";
  e->NoteOn(71, 0.8);
  EXPECT_EQ(e->VoiceNote(5), 71);
  e->NoteOn(72, 0.8);  // all eight held: the oldest held note is stolen
  EXPECT_EQ(e->VoiceNote(0), 72);
  EXPECT_EQ(e->ActiveVoiceCount(), 8) << "never beyond the polyphony";

  // Once a voice has fallen silent it is taken before any sounding one.
  e->NoteOff(61);
  Render(*e, int(kRate * 1.0));
  EXPECT_FALSE(e->IsVoiceActive(1));
  EXPECT_EQ(e->VoiceNote(1), -1);
  e->NoteOn(80, 0.8);
  EXPECT_EQ(e->VoiceNote(1), 80);
}

TEST(ToneEngine, Poly1RepeatedKeyRetriggersItsVoice) {
  auto e = MakeEngine();
  e->NoteOn(60, 0.5);
  e->NoteOn(64, 0.5);
  Render(*e, 100);
  e->NoteOn(60, 0.9);
  EXPECT_EQ(e->ActiveVoiceCount(), 2);
  EXPECT_EQ(e->VoiceNote(0), 60);
  EXPECT_DOUBLE_EQ(e->VoiceAt(0).Velocity(), 0.9);
}

TEST(ToneEngine, SoloReturnsLegatoToTheLowerKeyAtItsOwnVelocity) {
  auto e = MakeEngine();
  e->SetAssignMode(AssignMode::Solo);
  e->NoteOn(60, 0.3);  // C
  e->NoteOn(64, 0.9);  // E
  EXPECT_EQ(e->VoiceNote(0), 64);
  EXPECT_EQ(e->ActiveVoiceCount(), 1);
  e->NoteOff(64);
  EXPECT_EQ(e->VoiceNote(0), 60);
  EXPECT_EQ(e->VoiceAt(0).Note(), 60);
  EXPECT_DOUBLE_EQ(e->VoiceAt(0).Velocity(), 0.3);
  EXPECT_TRUE(e->IsAssigned(0));
  EXPECT_FALSE(Releasing(*e, 0));
  EXPECT_EQ(e->MonoNote(), 60);

  // Releasing the lower key while the upper one sounds changes nothing.
  e->NoteOn(64, 0.9);
  e->NoteOff(60);
  EXPECT_EQ(e->VoiceNote(0), 64);
  EXPECT_DOUBLE_EQ(e->VoiceAt(0).Velocity(), 0.9);
  EXPECT_FALSE(Releasing(*e, 0));
  e->NoteOff(64);
  EXPECT_TRUE(Releasing(*e, 0));
  EXPECT_FALSE(e->IsAssigned(0));
  EXPECT_EQ(e->MonoNote(), -1);
  EXPECT_EQ(e->HeldStackCount(), 0);
}

TEST(ToneEngine, SoloReturnsToTheLowestOfSeveralHeldKeys) {
  auto e = MakeEngine();
  e->SetAssignMode(AssignMode::Solo);
  e->NoteOn(67, 0.4);
  e->NoteOn(62, 0.5);
  e->NoteOn(70, 0.6);
  e->NoteOn(72, 0.7);
  e->NoteOff(72);
  EXPECT_EQ(e->VoiceNote(0), 62);
  EXPECT_DOUBLE_EQ(e->VoiceAt(0).Velocity(), 0.5);
}

TEST(ToneEngine, Unison1UsesAtMost24VoicesSpreadLinearlyWithDrift) {
  auto e = MakeEngine();
  e->SetAssignMode(AssignMode::Unison1);
  e->SetPolyphony(32);
  e->SetUnisonDetune(1.0);
  e->NoteOn(60, 0.8);
  EXPECT_EQ(e->ActiveVoiceCount(), 24);
  std::vector<double> detunes;
  for (int i = 0; i < ToneEngine::kNumVoices; ++i) {
    if (!e->IsVoiceActive(i)) continue;
    detunes.push_back(e->VoiceAt(i).UnisonDetune());
    EXPECT_EQ(e->VoiceAt(i).DriftDepth(), 3.0);
    EXPECT_EQ(e->VoiceNote(i), 60);
  }
  std::sort(detunes.begin(), detunes.end());
  for (size_t i = 0; i < detunes.size(); ++i) EXPECT_NEAR(detunes[i], -53.0 + 106.0 * double(i) / 23.0, 1e-9);

  // A second key moves the whole stack over without reallocating; releasing it goes back.
  e->NoteOn(67, 0.8);
  EXPECT_EQ(VoicesPerNote(*e), (std::map<int, int>{{67, 24}}));
  e->NoteOff(67);
  EXPECT_EQ(VoicesPerNote(*e), (std::map<int, int>{{60, 24}}));
  e->NoteOff(60);
  EXPECT_TRUE(VoicesPerNote(*e).empty());
}

TEST(ToneEngine, UnisonSpreadTables) {
  EXPECT_EQ(ToneEngine::UnisonSpread(0, 1), 0.0);
  const double two[] = {-1.0, 1.0};
  const double four[] = {-1.0, -0.55, 0.55, 1.0};
  const double eight[] = {-1.0, -0.78, -0.55, -0.32, 0.32, 0.55, 0.78, 1.0};
  for (int i = 0; i < 2; ++i) EXPECT_EQ(ToneEngine::UnisonSpread(i, 2), two[i]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ToneEngine::UnisonSpread(i, 4), four[i]);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ToneEngine::UnisonSpread(i, 8), eight[i]);
  EXPECT_DOUBLE_EQ(ToneEngine::UnisonSpread(1, 3), 0.0);
  EXPECT_DOUBLE_EQ(ToneEngine::UnisonSpread(5, 6), 1.0);

  // Unison-1 at polyphony 4 uses the four-voice table; a narrow detune scales it.
  auto e = MakeEngine();
  e->SetAssignMode(AssignMode::Unison1);
  e->SetPolyphony(4);
  e->SetUnisonDetune(0.5);
  e->NoteOn(60, 0.8);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(e->VoiceAt(i).UnisonDetune(), four[i] * 0.5 * 53.0);
}

TEST(ToneEngine, Unison2SharesThePolyphonyAmongTheHeldNotes) {
  auto e = MakeEngine();
  e->SetAssignMode(AssignMode::Unison2);
  e->SetPolyphony(16);
  const int expected[] = {16, 8, 4, 4, 2, 2, 2, 2, 1, 1};  // voices per note with 1..10 notes held
  for (int k = 0; k < 10; ++k) {
    e->NoteOn(48 + 3 * k, 0.8);
    const auto m = VoicesPerNote(*e);
    ASSERT_EQ(int(m.size()), k + 1) << "notes held";
    for (const auto& [note, count] : m) EXPECT_EQ(count, expected[k]) << (k + 1) << " notes, note " << note;
  }
  EXPECT_LE(e->ActiveVoiceCount(), 16);

  // Replaying a held note gives it a fresh set of voices.
  e->AllNotesOff();
  e->NoteOn(60, 0.8);
  e->NoteOn(60, 0.8);
  EXPECT_EQ(VoicesPerNote(*e), (std::map<int, int>{{60, 16}}));
}

TEST(ToneEngine, Unison2NeverUsesMoreThan24VoicesForANote) {
  auto e = MakeEngine();
  e->SetAssignMode(AssignMode::Unison2);
  e->SetPolyphony(32);
  e->NoteOn(60, 0.8);
  EXPECT_EQ(VoicesPerNote(*e), (std::map<int, int>{{60, 24}}));
  e->NoteOn(64, 0.8);
  EXPECT_EQ(VoicesPerNote(*e), (std::map<int, int>{{60, 16}, {64, 16}}));
}

TEST(ToneEngine, Poly2GivesFourVoicesWhileTheyFitElseOne) {
  auto e = MakeEngine();
  e->SetAssignMode(AssignMode::Poly2);
  e->SetPolyphony(8);
  e->SetUnisonDetune(1.0);
  e->NoteOn(60, 0.8);
  EXPECT_EQ(VoicesPerNote(*e), (std::map<int, int>{{60, 4}}));
  std::set<double> spread;
  for (int i = 0; i < 4; ++i) {
    spread.insert(e->VoiceAt(i).UnisonDetune());
    EXPECT_EQ(e->VoiceAt(i).DriftDepth(), 0.0);  // the narrow spread does not drift
  }
  EXPECT_EQ(spread, (std::set<double>{-12.0, -0.55 * 12.0, 0.55 * 12.0, 12.0}));
  e->NoteOn(64, 0.8);
  EXPECT_EQ(VoicesPerNote(*e), (std::map<int, int>{{60, 4}, {64, 4}}));
  e->NoteOn(67, 0.8);  // 8 < 4 x 3: every held note drops to one voice
  EXPECT_EQ(VoicesPerNote(*e), (std::map<int, int>{{60, 1}, {64, 1}, {67, 1}}));
  EXPECT_EQ(e->CountHeldNotes(), 3);
}

TEST(ToneEngine, UnknownAssignModeBehavesAsPoly1) {
  auto e = MakeEngine();
  e->SetAssignMode(static_cast<AssignMode>(7));
  e->NoteOn(60, 0.8);
  e->NoteOn(64, 0.8);
  EXPECT_EQ(VoicesPerNote(*e), (std::map<int, int>{{60, 1}, {64, 1}}));
  e->NoteOff(60);
  EXPECT_EQ(VoicesPerNote(*e), (std::map<int, int>{{64, 1}}));
}

TEST(ToneEngine, HoldOnIgnoresNoteOffsUntilItIsSwitchedOff) {
  for (int leaveTo : {int(HoldMode::Midi), int(HoldMode::Off)}) {
    auto e = MakeEngine();
    e->SetHoldMode(int(HoldMode::On));
    e->NoteOn(60, 0.8);
    e->NoteOn(64, 0.8);
    e->NoteOff(60);
    e->NoteOff(64);
    Render(*e, 1000);
    EXPECT_TRUE(e->IsAssigned(0));
    EXPECT_FALSE(Releasing(*e, 0));
    e->SetHoldMode(leaveTo);
    EXPECT_TRUE(VoicesPerNote(*e).empty());
    EXPECT_TRUE(Releasing(*e, 0));
    EXPECT_TRUE(Releasing(*e, 1));
  }
  auto e = MakeEngine();
  e->SetHoldMode(9);  // clamped to Off
  EXPECT_EQ(e->GetHoldMode(), int(HoldMode::Off));
}

TEST(ToneEngine, DamperKeepsReleasedKeysSoundingUntilItIsLifted) {
  auto e = MakeEngine();
  e->SetDamper(true);
  e->NoteOn(60, 0.8);
  e->NoteOn(64, 0.8);
  e->NoteOff(60);
  Render(*e, 1000);
  EXPECT_TRUE(e->IsPedalHeld(0));
  EXPECT_FALSE(e->IsAssigned(0));
  EXPECT_FALSE(Releasing(*e, 0));

  // The same key again takes back the voice the pedal was holding.
  e->NoteOn(60, 0.8);
  EXPECT_EQ(e->ActiveVoiceCount(), 2);
  EXPECT_TRUE(e->IsAssigned(0));
  EXPECT_FALSE(e->IsPedalHeld(0));
  e->NoteOff(60);
  e->NoteOff(64);
  EXPECT_TRUE(e->IsPedalHeld(0));
  EXPECT_TRUE(e->IsPedalHeld(1));

  e->SetDamper(false);
  EXPECT_FALSE(e->IsPedalHeld(0));
  EXPECT_TRUE(Releasing(*e, 0));
  EXPECT_TRUE(Releasing(*e, 1));
}

TEST(ToneEngine, DamperIsIgnoredOutsideHoldModeMidi) {
  auto e = MakeEngine();
  e->SetHoldMode(int(HoldMode::Off));
  e->SetDamper(true);
  e->NoteOn(60, 0.8);
  e->NoteOff(60);
  EXPECT_FALSE(e->IsPedalHeld(0));
  EXPECT_TRUE(Releasing(*e, 0));
}

TEST(ToneEngine, ChangingTheHoldModeReleasesPedalHeldVoices) {
  auto e = MakeEngine();
  e->SetDamper(true);
  e->NoteOn(60, 0.8);
  e->NoteOff(60);
  ASSERT_TRUE(e->IsPedalHeld(0));
  e->SetHoldMode(int(HoldMode::Off));
  EXPECT_FALSE(e->DamperDown());
  EXPECT_FALSE(e->IsPedalHeld(0));
  EXPECT_TRUE(Releasing(*e, 0));
}

TEST(ToneEngine, AllNotesOffReleasesEverythingAndForgetsTheStack) {
  auto e = MakeEngine();
  e->SetAssignMode(AssignMode::Solo);
  e->SetDamper(true);
  e->NoteOn(60, 0.8);
  e->NoteOn(62, 0.8);
  e->AllNotesOff();
  EXPECT_TRUE(Releasing(*e, 0));
  EXPECT_FALSE(e->IsAssigned(0));
  EXPECT_FALSE(e->DamperDown());
  EXPECT_EQ(e->HeldStackCount(), 0);
  EXPECT_EQ(e->MonoNote(), -1);
  Render(*e, int(kRate * 1.0));
  EXPECT_EQ(e->ActiveVoiceCount(), 0);
}

TEST(ToneEngine, FirstNoteAfterResetNeverGlides) {
  auto e = MakeEngine();
  e->SetAssignMode(AssignMode::Solo);
  e->SetPortamentoTime(500.0);
  e->NoteOn(48, 0.8);
  Render(*e, 10);
  EXPECT_DOUBLE_EQ(e->VoiceAt(0).GlideCurrent(), 48.0);
  e->NoteOn(72, 0.8);
  Render(*e, 10);
  EXPECT_LT(e->VoiceAt(0).GlideCurrent(), 50.0);  // glides from 48
  e->Reset();
  e->NoteOn(72, 0.8);
  Render(*e, 1);
  EXPECT_DOUBLE_EQ(e->VoiceAt(0).GlideCurrent(), 72.0);
  e->Prepare(kRate * 2);
  e->NoteOn(36, 0.8);
  Render(*e, 1);
  EXPECT_DOUBLE_EQ(e->VoiceAt(0).GlideCurrent(), 36.0);
}

TEST(ToneEngine, SoundsAndFallsSilent) {
  auto e = MakeEngine();
  e->NoteOn(57, 1.0);
  double energy = 0.0;
  for (int i = 0; i < 4800; ++i) {
    const double y = e->Render(0.0);
    if (i >= 480) energy += y * y;
  }
  EXPECT_GT(std::sqrt(energy / 4320.0), 0.05);
  e->NoteOff(57);
  Render(*e, int(kRate * 1.0));  // 100 ms to fall by 9x: about 0.52 s down to the envelope's end
  EXPECT_EQ(e->ActiveVoiceCount(), 0);
  EXPECT_EQ(e->VoiceNote(0), -1);
  double tail = 0.0;
  for (int i = 0; i < 4800; ++i) tail = std::max(tail, std::fabs(e->Render(0.0)));
  EXPECT_LT(tail, 1e-6);
}

// A voice silenced from outside the part (not by its envelope) holds no note after the part's next
// sample; the others keep theirs.
TEST(ToneEngine, AVoiceSilencedFromOutsideHoldsNoNoteAfterTheNextSample) {
  auto e = MakeEngine();
  for (int note : {60, 64, 67}) e->NoteOn(note, 0.8);
  Render(*e, 100);
  e->VoiceAt(1).Reset();
  ASSERT_EQ(e->VoiceNote(1), 64);
  e->Render(0.0);
  EXPECT_EQ(e->VoiceNote(1), -1);
  EXPECT_FALSE(e->IsAssigned(1));
  for (int v : {0, 2}) {
    EXPECT_TRUE(e->IsAssigned(v)) << "voice " << v;
    EXPECT_EQ(e->VoiceNote(v), v == 0 ? 60 : 67);
  }
  e->NoteOn(72, 0.8);  // the freed voice is the free one
  EXPECT_EQ(e->VoiceNote(1), 72);
}

// A voice that starts takes a free lane in the fullest bank, and voices left alone in part-filled
// banks when others fall silent move together; every voice keeps the number the assign mode gave
// it and its state, and a copy (whose lanes are still in voice order) and the plain route render
// the same bits.
TEST(ToneEngine, SoundingVoicesFillAsFewBanksAsTheyCanAndKeepTheirNumbers) {
  if (!Avx2Available()) GTEST_SKIP() << "banks of four come with AVX2";
  ForceSimdPath(SimdPath::kAvx2);  // banks of four
  auto e = MakeEngine();
  ClearSimdPathOverride();
  ASSERT_EQ(e->BankWidthInUse(), 4);
  e->SetPolyphony(12);
  const auto banksInUse = [&e] {
    std::set<int> banks;
    for (int v = 0; v < ToneEngine::kNumVoices; ++v)
      if (e->IsVoiceActive(v)) banks.insert(e->BankOf(v));
    return banks.size();
  };
  // Voices 0-3 | 4-7 | 8, 9; then all but voices 3, 6 and 9 end, one in each bank.
  for (int note : {60, 62, 64, 65, 67, 69, 71, 72, 74, 76}) e->NoteOn(note, 0.8);
  Render(*e, 2000);
  EXPECT_EQ(banksInUse(), 3u);
  for (int note : {60, 62, 64, 67, 69, 72, 74}) e->NoteOff(note);
  auto plain = std::make_unique<ToneEngine>(*e);
  for (int i = 0; i < int(kRate * 1.0); ++i) ASSERT_EQ(e->Render(0.0), plain->RenderReference(0.0)) << i;
  ASSERT_EQ(e->ActiveVoiceCount(), 3);
  EXPECT_EQ(banksInUse(), 1u) << "the three left move into one bank";
  for (const auto& [voice, note] : {std::pair{3, 65}, std::pair{6, 71}, std::pair{9, 76}}) {
    EXPECT_TRUE(e->IsVoiceActive(voice));
    EXPECT_EQ(e->VoiceNote(voice), note) << "voice " << voice;
  }

  // The bank the three share is the fullest with room until it is full; the next voice starts
  // where it is.
  const int shared = e->BankOf(3), own = e->BankOf(1);
  ASSERT_NE(own, shared);
  for (const auto& [note, voice] : {std::pair{77, 0}, std::pair{79, 1}}) {
    e->NoteOn(note, 0.8);
    EXPECT_EQ(e->VoiceNote(voice), note);
    EXPECT_TRUE(e->IsVoiceActive(voice));
  }
  EXPECT_EQ(e->BankOf(0), shared);
  EXPECT_EQ(e->BankOf(1), own) << "no bank with room is fuller than voice 1's own";
  EXPECT_EQ(banksInUse(), 2u);

  auto copy = std::make_unique<ToneEngine>(*e);
  plain = std::make_unique<ToneEngine>(*e);
  double energy = 0.0;
  for (int i = 0; i < 4000; ++i) {
    const double y = e->Render(0.0);
    energy += y * y;
    ASSERT_EQ(y, copy->Render(0.0)) << "sample " << i;
    ASSERT_EQ(y, plain->RenderReference(0.0)) << "sample " << i;
  }
  EXPECT_GT(energy, 1.0);
}

TEST(ToneEngine, SyncedLfosFollowTheTempo) {
  auto e = MakeEngine();
  e->SetLfo1Rate(7.0);
  e->SetLfo1RandomRate(3.0);
  EXPECT_NEAR(e->Lfo1().RateHz(), 7.0, 1e-9);
  e->SetLfo1SyncOn(true);  // 1/4 at 120 bpm: 2 Hz, the random wave too
  EXPECT_NEAR(e->Lfo1().RateHz(), 2.0, 1e-9);
  EXPECT_NEAR(e->Lfo1().RandomRateHz(), 2.0, 1e-9);
  e->SetLfo1Rate(9.0);  // stored, not applied while synced
  EXPECT_NEAR(e->Lfo1().RateHz(), 2.0, 1e-9);
  e->SetTempo(90.0);
  EXPECT_NEAR(e->Lfo1().RateHz(), 1.5, 1e-9);
  for (double bad : {0.0, -10.0, std::nan("")}) {
    e->SetTempo(bad);
    EXPECT_EQ(e->Tempo(), 90.0);
    EXPECT_NEAR(e->Lfo1().RateHz(), 1.5, 1e-9);
  }
  e->SetLfo1SyncDiv(5);  // 1/2: two beats per cycle
  EXPECT_NEAR(e->Lfo1().RateHz(), 0.75, 1e-9);
  e->SetLfo1SyncOn(false);
  EXPECT_NEAR(e->Lfo1().RateHz(), 9.0, 1e-9);
  EXPECT_NEAR(e->Lfo1().RandomRateHz(), 3.0, 1e-9);

  e->SetLfo2Rate(0.5);
  e->SetLfo2SyncOn(true);
  e->SetLfo2SyncDiv(21);  // 1/64T at 90 bpm: 36 Hz
  EXPECT_NEAR(e->Lfo2().RateHz(), 36.0, 1e-9);
}

TEST(ToneEngine, ChangingASyncedDivisionRestartsTheLfo) {
  auto e = MakeEngine();
  e->SetLfo1SyncOn(true);
  Render(*e, 5000);
  ASSERT_GT(e->Lfo1().Phase(), 0.0);
  e->SetLfo1SyncDiv(8);  // the same division: keeps running
  EXPECT_GT(e->Lfo1().Phase(), 0.0);
  e->SetLfo1SyncDiv(3);
  EXPECT_EQ(e->Lfo1().Phase(), 0.0);

  // A synced LFO also restarts with the first note when nothing sounds.
  Render(*e, 5000);
  e->NoteOn(60, 0.8);
  EXPECT_EQ(e->Lfo1().Phase(), 0.0);
  Render(*e, 100);
  e->NoteOn(64, 0.8);
  EXPECT_GT(e->Lfo1().Phase(), 0.0);
}

TEST(ToneEngine, PulseWidthKnobMapsToTheDutyCycle) {
  struct Case {
    double percent, duty;
  };
  const Case cases[] = {{50.0, 0.5},
                        {60.0, 0.5},
                        {2.5, 0.014},
                        {0.0, 0.0},
                        {-5.0, 0.0},
                        {1.25, 0.007},
                        {25.0, 0.5 - 50.0 / 95.0 * 0.486}};
  auto e = MakeEngine();
  for (const Case& c : cases) {
    e->SetPulseWidth(c.percent);
    for (int i = 0; i < ToneEngine::kNumVoices; ++i)
      ASSERT_NEAR(e->VoiceAt(i).BasePulseWidth(), c.duty, 1e-12) << c.percent << " voice " << i;
  }
}

TEST(ToneEngine, PolyphonyIsClamped) {
  auto e = MakeEngine();
  e->SetPolyphony(0);
  EXPECT_EQ(e->Polyphony(), 1);
  e->SetPolyphony(-3);
  EXPECT_EQ(e->Polyphony(), 1);
  e->SetPolyphony(40);
  EXPECT_EQ(e->Polyphony(), 32);
  e->SetPolyphony(1);
  e->NoteOn(60, 0.8);
  e->NoteOn(62, 0.8);
  EXPECT_EQ(e->ActiveVoiceCount(), 1);
  EXPECT_EQ(e->VoiceNote(0), 62);
}

TEST(ToneEngine, NoiseUsedFollowsTheVco2Waveform) {
  auto e = MakeEngine();
  EXPECT_FALSE(e->NoiseUsed());
  e->SetVco2Wave(Waveform::Noise);
  EXPECT_TRUE(e->NoiseUsed());
  e->SetVco2Wave(Waveform::Pulse);
  EXPECT_FALSE(e->NoiseUsed());
}

TEST(ToneEngine, VoicesStartStaggeredAndTheLowerPartIsDetuned) {
  auto upper = MakeEngine();
  std::set<double> phases;
  for (int i = 0; i < ToneEngine::kNumVoices; ++i) phases.insert(upper->VoiceAt(i).Vco1().Phase());
  EXPECT_EQ(phases.size(), 32u);
  EXPECT_EQ(upper->VoiceAt(0).Vco1().Phase(), 0.0);

  auto lower = MakeEngine(kRate, true);
  std::set<double> detunes;
  lower->SetPolyphony(8);
  for (int i = 0; i < 8; ++i) lower->NoteOn(40 + i, 0.8);
  for (int i = 0; i < 8; ++i) {
    const Voice& v = lower->VoiceAt(i);
    const double cents = 1200.0 * std::log2(v.Vco1BaseHz() / (440.0 * std::pow(2.0, (v.Note() - 69) / 12.0)));
    EXPECT_LE(std::fabs(cents), 1.5) << i;
    detunes.insert(cents);
  }
  EXPECT_GE(detunes.size(), 7u);
  // The upper part plays in tune.
  upper->NoteOn(69, 0.8);
  EXPECT_NEAR(upper->VoiceAt(0).Vco1BaseHz(), 440.0, 1e-9);
}

// The output filter against the cookbook sections' analogue prototypes, evaluated at the
// prewarped frequency: low shelf 310.94 Hz +8.78 dB, peak 2553.23 Hz +2 dB, high shelf
// 14678.61 Hz -4 dB, and the eighth-order Butterworth low-pass at min(0.45 fs, 22 kHz x fs/48k).
std::complex<double> Prototype(double f, double fs) {
  using C = std::complex<double>;
  auto at = [&](double f0) { return C(0.0, std::tan(kPi * f / fs) / std::tan(kPi * f0 / fs)); };
  auto lowShelf = [](C s, double db, double q) {
    const double a = std::pow(10.0, db / 40.0), k = std::sqrt(a) / q;
    return a * (s * s + k * s + a) / (a * s * s + k * s + 1.0);
  };
  auto highShelf = [](C s, double db, double q) {
    const double a = std::pow(10.0, db / 40.0), k = std::sqrt(a) / q;
    return a * (a * s * s + k * s + 1.0) / (s * s + k * s + a);
  };
  auto peak = [](C s, double db, double q) {
    const double a = std::pow(10.0, db / 40.0);
    return (s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0);
  };
  C h = lowShelf(at(310.94), 8.78, 0.378) * peak(at(2553.23), 2.0, 0.428) *
        highShelf(at(14678.61), -4.0, 0.799);
  const double fc = std::min(0.45 * fs, 22000.0 * fs / 48000.0);
  for (double q : {0.5098, 0.6013, 0.9, 2.5629}) {
    const C s = at(fc);
    h *= 1.0 / (s * s + s / q + 1.0);
  }
  return h;
}

double MeasureGainDb(ToneEngine& e, double f, double fs) {
  e.ClearOutputFilter();
  const double w = 2.0 * kPi * f / fs;
  // Settle, then project onto sine and cosine over a whole number of cycles.
  const long settle = long(fs * 0.2);
  long n = 0;
  for (; n < settle; ++n) e.FilterOutput(f > 0.0 ? std::sin(w * double(n)) : 1.0);
  long len = long(fs * 0.5);
  if (f > 0.0) {
    const double cycles = std::round(f * double(len) / fs);
    len = long(std::llround(cycles * fs / f));
  }
  double a = 0.0, b = 0.0;
  for (long k = 0; k < len; ++k, ++n) {
    const double y = e.FilterOutput(f > 0.0 ? std::sin(w * double(n)) : 1.0);
    if (f > 0.0) {
      a += y * std::sin(w * double(n));
      b += y * std::cos(w * double(n));
    } else {
      a += y;
    }
  }
  const double gain = f > 0.0 ? 2.0 * std::sqrt(a * a + b * b) / double(len) : a / double(len);
  return 20.0 * std::log10(gain);
}

TEST(ToneEngine, OutputFilterMatchesItsAnalyticResponse) {
  for (double fs : {48000.0, 96000.0}) {
    auto e = MakeEngine(fs);
    for (double f : {50.0, 310.94, 1000.0, 2553.23, 8000.0, 14678.61, 18000.0}) {
      const double expected = 20.0 * std::log10(std::abs(Prototype(f, fs)));
      EXPECT_NEAR(MeasureGainDb(*e, f, fs), expected, 0.01) << fs << " Hz rate, " << f << " Hz";
    }
    EXPECT_NEAR(MeasureGainDb(*e, 0.0, fs), 8.78, 0.001) << "DC: the low shelf alone";
    // At its corner the low-pass alone is 3 dB down: what the EQ sections leave of the total.
    const double fc = std::min(0.45 * fs, 22000.0 * fs / 48000.0);
    const double eqOnly =
        20.0 * std::log10(std::abs(Prototype(fc, fs))) - 20.0 * std::log10(0.5098 * 0.6013 * 0.9 * 2.5629);
    EXPECT_NEAR(MeasureGainDb(*e, fc, fs) - eqOnly, -3.01, 0.02) << fs;
  }
}

}  // namespace
}  // namespace mv7::dsp
