// The heard pitch on tones with known answers: a pair of unequal level reads between its louder
// oscillator and its power-weighted mean (where the centre reader gives their midpoint), a pair of equal
// level at its middle, a tone whose fundamental is filtered away by its harmonics, a bell at its strike
// partial; the tests' own difference-function reader agrees on the pairs, and their phase count on the
// pairs and a vibrato (which throws the difference function). Noise and silence read nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "tools/factory-check/CentreReader.h"
#include "tools/factory-check/HeardPitch.h"
#include "tools/factory-check/PhaseCount.h"
#include "tools/factory-check/YinMedian.h"

namespace mv7::factorycheck {
namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = std::numbers::pi;
const std::size_t kFrom = static_cast<std::size_t>(0.3 * kRate);

double Detuned(double hz, double cents) { return hz * std::pow(2.0, cents / 1200.0); }

// A sawtooth's harmonics from `first` on at `hz`, amplitude `gain`, added into x.
void AddSaw(Samples& x, double hz, double gain, double phase, int first = 1) {
  for (int h = first; h * hz < 0.45 * kRate && h <= 30; ++h) {
    const double step = 2.0 * kPi * h * hz / kRate, start = 2.0 * kPi * h * phase;
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] += gain / h * std::sin(start + step * static_cast<double>(i));
  }
}

void AddSine(Samples& x, double hz, double gain) {
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] += gain * std::sin(2.0 * kPi * hz * static_cast<double>(i) / kRate);
}

Samples Silence() { return Samples(static_cast<std::size_t>(3.3 * kRate), 0.0); }

TEST(HeardPitch, APairIsHeardNearItsLouderOscillator) {
  struct Case {
    const char* name;
    double noteHz, cents1, gain1, cents2, gain2;
  } cases[] = {
      {"C4 alone, +7", 261.63, 7.0, 0.5, 7.0, 0.0},
      {"A3 -4 at -10 dB, +5", 220.0, -4.0, 0.16, 5.0, 0.5},
      {"C4 +9 at -12 dB, -2", 261.63, 9.0, 0.125, -2.0, 0.5},
      {"A3 -10/+10 of equal level", 220.0, -10.0, 0.4, 10.0, 0.4},
      {"C4 -2/+2, too close to resolve, the second louder", 261.63, -2.0, 0.15, 2.0, 0.5},
  };
  for (const Case& c : cases) {
    Samples x = Silence();
    AddSaw(x, Detuned(c.noteHz, c.cents1), c.gain1, 0.0);
    if (c.gain2 > 0.0) AddSaw(x, Detuned(c.noteHz, c.cents2), c.gain2, 0.31);
    // The envelope-weighted instantaneous frequency of a pair of levels 1 and r lies r^2/(1+r^2)
    // of the way to the quieter one at most (its power-weighted mean), nearer the louder.
    const double p1 = c.gain1 * c.gain1, p2 = c.gain2 * c.gain2;
    const double weighted = (p1 * c.cents1 + p2 * c.cents2) / (p1 + p2);
    const double louder = c.gain1 >= c.gain2 ? c.cents1 : c.cents2;
    const HeardPitch h = HeardPitchOf(x, kFrom, x.size(), kRate, c.noteHz);
    ASSERT_TRUE(h.read) << c.name;
    EXPECT_FALSE(h.strike) << c.name;
    EXPECT_GE(h.cents, std::min(weighted, louder) - 0.3) << c.name;
    EXPECT_LE(h.cents, std::max(weighted, louder) + 0.3) << c.name;
    // A reader written otherwise: the median period of the sum follows the louder oscillator.
    const double own = CentsBetween(test::YinMedianHz(x, kFrom, x.size(), kRate, c.noteHz), c.noteHz);
    EXPECT_NEAR(own, h.cents, 1.0) << c.name;
    EXPECT_NEAR(test::PhaseCountCents(x, kFrom, x.size(), kRate, c.noteHz), h.cents, 1.0) << c.name;
    // Where the levels differ, the midpoint the centre reader gives is not what is heard.
    const double mid = CentsBetween(CentreHz(x, kFrom, x.size(), kRate, c.noteHz), c.noteHz);
    if (c.gain2 > 0.0 && std::fabs(weighted - 0.5 * (c.cents1 + c.cents2)) > 2.0) {
      EXPECT_GT(std::fabs(mid - h.cents), 2.0) << c.name;
    }
  }
}

