// The pitch centre of detuned pairs whose oscillators beat slowly (0.3 to 1 Hz at the
// fundamental), read over 3 s: within half a cent of the pair's midpoint, where the
// difference-function reader on the half second the check read until now lands near whichever
// oscillator its moment of the beat favours. A second reader of the test's own, the median of
// one difference-function period per 0.1 s, agrees on the pairs of equal level. Noise and a
// bell's partials show no pitch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "tools/factory-check/CentreReader.h"
#include "tools/factory-check/YinMedian.h"

namespace mv7::factorycheck {
namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = std::numbers::pi;

// A band-limited sawtooth (or, `odd`, a square) at `hz` from `phase` turns, amplitude `gain`,
// added into x.
void AddWave(Samples& x, double hz, double gain, double phase, bool odd) {
  for (int h = 1; h * hz < 0.45 * kRate && h <= 40; ++h) {
    if (odd && h % 2 == 0) continue;
    const double step = 2.0 * kPi * h * hz / kRate, start = 2.0 * kPi * h * phase;
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] += gain / h * std::sin(start + step * static_cast<double>(i));
  }
}

double Detuned(double hz, double cents) { return hz * std::pow(2.0, cents / 1200.0); }

TEST(CentreReader, ADetunedPairIsReadAtItsCentreWhereAShortWindowHearsOneOscillator) {
  struct Case {
    const char* name;
    double noteHz, cents1, cents2, gain1, gain2;
    bool square2;
  } cases[] = {
      {"A2 -25/-15 (0.64 Hz)", 110.0, -25.0, -15.0, 0.5, 0.5, false},
      {"A2 +5/+20 (0.96 Hz)", 110.0, 5.0, 20.0, 0.5, 0.5, false},
      {"A1 -25/-15 (0.32 Hz)", 55.0, -25.0, -15.0, 0.5, 0.5, false},
      {"E2 +5/+20 (0.72 Hz), the second louder", 82.41, 5.0, 20.0, 0.35, 0.65, false},
      {"A2 -25/-15, the first louder", 110.0, -25.0, -15.0, 0.7, 0.3, false},
      {"A2 -25/-15, a sawtooth and a square", 110.0, -25.0, -15.0, 0.5, 0.5, true},
      {"C4 alone", 261.63, 0.0, 0.0, 0.5, 0.5, false},
  };
  double worstShort = 0.0;
  for (const Case& c : cases) {
    Samples x(static_cast<std::size_t>(3.3 * kRate), 0.0);
    AddWave(x, Detuned(c.noteHz, c.cents1), c.gain1, 0.0, false);
    AddWave(x, Detuned(c.noteHz, c.cents2), c.gain2, 0.37, c.square2);
    const double centre = 0.5 * (c.cents1 + c.cents2);
    const auto from = static_cast<std::size_t>(0.3 * kRate), to = x.size();
    int copies = 0;
    const double read = CentsBetween(CentreHz(x, from, to, kRate, c.noteHz, &copies), c.noteHz);
    EXPECT_NEAR(read, centre, 0.5) << c.name;
    EXPECT_EQ(copies, c.cents1 == c.cents2 ? 1 : 2) << c.name;
    if (c.gain1 == c.gain2 && !c.square2)
      EXPECT_NEAR(CentsBetween(test::YinMedianHz(x, from, to, kRate, c.noteHz), c.noteHz), centre, 0.5)
          << c.name << ": the test's own reader";
    // What the check read until now: the difference function on the half second from 0.3 s.
    const double shortRead =
        CentsBetween(FundamentalHz(x, from, static_cast<std::size_t>(0.8 * kRate), kRate), c.noteHz);
    worstShort = std::max(worstShort, std::fabs(shortRead - centre));
  }
  EXPECT_GT(worstShort, 3.0) << "the half-second reader hears the pairs at their centres too";
}

TEST(CentreReader, NothingToReadInSilenceNoiseABellOrAShortStretch) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-0.3, 0.3);
  Samples noise(static_cast<std::size_t>(3.3 * kRate));
  for (double& v : noise) v = u(rng);
  EXPECT_EQ(CentreHz(noise, 0, kAll, kRate, 220.0), 0.0) << "noise";
  // A struck bar's partials (1, 2.76, 5.40, 8.93 times the lowest), none a harmonic of another.
  Samples bell(static_cast<std::size_t>(3.3 * kRate), 0.0);
  for (const double ratio : {1.0, 2.76, 5.40, 8.93})
    for (std::size_t i = 0; i < bell.size(); ++i)
      bell[i] += 0.2 * std::sin(2.0 * kPi * 220.0 * ratio * static_cast<double>(i) / kRate);
  EXPECT_EQ(CentreHz(bell, 0, kAll, kRate, 220.0), 0.0) << "a bell";
  EXPECT_EQ(CentreHz(Samples(200000, 0.0), 0, kAll, kRate, 440.0), 0.0);
  Samples x(static_cast<std::size_t>(0.5 * kRate), 0.0);
  AddWave(x, 440.0, 0.5, 0.0, false);
  EXPECT_EQ(CentreHz(x, 0, kAll, kRate, 440.0), 0.0) << "shorter than a second";
}

}  // namespace
}  // namespace mv7::factorycheck
