// The voice: base pitch over note, octave shift, VCO ranges, fine tune and key-follow select; the
// fine and mix laws; the rendered pitch; glide (none on the first note after reset); drift; the
// filter's envelope floors, polarity and aftertouch opening; the tremolo range; a retrigger that
// carries on from the current level; onset, release to silence and a finite output under extremes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/voice/Voice.h"

namespace mv7::dsp {
namespace {

constexpr double kRate = 48000.0;

// Frequency of a note n semitones away from A4.
double FromA4(double semitones) { return 440.0 * std::pow(2.0, semitones / 12.0); }

void SetAllEnvelopes(Voice& v, double a, double d, double s, double r) {
  for (VoiceEnvelope w :
       {VoiceEnvelope::Env1Pitch, VoiceEnvelope::Env1Vcf, VoiceEnvelope::Env2Vca, VoiceEnvelope::Env2Vcf}) {
    Envelope& e = v.Env(w);
    e.SetAttack(a);
    e.SetDecay(d);
    e.SetSustain(s);
    e.SetRelease(r);
    e.SetDynamicsOn(false);  // gate gain 1 whatever the velocity
  }
}

// A prepared voice with an open filter, full level, short envelopes and no velocity response.
std::unique_ptr<Voice> MakeVoice(double rate = kRate) {
  auto v = std::make_unique<Voice>();
  v->Prepare(rate);
  v->SetVcaLevel(1.0);
  v->SetVcfCutoff(20000.0);
  v->SetVcfResonance(0.0);
  SetAllEnvelopes(*v, 2.0, 100.0, 1.0, 50.0);
  v->Reset();
  return v;
}

std::vector<double> Render(Voice& v, int n, double lfo1 = 0.0, double lfo2 = 0.0) {
  std::vector<double> out(static_cast<size_t>(n));
  for (double& x : out) x = v.RenderWithNoise(0.0, lfo1, lfo2);
  return out;
}

double Rms(const std::vector<double>& x, size_t from = 0) {
  double s = 0.0;
  for (size_t i = from; i < x.size(); ++i) s += x[i] * x[i];
  return std::sqrt(s / double(x.size() - from));
}

// Fundamental from the upward zero crossings (interpolated), over the whole signal.
double MeasurePitch(const std::vector<double>& x, double rate) {
  double first = -1.0, last = -1.0;
  int count = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0.0 && x[i] >= 0.0) {
      const double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0.0) first = t;
      last = t;
      ++count;
    }
  }
  return count > 1 ? (count - 1) * rate / (last - first) : 0.0;
}