// A sawtooth with a vibrato 30 cents deep at 5.5 Hz about +4 cents, and under it a second one
// 10 dB down at -3 cents: heard at the first's centre by the check and the tests' phase count.
TEST(HeardPitch, AVibratoIsHeardAtItsCentre) {
  for (const double noteHz : {220.0, 261.63}) {
    Samples x = Silence();
    double phase = 0.0;
    const double centre = Detuned(noteHz, 4.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      for (int h = 1; h * centre < 0.45 * kRate && h <= 30; ++h) x[i] += 0.5 / h * std::sin(h * phase);
      phase += 2.0 * kPi * Detuned(centre, 30.0 * std::sin(2.0 * kPi * 5.5 * t)) / kRate;
    }
    AddSaw(x, Detuned(noteHz, -3.0), 0.16, 0.2);
    const HeardPitch h = HeardPitchOf(x, kFrom, x.size(), kRate, noteHz);
    ASSERT_TRUE(h.read) << noteHz;
    EXPECT_NEAR(h.cents, 4.0, 1.0) << noteHz;
    EXPECT_NEAR(test::PhaseCountCents(x, kFrom, x.size(), kRate, noteHz), 4.0, 1.0) << noteHz;
  }
}

// A struck tone, +4 cents, dying away 120 dB a second from well before the stretch read: read from
// what sounds (the cut into it at the stretch's start rings in every band), not
// from its ringing in the silence after it, by the check and the tests' phase count.
TEST(HeardPitch, AStruckToneIsReadWhileItSounds) {
  for (const double noteHz : {220.0, 261.63}) {
    Samples x = Silence();
    AddSaw(x, Detuned(noteHz, 4.0), 0.5, 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] *= std::pow(10.0, -6.0 * static_cast<double>(i) / kRate);
    const HeardPitch h = HeardPitchOf(x, kFrom, x.size(), kRate, noteHz);
    ASSERT_TRUE(h.read) << noteHz;
    EXPECT_NEAR(h.cents, 4.0, 1.0) << noteHz;
    EXPECT_NEAR(test::PhaseCountCents(x, kFrom, x.size(), kRate, noteHz), 4.0, 1.0) << noteHz;
  }
}

TEST(HeardPitch, AFundamentalFilteredAwayIsHeardThroughItsHarmonics) {
  Samples x = Silence();
  const double hz = Detuned(110.0, -6.0);
  AddSaw(x, hz, 0.5, 0.0, 2);  // harmonics 2 and up
  AddSine(x, hz, 0.002);       // the fundamental about 40 dB under the second
  const HeardPitch h = HeardPitchOf(x, kFrom, x.size(), kRate, 110.0);
  ASSERT_TRUE(h.read);
  EXPECT_NEAR(h.cents, -6.0, 0.5);
  EXPECT_NEAR(h.hz, hz, 0.1);
}

TEST(HeardPitch, ABellIsHeardAtItsStrikeNotItsHum) {
  // Partials against the strike (the hum a little under its octave), a clean 3:1 among the strongest, the
  // strike 28 cents sharp of C4.
  const double strike = Detuned(261.63, 28.0);
  struct Partial {
    double ratio, gain;
  } partials[] = {{0.49, 0.1},  {1.0, 0.5},   {1.183, 0.4}, {1.506, 0.4},
                  {2.514, 0.2}, {2.662, 0.2}, {3.0, 0.4},   {4.166, 0.15}};
  Samples x = Silence();
  for (const Partial& p : partials) AddSine(x, strike * p.ratio, p.gain);
  const HeardPitch h = HeardPitchOf(x, kFrom, x.size(), kRate, 261.63);
  ASSERT_TRUE(h.read);
  EXPECT_TRUE(h.strike);
  EXPECT_NEAR(h.cents, 28.0, 0.3);
}

TEST(HeardPitch, NoiseSilenceAndAShortStretchReadNothing) {
  Samples noise = Silence();
  std::mt19937 rng(71);
  std::normal_distribution<double> n(0.0, 0.2);
  for (double& v : noise) v = n(rng);
  EXPECT_FALSE(HeardPitchOf(noise, kFrom, noise.size(), kRate, 261.63).read);
  const Samples quiet = Silence();
  EXPECT_FALSE(HeardPitchOf(quiet, kFrom, quiet.size(), kRate, 261.63).read);
  Samples tone = Silence();
  AddSaw(tone, 261.63, 0.5, 0.0);
  EXPECT_FALSE(HeardPitchOf(tone, kFrom, kFrom + static_cast<std::size_t>(0.5 * kRate), kRate, 261.63).read);
  EXPECT_TRUE(HeardPitchOf(tone, kFrom, tone.size(), kRate, 261.63).read);
}

}  // namespace
}  // namespace mv7::factorycheck
