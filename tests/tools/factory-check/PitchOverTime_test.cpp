// Pitch over time on tones whose settle time is known: a blip that decays, a glide that stops, each
// with and without a vibrato over it, reads its settle time within a hop or two and its resting
// pitch; a vibrato from the start and an unequal detuned pair (its phase wobbling at the beat) read
// as settled from the start, the pair between its louder oscillator and its power-weighted mean (as
// HeardPitch.h hears it); a pitch that keeps drifting, noise
// and a short stretch read nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "tools/factory-check/PitchOverTime.h"

namespace mv7::factorycheck {
namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = std::numbers::pi;
constexpr double kC4 = 261.63;

// A sawtooth (12 harmonics) at `hz` bent by cents(t), `seconds` long, added into x with `gain`.
void AddBentSaw(Samples& x, double hz, double gain, const std::function<double(double)>& cents,
                double phase = 0.0) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    phase += hz * std::pow(2.0, cents(t) / 1200.0) / kRate;
    double v = 0.0;
    for (int h = 1; h <= 12; ++h) v += std::sin(2.0 * kPi * h * phase) / h;
    x[i] += gain * v;
  }
}

Samples Tone(double seconds, double offsetCents, const std::function<double(double)>& cents) {
  Samples x(static_cast<std::size_t>(seconds * kRate), 0.0);
  AddBentSaw(x, kC4 * std::pow(2.0, offsetCents / 1200.0), 0.4, cents);
  return x;
}

double Vibrato(double t, double hz, double depth) { return depth * std::sin(2.0 * kPi * hz * t); }

TEST(PitchOverTime, ABlipOrAGlideSettlesWhenItComesWithinTheTolerance) {
  // settle: where the bend itself comes within 3 cents for good.
  struct Case {
    const char* name;
    std::function<double(double)> cents;
    double settle;
  } cases[] = {
      {"a blip of +150 cents decaying over 0.15 s", [](double t) { return 150.0 * std::exp(-t / 0.15); },
       0.15 * std::log(150.0 / 3.0)},
      {"a blip of +150 cents under a 5.5 Hz vibrato of 20 cents",
       [](double t) { return 150.0 * std::exp(-t / 0.15) + Vibrato(t, 5.5, 20.0); }, 0.15 * std::log(50.0)},
      {"a glide from -200 cents stopping at 0.8 s",
       [](double t) { return t < 0.8 ? -200.0 * (1.0 - t / 0.8) : 0.0; }, 0.8 * (1.0 - 3.0 / 200.0)},
      {"a blip of -60 cents over 1 s under a 6 Hz vibrato of 15 cents",
       [](double t) { return -60.0 * std::exp(-t / 0.33) + Vibrato(t, 6.0, 15.0); }, 0.33 * std::log(20.0)},
  };
  for (const Case& c : cases) {
    const Samples x = Tone(6.0, -9.0, c.cents);
    const PitchSettle s = PitchSettleOf(x, 0, x.size(), kRate, kC4);
    ASSERT_TRUE(s.read) << c.name << ": " << s.why;
    EXPECT_NEAR(s.settledCents, -9.0, 0.5) << c.name;
    EXPECT_NEAR(s.seconds, c.settle, 0.1) << c.name;
    EXPECT_GT(std::fabs(s.startCents), 10.0) << c.name;
  }
}

TEST(PitchOverTime, AVibratoOrABeatingPairReadsAsSettledFromTheStart) {
  struct Case {
    const char* name;
    double vibratoHz, depth, secondCents, secondGain;
  } cases[] = {
      {"a 5 Hz vibrato of 25 cents", 5.0, 25.0, 0.0, 0.0},
      {"a 4.3 Hz vibrato of 30 cents", 4.3, 30.0, 0.0, 0.0},
      // Beating 1.8 and 3 times a second.
      {"a pair 12 cents apart, the second 8 dB under", 0.0, 0.0, 12.0, 0.16},
      {"a pair 20 cents apart, the second 6 dB under, under vibrato", 5.0, 10.0, 20.0, 0.2},
  };
  for (const Case& c : cases) {
    const auto bend = [&](double t) { return c.vibratoHz > 0.0 ? Vibrato(t, c.vibratoHz, c.depth) : 0.0; };
    Samples x = Tone(5.0, 0.0, bend);
    if (c.secondGain > 0.0) {
      AddBentSaw(x, kC4 * std::pow(2.0, c.secondCents / 1200.0), c.secondGain, bend, 0.37);
    }
    const PitchSettle s = PitchSettleOf(x, 0, x.size(), kRate, kC4);
    ASSERT_TRUE(s.read) << c.name << ": " << s.why;
    const double p1 = 0.4 * 0.4, p2 = c.secondGain * c.secondGain;
    const double weighted = p2 * c.secondCents / (p1 + p2);
    EXPECT_GE(s.settledCents, -0.5) << c.name;
    EXPECT_LE(s.settledCents, weighted + 0.5) << c.name;
    EXPECT_LE(s.seconds, 0.3) << c.name;
  }
}

TEST(PitchOverTime, NothingIsReadWhereNoPitchRests) {
  const Samples drifting = Tone(5.0, 0.0, [](double t) { return 40.0 * t; });
  EXPECT_FALSE(PitchSettleOf(drifting, 0, drifting.size(), kRate, kC4).read);
  std::mt19937 random(71);
  std::normal_distribution<double> noise(0.0, 0.2);
  Samples hiss(static_cast<std::size_t>(3.0 * kRate));
  for (double& v : hiss) v = noise(random);
  EXPECT_FALSE(PitchSettleOf(hiss, 0, hiss.size(), kRate, kC4).read);
  const Samples shortTone = Tone(0.8, 0.0, [](double) { return 0.0; });
  EXPECT_FALSE(PitchSettleOf(shortTone, 0, shortTone.size(), kRate, kC4).read);
  EXPECT_FALSE(PitchSettleOf(Samples(static_cast<std::size_t>(2.0 * kRate), 0.0), 0, 96000, kRate, kC4).read);
}

}  // namespace
}  // namespace mv7::factorycheck