TEST(Voice, BasePitchOverNoteOctaveRangesFineAndKeyFollow) {
  struct Case {
    const char* what;
    int note, octave, range1, range2;
    double fineCents, keyFollow;
    KeyFollowSel sel;
    double vco1FromA4, vco2FromA4;  // expected semitones from A4
  };
  const Case cases[] = {
      {"A4 at 8'", 69, 0, 0, 3, 0.0, 1.0, KeyFollowSel::Off, 0.0, 0.0},
      {"middle C", 60, 0, 0, 3, 0.0, 1.0, KeyFollowSel::Off, -9.0, -9.0},
      {"octave shift up", 69, 1, 0, 3, 0.0, 1.0, KeyFollowSel::Off, 12.0, 12.0},
      {"octave shift down twice", 69, -2, 0, 3, 0.0, 1.0, KeyFollowSel::Off, -24.0, -24.0},
      {"VCO-1 range +2, VCO-2 32'", 69, 0, 2, 1, 0.0, 1.0, KeyFollowSel::Off, 24.0, -24.0},
      {"VCO-1 range -1, VCO-2 2'", 69, 0, -1, 5, 0.0, 1.0, KeyFollowSel::Off, -12.0, 24.0},
      {"VCO-2 fine +50 cents", 69, 0, 0, 3, 50.0, 1.0, KeyFollowSel::Off, 0.0, 0.5},
      {"VCO-2 fine -25 cents at 16'", 69, 0, 0, 2, -25.0, 1.0, KeyFollowSel::Off, 0.0, -12.25},
      // HI ignores the fine cents: centre position (0 cents) gives 48.89 semitones above 8'.
      {"VCO-2 HI, centre", 69, 0, 0, 6, 0.0, 1.0, KeyFollowSel::Off, 0.0, 48.89},
      {"VCO-2 HI, fine right", 69, 0, 0, 6, 50.0, 1.0, KeyFollowSel::Off, 0.0, 71.96},
      // LOW: whole semitones from the fine position, -72 .. -24.
      {"VCO-2 LOW, fine right (cap)", 69, 0, 0, 0, 50.0, 1.0, KeyFollowSel::Off, 0.0, -24.0},
      {"VCO-2 LOW, centre", 69, 0, 0, 0, 0.0, 1.0, KeyFollowSel::Off, 0.0, -47.0},
      {"VCO-2 LOW, fine left", 69, 0, 0, 0, -50.0, 1.0, KeyFollowSel::Off, 0.0, -72.0},
      // Key follow scales the distance from middle C of the selected VCO only.
      {"half key follow on VCO-1", 72, 0, 0, 3, 0.0, 0.5, KeyFollowSel::Vco1, -9.0 + 6.0, 3.0},
      {"no key follow on VCO-2", 84, 0, 0, 3, 0.0, 0.0, KeyFollowSel::Vco2, 15.0, -9.0},
      {"key follow with octave shift", 60, 1, 0, 3, 0.0, 0.0, KeyFollowSel::Vco1, -9.0, 3.0},
      {"key follow off ignores the amount", 81, 0, 0, 3, 0.0, 0.0, KeyFollowSel::Off, 12.0, 12.0},
  };
  for (const Case& c : cases) {
    auto v = MakeVoice();
    v->SetOctaveShift(c.octave);
    v->SetVco1Range(c.range1);
    v->SetVco2Range(c.range2);
    v->SetVco2FineTune(c.fineCents);
    v->SetVcoKeyFollow(c.keyFollow);
    v->SetVcoKeyFollowSel(c.sel);
    v->NoteOn(c.note, 1.0, false);
    EXPECT_NEAR(v->Vco1BaseHz(), FromA4(c.vco1FromA4), 1e-9 * FromA4(c.vco1FromA4)) << c.what;
    EXPECT_NEAR(v->Vco2BaseHz(), FromA4(c.vco2FromA4), 1e-9 * FromA4(c.vco2FromA4)) << c.what;
  }
}

TEST(Voice, TuningOffsetsAndTheirLimits) {
  auto v = MakeVoice();
  v->NoteOn(69, 1.0, false);
  v->SetMasterTune(100.0);
  EXPECT_NEAR(v->Vco1BaseHz(), FromA4(1.0), 1e-9);
  v->SetMasterTune(250.0);  // clamped to +-100 cents
  EXPECT_NEAR(v->Vco1BaseHz(), FromA4(1.0), 1e-9);
  v->SetMasterTune(0.0);
  v->SetUnisonDetune(-30.0);
  EXPECT_NEAR(v->Vco2BaseHz(), FromA4(-0.3), 1e-9);
  v->SetUnisonDetune(0.0);
  v->SetPhasePreset(true, 1.25, 1.5);  // detune counts only while the preset is on
  EXPECT_NEAR(v->Vco1BaseHz(), FromA4(0.015), 1e-9);
  v->SetPhasePreset(false, 0.25, 1.5);
  EXPECT_NEAR(v->Vco1BaseHz(), 440.0, 1e-9);
  v->SetOctaveShift(5);
  EXPECT_NEAR(v->Vco1BaseHz(), 1760.0, 1e-9);  // clamped to +2
  v->SetVco2Range(9);                          // clamped to HI
  v->SetVco2FineTune(0.0);
  EXPECT_NEAR(v->Vco2BaseHz(), FromA4(24.0 + 48.89), 1e-6);
}

TEST(Voice, FineTuneFindsTheKnobPositionFromTheTable) {
  struct Case {
    double cents, position;
  };
  const Case cases[] = {{0.0, 0.5},
                        {49.862823, 1.0},
                        {50.0, 1.0},
                        {-60.0, 0.0},
                        {-5.611897, 0.45},
                        {8.411038, 0.60},
                        {-27.878933, 0.15},
                        // Between 60 % (8.411038) and 65 % (11.20527).
                        {10.0, (60.0 + 5.0 * (10.0 - 8.411038) / (11.20527 - 8.411038)) / 100.0}};
  for (const Case& c : cases) {
    auto v = MakeVoice();
    v->SetVco2FineTune(c.cents);
    EXPECT_NEAR(v->Vco2FinePosition(), c.position, 1e-12) << c.cents;
  }
}

