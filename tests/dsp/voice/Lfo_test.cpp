// The LFO's rates, wave shapes and random sample-and-hold, and the tempo-sync table checked
// against musical note values (n/d of a whole note, dotted x1.5, triplet x2/3).
#include "dsp/voice/Lfo.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "dsp/voice/LfoSync.h"

namespace mv7::dsp {
namespace {

Lfo MakeLfo(LfoWave w, double hz, double rate = 48000.0) {
  Lfo l;
  l.Prepare(rate);
  l.SetWaveform(w);
  l.SetRate(hz);
  return l;
}

TEST(Lfo, RatesAreClampedToTheirRanges) {
  struct Case {
    bool random;
    double in, stored;
  };
  for (const Case c :
       {Case{false, 0.0, 0.02}, Case{false, 100.0, 64.0}, Case{false, std::nan(""), 0.02},
        Case{false, 5.0, 5.0}, Case{true, 0.0, 0.02}, Case{true, 300.0, 250.0}, Case{true, 120.0, 120.0}}) {
    Lfo l;
    l.Prepare(48000.0);
    if (c.random) {
      l.SetRandomRate(c.in);
      EXPECT_DOUBLE_EQ(l.RandomRateHz(), c.stored) << c.in;
      EXPECT_DOUBLE_EQ(l.RandomIncrement(), c.stored / 48000.0) << c.in;
    } else {
      l.SetRate(c.in);
      EXPECT_DOUBLE_EQ(l.RateHz(), c.stored) << c.in;
    }
  }
}

TEST(Lfo, CompletesItsCyclesAtItsRate) {
  for (double hz : {0.5, 1.0, 7.0, 64.0}) {
    Lfo l = MakeLfo(LfoWave::SawUp, hz);
    int wraps = 0;
    double prev = l.Tick();
    for (int i = 0; i < 48000 * 10 + 24000 / int(hz < 1 ? 1 : hz); ++i) {
      const double v = l.Tick();
      wraps += v < prev;
      prev = v;
    }
    EXPECT_EQ(wraps, int(hz * 10)) << hz;
  }
}

TEST(Lfo, WavesHaveTheirShapes) {
  // 64 Hz at 512 Hz: an eighth of a cycle per tick, so the ticks show phases 1/8 .. 8/8.
  struct Case {
    LfoWave wave;
    std::array<double, 8> values;
  };
  for (const Case& c : {Case{LfoWave::Triangle, {-0.5, 0.0, 0.5, 1.0, 0.5, 0.0, -0.5, -1.0}},
                        Case{LfoWave::SawUp, {-0.75, -0.5, -0.25, 0.0, 0.25, 0.5, 0.75, -1.0}},
                        Case{LfoWave::SawDown, {0.75, 0.5, 0.25, 0.0, -0.25, -0.5, -0.75, 1.0}},
                        Case{LfoWave::Square, {1.0, 1.0, 1.0, -1.0, -1.0, -1.0, -1.0, 1.0}},
                        Case{static_cast<LfoWave>(9), {0, 0, 0, 0, 0, 0, 0, 0}}}) {
    Lfo l = MakeLfo(c.wave, 64.0, 512.0);
    for (int cycle = 0; cycle < 3; ++cycle)
      for (size_t i = 0; i < 8; ++i) EXPECT_EQ(l.Tick(), c.values[i]) << int(c.wave) << " tick " << i;
  }
}

TEST(Lfo, RandomWaveChangesExactlyWhenItsPhaseWraps) {
  // The random wave runs at its own rate (93.75 Hz: 512 ticks per cycle), not at the LFO rate.
  Lfo l = MakeLfo(LfoWave::Random, 1.0);
  l.SetRandomRate(93.75);
  double prev = 0.0;
  int changes = 0, firstChange = -1;
  for (int i = 0; i < 48000; ++i) {
    const double v = l.Tick();
    const bool wrapped = l.Phase() < l.PreviousPhase();
    ASSERT_EQ(v != prev, wrapped) << "tick " << i;
    if (wrapped && firstChange < 0) firstChange = i;
    changes += wrapped;
    prev = v;
  }
  EXPECT_EQ(firstChange, 511);  // 0 until the first wrap, after 512 ticks
  EXPECT_EQ(changes, 48000 / 512);
}

TEST(Lfo, RandomValuesAreUniformOnMinusOneToOne) {
  Lfo l = MakeLfo(LfoWave::Random, 1.0);
  const int n = 200000;
  std::array<int, 10> bins{};
  double sum = 0.0, sum2 = 0.0;
  for (int i = 0; i < n; ++i) {
    l.Restart();  // one new value per restart
    const double v = l.Tick();
    ASSERT_GE(v, -1.0);
    ASSERT_LT(v, 1.0);
    sum += v;
    sum2 += v * v;
    ++bins[size_t((v + 1.0) * 5.0)];
  }
  EXPECT_NEAR(sum / n, 0.0, 0.01);
  EXPECT_NEAR(sum2 / n, 1.0 / 3.0, 0.01);  // the variance of U(-1, 1)
  for (int b : bins) EXPECT_NEAR(b / double(n), 0.1, 0.005);
}

TEST(Lfo, RestartStartsANewCycleOnANewRandomValue) {
  Lfo l = MakeLfo(LfoWave::Random, 1.0);
  l.SetRandomRate(0.5);
  l.Restart();
  const double held = l.Tick();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(l.Tick(), held);
  l.Restart();
  EXPECT_EQ(l.Phase(), 0.0);
  EXPECT_NE(l.Tick(), held);

  Lfo tri = MakeLfo(LfoWave::Triangle, 2.0);
  for (int i = 0; i < 5000; ++i) tri.Tick();
  tri.Restart();
  EXPECT_DOUBLE_EQ(tri.Tick(), 4.0 * 2.0 / 48000.0 - 1.0);  // just past the bottom
}

TEST(Lfo, PrepareKeepsTheRatesAndClearsTheValues) {
  Lfo l = MakeLfo(LfoWave::Random, 10.0);
  l.SetRandomRate(200.0);
  for (int i = 0; i < 1000; ++i) l.Tick();
  l.Prepare(96000.0);
  EXPECT_DOUBLE_EQ(l.RateHz(), 10.0);
  EXPECT_DOUBLE_EQ(l.Increment(), 10.0 / 96000.0);
  EXPECT_DOUBLE_EQ(l.RandomIncrement(), 200.0 / 96000.0);
  EXPECT_EQ(l.Phase(), 0.0);
  EXPECT_EQ(l.Tick(), 0.0);  // the random value starts at 0 again
  l.Prepare(0.0);
  EXPECT_EQ(l.SampleRate(), 48000.0);
  l.Prepare(-1.0);
  EXPECT_EQ(l.SampleRate(), 48000.0);
  EXPECT_DOUBLE_EQ(l.RateHz(), 10.0);

  Lfo unset;  // no rate yet: preparing gives the slowest rate
  unset.Prepare(48000.0);
  EXPECT_DOUBLE_EQ(unset.RateHz(), 0.02);
}

// Beats (quarter notes) of a label "n/d" with an optional "." (dotted) or "T" (triplet).
double BeatsOfLabel(const std::string& label) {
  const size_t slash = label.find('/');
  const double n = std::atof(label.substr(0, slash).c_str());
  const double d = std::atof(label.substr(slash + 1).c_str());
  double beats = 4.0 * n / d;
  if (label.back() == '.') beats *= 1.5;
  if (label.back() == 'T') beats *= 2.0 / 3.0;
  return beats;
}

TEST(LfoSync, DivisionsAreTheirNoteValues) {
  ASSERT_EQ(kLfoSyncDivisionLabels.size(), 22u);
  for (size_t i = 0; i < kLfoSyncBeats.size(); ++i)
    EXPECT_DOUBLE_EQ(kLfoSyncBeats[i], BeatsOfLabel(kLfoSyncDivisionLabels[i])) << kLfoSyncDivisionLabels[i];
  for (size_t i = 1; i < kLfoSyncBeats.size(); ++i) EXPECT_LT(kLfoSyncBeats[i], kLfoSyncBeats[i - 1]) << i;
  EXPECT_EQ(std::string(kLfoSyncDivisionLabels[kLfoSyncDefaultDivision]), "1/4");
}

TEST(LfoSync, RateFollowsTempoAndDivision) {
  struct Case {
    double bpm;
    int division;
    double hz;
  };
  for (const Case c : {Case{120.0, 8, 2.0}, Case{120.0, 3, 0.5}, Case{90.0, 11, 3.0}, Case{0.0, 8, 2.0},
                       Case{-60.0, 8, 2.0}, Case{std::nan(""), 8, 2.0}, Case{120.0, -3, 2.0 / 32.0},
                       Case{120.0, 99, 48.0}, Case{300.0, 21, 120.0}})
    EXPECT_DOUBLE_EQ(LfoSyncRateHz(c.bpm, c.division), c.hz) << c.bpm << " bpm, division " << c.division;
}

TEST(LfoSync, FastSyncedRateIsCappedExceptForTheRandomWave) {
  // 1/64T at 300 bpm asks for 120 Hz: the LFO runs at its 64 Hz limit, its random wave at 120 Hz.
  Lfo l;
  l.Prepare(48000.0);
  const double hz = LfoSyncRateHz(300.0, 21);
  l.SetRate(hz);
  l.SetRandomRate(hz);
  EXPECT_DOUBLE_EQ(l.RateHz(), 64.0);
  EXPECT_DOUBLE_EQ(l.RandomRateHz(), 120.0);
}

}  // namespace
}  // namespace mv7::dsp