TEST(Voice, MixLawKeepsTheGainsOnAUnitCurve) {
  auto v = MakeVoice();
  for (double x : {0.0, 0.05, -1.0}) {
    v->SetVcoMix(x);
    EXPECT_DOUBLE_EQ(v->Vco1Gain(), 1.0) << x;
    EXPECT_DOUBLE_EQ(v->Vco2Gain(), 0.0) << x;
  }
  v->SetVcoMix(1.0);
  EXPECT_DOUBLE_EQ(v->Vco1Gain(), 0.0);
  EXPECT_DOUBLE_EQ(v->Vco2Gain(), 1.0);
  double previous = 0.0;
  for (int i = 2; i <= 20; ++i) {
    v->SetVcoMix(i / 20.0);
    // The 2.55-norm of the two gains is 1 everywhere, and VCO-2 rises monotonically.
    EXPECT_NEAR(std::pow(v->Vco1Gain(), 2.55) + std::pow(v->Vco2Gain(), 2.55), 1.0, 1e-12) << i;
    EXPECT_GT(v->Vco2Gain(), previous) << i;
    previous = v->Vco2Gain();
  }
}

TEST(Voice, RendersThePitchOfTheChosenOscillator) {
  struct Case {
    double mix;
    int range2, note;
    double hz;
  };
  for (const Case c : {Case{0.0, 3, 69, 440.0}, Case{1.0, 2, 69, 220.0}, Case{0.0, 3, 57, 220.0}}) {
    auto v = MakeVoice();
    v->SetVco1Wave(Waveform::Triangle);
    v->SetVco2Wave(Waveform::Triangle);
    v->SetVcoMix(c.mix);
    v->SetVco2Range(c.range2);
    v->NoteOn(c.note, 1.0, false);
    const auto out = Render(*v, int(kRate));
    const std::vector<double> tail(out.begin() + 4800, out.end());
    // Drift moves each oscillator by at most 0.2 cents here.
    EXPECT_NEAR(MeasurePitch(tail, kRate), c.hz, c.hz * 0.0003) << c.mix << " " << c.note;
  }
}

TEST(Voice, FirstNoteAfterResetNeverGlides) {
  auto v = MakeVoice();
  v->SetPortamentoTime(200.0);
  v->NoteOn(48, 1.0, false);
  Render(*v, 10);
  EXPECT_DOUBLE_EQ(v->GlideCurrent(), 48.0);
  v->NoteOn(60, 1.0, false);  // the second note glides from the first
  Render(*v, 10);
  EXPECT_LT(v->GlideCurrent(), 49.0);
  Render(*v, int(kRate * 0.2));
  EXPECT_NEAR(v->GlideCurrent(), 60.0 - 12.0 * 0.1, 0.3);  // about 90 % of the way after the glide time
  Render(*v, int(kRate * 0.5));
  EXPECT_NEAR(v->GlideCurrent(), 60.0, 0.01);
  // The glide is part of the played pitch: VCO-1 runs at the glided note, not the target.
  v->NoteOn(72, 1.0, false);
  Render(*v, int(kRate * 0.05));
  const double playedNote = 69.0 + 12.0 * std::log2(v->Vco1().Increment() * kRate / 440.0);
  EXPECT_NEAR(playedNote, v->GlideCurrent(), 0.01);

  v->Reset();
  v->NoteOn(36, 1.0, false);
  Render(*v, 1);
  EXPECT_DOUBLE_EQ(v->GlideCurrent(), 36.0);
}

TEST(Voice, GlideTimeZeroJumpsAtOnce) {
  auto v = MakeVoice();
  v->SetPortamentoTime(0.0);
  EXPECT_EQ(v->GlideCoefficient(), 1.0);
  v->NoteOn(48, 1.0, false);
  Render(*v, 5);
  v->NoteOn(72, 1.0, false);
  Render(*v, 1);
  EXPECT_DOUBLE_EQ(v->GlideCurrent(), 72.0);
  v->SetPortamentoTime(0.01);  // shorter than a sample: also a jump
  EXPECT_EQ(v->GlideCoefficient(), 1.0);
  v->SetPortamentoTime(-5.0);
  EXPECT_EQ(v->GlideCoefficient(), 1.0);
}

TEST(Voice, DriftIsDifferentialAtDepthZeroAndCommonWithDepth) {
  for (double depth : {0.0, 3.0}) {
    auto v = MakeVoice();
    v->SeedDrift(5);
    v->SetDriftDepth(depth);
    v->NoteOn(60, 1.0, false);
    double maxDiff = 0.0, maxCommon = 0.0;
    for (int block = 0; block < 2000; ++block) {
      Render(*v, 64 * 20);
      const double d1 = v->Vco1Drift() * 1200.0, d2 = v->Vco2Drift() * 1200.0;  // cents
      maxDiff = std::max(maxDiff, std::fabs(d1 - d2) / 2.0);
      maxCommon = std::max(maxCommon, std::fabs(d1 + d2) / 2.0);
      EXPECT_LE(std::fabs(d1 - d2) / 2.0, 0.2 + 1e-12);
      EXPECT_LE(std::fabs(d1 + d2) / 2.0, depth + 1e-12);
    }
    EXPECT_GT(maxDiff, 0.1) << depth;
    if (depth == 0.0)
      EXPECT_EQ(maxCommon, 0.0);
    else
      EXPECT_GT(maxCommon, 1.0);
  }
}

TEST(Voice, InvertedEnvelopeClosesToTheBottomOfTheKnobWithoutAStageFloor) {
  auto v = MakeVoice();
  v->SetVcfCutoff(2000.0);
  v->SetVcfEnvAmount(100.0);
  v->SetVcfEnvPolarity(true);
  v->Env(VoiceEnvelope::Env1Vcf).SetSustain(1.0);
  v->Reset();
  v->NoteOn(60, 1.0, false);
  Render(*v, int(kRate * 0.2));  // in sustain at full level: 2000 Hz minus 100 knob-% -> 0 % = 5 Hz
  EXPECT_DOUBLE_EQ(v->Vcf().Cutoff(), 5.0);

  // Key follow an octave below middle C halves it: 2.5 Hz, kept since no floor applies.
  auto w = MakeVoice();
  w->SetVcfCutoff(2000.0);
  w->SetVcfEnvAmount(100.0);
  w->SetVcfEnvPolarity(true);
  w->SetVcfKeyFollow(1.0);
  w->Env(VoiceEnvelope::Env1Vcf).SetSustain(1.0);
  w->Reset();
  w->NoteOn(48, 1.0, false);
  Render(*w, int(kRate * 0.2));
  EXPECT_NEAR(w->Vcf().Cutoff(), 2.5, 1e-9);
}

TEST(Voice, NormalEnvelopeKeepsItsStageFloors) {
  // Base 100 Hz, a small envelope amount held in sustain, key follow five octaves down:
  // about 3 Hz before the floor, which in the sustain stage is 15 Hz.
  auto v = MakeVoice();
  v->SetVcfCutoff(100.0);
  v->SetVcfEnvAmount(1.0);
  v->SetVcfKeyFollow(1.0);
  v->Env(VoiceEnvelope::Env1Vcf).SetSustain(0.5);
  v->Env(VoiceEnvelope::Env1Vcf).SetDecay(1.0);
  v->Reset();
  v->NoteOn(0, 1.0, false);
  Render(*v, int(kRate * 0.3));
  EXPECT_EQ(v->Env(VoiceEnvelope::Env1Vcf).State(), EnvelopeState::Sustain);
  EXPECT_DOUBLE_EQ(v->Vcf().Cutoff(), 15.0);

  // The same with inverted polarity has no floor.
  auto w = MakeVoice();
  w->SetVcfCutoff(100.0);
  w->SetVcfEnvAmount(1.0);
  w->SetVcfEnvPolarity(true);
  w->SetVcfKeyFollow(1.0);
  w->Env(VoiceEnvelope::Env1Vcf).SetSustain(0.5);
  w->Env(VoiceEnvelope::Env1Vcf).SetDecay(1.0);
  w->Reset();
  w->NoteOn(0, 1.0, false);
  Render(*w, int(kRate * 0.3));
  EXPECT_LT(w->Vcf().Cutoff(), 5.0);
  EXPECT_GE(w->Vcf().Cutoff(), 1.0);
}

TEST(Voice, AftertouchOpensTheFilterInVcfModeAndGivesNoVibrato) {
  struct Result {
    double cutoff, minInc, maxInc;
  };
  auto run = [](Lfo2Mode mode, double aftertouch) {
    auto v = MakeVoice();
    v->SetVcfCutoff(200.0);
    v->SetLfo2Mode(mode);
    v->SetAftertouch(aftertouch);
    v->SetAftertouchSensitivity(1.0);
    v->NoteOn(60, 1.0, false);
    Result r{0.0, 1e9, -1e9};
    for (int i = 0; i < 4800; ++i) {
      v->RenderWithNoise(0.0, 0.0, std::sin(i * 0.01));  // LFO-2 swinging
      r.minInc = std::min(r.minInc, v->Vco1().Increment());
      r.maxInc = std::max(r.maxInc, v->Vco1().Increment());
    }
    r.cutoff = v->Vcf().Cutoff();
    return r;
  };
  const Result vcfMode = run(Lfo2Mode::Vcf, 1.0);
  EXPECT_NEAR(vcfMode.cutoff, 200.0 * std::pow(2.0, 5.17), 1e-6);
  EXPECT_LT(vcfMode.maxInc / vcfMode.minInc, std::pow(2.0, 0.5 / 1200.0));  // drift only

  const Result vcoMode = run(Lfo2Mode::Vco, 1.0);
  EXPECT_NEAR(vcoMode.cutoff, 200.0, 1e-9);
  // Vibrato of +-2 semitones at full aftertouch and sensitivity.
  EXPECT_NEAR(vcoMode.maxInc / vcoMode.minInc, std::pow(2.0, 4.0 / 12.0), 0.01);

  EXPECT_NEAR(run(Lfo2Mode::Vcf, 0.5).cutoff, 200.0 * std::pow(2.0, (2.22 + 3.47) / 2.0), 1e-6);
}

TEST(Voice, TremoloRunsFromOneToOneMinusTheAmount) {
  auto level = [](double amount, double lfo1) {
    auto v = MakeVoice();
    v->SetVcaLfoAmount(amount);
    v->NoteOn(60, 1.0, false);
    Render(*v, int(kRate * 0.1), lfo1);
    return v->VcaOutput();
  };
  EXPECT_NEAR(level(0.5, 1.0), 1.0, 1e-9);
  EXPECT_NEAR(level(0.5, -1.0), 0.5, 1e-9);
  EXPECT_NEAR(level(0.5, 0.0), std::sqrt(0.5), 1e-9);  // exponential in between
  EXPECT_NEAR(level(0.0, -1.0), 1.0, 1e-9);
  EXPECT_NEAR(level(1.0, -1.0), 1e-7, 1e-9);  // full depth bottoms out just above silence
}

TEST(Voice, SoundsAtOnceAndFallsSilentAfterItsRelease) {
  auto v = MakeVoice();
  EXPECT_EQ(v->RenderWithNoise(0.0, 0.0, 0.0), 0.0);  // an inactive voice is silent
  v->NoteOn(60, 1.0, false);
  EXPECT_TRUE(v->IsActive());
  const auto onset = Render(*v, 480);  // 10 ms
  EXPECT_GT(Rms(onset, 240), 0.05);
  v->NoteOff();
  const auto release = Render(*v, int(kRate));  // release 50 ms
  EXPECT_FALSE(v->IsActive());
  EXPECT_LT(Rms(release, release.size() - 4800), 1e-6);
  EXPECT_EQ(v->RenderWithNoise(0.0, 0.0, 0.0), 0.0);
}

TEST(Voice, RetriggerCarriesOnFromTheCurrentLevel) {
  auto v = MakeVoice();
  SetAllEnvelopes(*v, 300.0, 100.0, 0.8, 200.0);
  for (VoiceEnvelope w :
       {VoiceEnvelope::Env1Pitch, VoiceEnvelope::Env1Vcf, VoiceEnvelope::Env2Vca, VoiceEnvelope::Env2Vcf})
    v->Env(w).SetEgReset(false);
  v->SetVcfEnvAmount(50.0);
  v->SetVcfCutoff(500.0);
  v->NoteOn(60, 1.0, false);
  Render(*v, int(kRate * 0.15));  // half-way up the attack
  const double levelBefore = v->VcaOutput();
  const double filterBefore = v->LastVcfEnvelope();
  ASSERT_GT(levelBefore, 0.05);
  ASSERT_LT(levelBefore, 0.9);
  ASSERT_GT(filterBefore, 0.05);
  v->NoteOn(64, 1.0, false);
  double lowest = 1e9, lowestFilter = 1e9;
  for (int i = 0; i < int(kRate * 0.05); ++i) {
    v->RenderWithNoise(0.0, 0.0, 0.0);
    lowest = std::min(lowest, v->VcaOutput());
    lowestFilter = std::min(lowestFilter, v->LastVcfEnvelope());
  }
  EXPECT_GE(lowest, levelBefore * 0.999);
  EXPECT_GE(lowestFilter, filterBefore);

  // Released and retriggered: the amplifier also starts from where the release had got to.
  v->NoteOff();
  Render(*v, int(kRate * 0.05));
  const double released = v->VcaOutput();
  ASSERT_GT(released, 0.05);
  v->NoteOn(67, 1.0, false);
  lowest = 1e9;
  for (int i = 0; i < 480; ++i) {
    v->RenderWithNoise(0.0, 0.0, 0.0);
    lowest = std::min(lowest, v->VcaOutput());
  }
  EXPECT_GE(lowest, released * 0.99);
}

TEST(Voice, FreshNoteStartsFromSilence) {
  auto v = MakeVoice();
  SetAllEnvelopes(*v, 50.0, 100.0, 0.8, 200.0);
  v->NoteOn(60, 1.0, false);
  v->RenderWithNoise(0.0, 0.0, 0.0);
  EXPECT_LT(v->VcaOutput(), 1e-3);
}

TEST(Voice, StaysFiniteAndBoundedAtTheExtremes) {
  for (double rate : {44100.0, 96000.0, 192000.0}) {
    for (Waveform w : {Waveform::Triangle, Waveform::Sawtooth, Waveform::Pulse, Waveform::Square}) {
      auto v = MakeVoice(rate);
      v->SetVco1Wave(w);
      v->SetVco2Wave(w);
      v->SetVcfResonance(1.0);
      v->SetVcfCutoff(30000.0);
      v->SetVcfEnvAmount(82.34);
      v->SetXModManual(1.0);
      v->SetVcoSync(VcoSyncMode::OneToTwo);
      v->SetVcoModEnv1Amount(48.0);
      v->SetPwmAmount(1.0);
      v->SetPitchBend(1.0);
      v->SetVco1BendMode(BendMode::Wide);
      v->SetBendRange(12.0);
      v->SetVco1Range(2);
      v->SetVco2Range(6);
      v->SetVcaLevel(1.0);
      v->Reset();
      v->NoteOn(127, 1.0, false);
      double peak = 0.0;
      for (int i = 0; i < int(rate * 0.3); ++i) {
        const double y = v->RenderWithNoise(0.0, std::sin(i * 0.002), std::cos(i * 0.003));
        ASSERT_TRUE(std::isfinite(y)) << rate << " " << int(w) << " at " << i;
        peak = std::max(peak, std::fabs(y));
      }
      EXPECT_LT(peak, 20.0) << rate << " " << int(w);
    }
  }
}

TEST(Voice, PrepareAtZeroRateMeans48k) {
  Voice v;
  v.Prepare(0.0);
  EXPECT_EQ(v.SampleRate(), 48000.0);
  EXPECT_EQ(v.Vcf().Passes(), 4);
  v.Prepare(-1.0);
  EXPECT_EQ(v.SampleRate(), 48000.0);
}

}  // namespace
}  // namespace mv7::dsp
