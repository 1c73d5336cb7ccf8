// The feature vector on made-up renders whose features are known (where a tone's energy lies,
// how fast it rises and falls, how much it moves, how wide and how noisy it is), and the
// standardisation and nearest-neighbour search over a set.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "tools/factory-check/Features.h"

namespace mv7::factorycheck {
namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = std::numbers::pi;

std::size_t Index(const char* name) {
  const auto& names = FeatureNames();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  ADD_FAILURE() << "no feature " << name;
  return 0;
}

// A note from 0 s, released at 2 s, held window 0.5..2 s; `gain(t)` shapes it, `tone(t)` is the
// waveform; the right channel is the left times `rightGain`.
Render Note(const std::function<double(double)>& gain, const std::function<double(double)>& tone,
            double rightGain = 1.0) {
  Render r;
  r.firstNoteOn = 0;
  r.heldFrom = r.Seconds(0.5);
  r.heldTo = r.Seconds(2.0);
  r.lastNoteOff = r.Seconds(2.0);
  for (std::size_t i = 0; i < r.Seconds(3.5); ++i) {
    const double t = static_cast<double>(i) / kRate;
    r.left.push_back(gain(t) * tone(t));
    r.right.push_back(rightGain * r.left.back());
  }
  return r;
}

// Full level from `attack` seconds (a linear rise before), exponential release after 2 s.
std::function<double(double)> Envelope(double attack, double releaseTau) {
  return [=](double t) {
    const double rise = t < attack ? t / attack : 1.0;
    return 0.5 * rise * (t < 2.0 ? 1.0 : std::exp(-(t - 2.0) / releaseTau));
  };
}
double Sine1k(double t) { return std::sin(2 * kPi * 1000.0 * t); }

TEST(Features, ASineHoldsOneBandAndItsCentroid) {
  const FeatureVector f = ComputeFeatures(Note(Envelope(0.01, 0.1), Sine1k));
  EXPECT_GT(f[Index("band1000")], -0.5);
  EXPECT_LT(f[Index("band500")], -30.0);
  EXPECT_LT(f[Index("band4000")], -30.0);
  EXPECT_NEAR(f[Index("centroidSustain")], 0.0, 0.02) << "octaves re 1 kHz";
  EXPECT_NEAR(f[Index("width")], 0.0, 1e-9) << "identical channels";
  EXPECT_LT(f[Index("flatness")], -30.0);
  EXPECT_NEAR(f[Index("levelAt1s")], 0.0, 0.1) << "held at its peak";
  EXPECT_NEAR(f[Index("levelMod")], 0.0, 0.05);
}

TEST(Features, AttackAndReleaseTimes) {
  struct Case {
    double attack, tau;
  } cases[] = {{0.01, 0.05}, {0.2, 0.3}, {0.4, 0.05}};
  for (const Case& c : cases) {
    const FeatureVector f = ComputeFeatures(Note(Envelope(c.attack, c.tau), Sine1k));
    // 90 % of the peak at 0.9 of a linear rise; 40 dB down after tau ln 100.
    EXPECT_NEAR(std::pow(10.0, f[Index("attack")]) - 0.001, 0.9 * c.attack, 0.011) << c.attack;
    EXPECT_NEAR(std::pow(10.0, f[Index("release")]) - 0.001, c.tau * std::log(100.0), 0.012) << c.tau;
  }
}

TEST(Features, ModulationWidthAndNoise) {
  // 6 Hz tremolo of +-3 dB and a 4 Hz vibrato of a third of an octave.
  const FeatureVector tremolo = ComputeFeatures(
      Note([](double t) { return 0.3 * std::pow(10.0, 3.0 * std::sin(2 * kPi * 6.0 * t) / 20.0); }, Sine1k));
  EXPECT_GT(tremolo[Index("levelMod")], 1.5);
  const FeatureVector vibrato = ComputeFeatures(
      Note([](double) { return 0.3; },
           [](double t) {
             return std::sin(2 * kPi * 1000.0 * (t + 0.25 / (2 * kPi * 4.0) * std::sin(2 * kPi * 4.0 * t)));
           }));
  EXPECT_GT(vibrato[Index("centroidMod")], 0.05);
  const FeatureVector steady = ComputeFeatures(Note(Envelope(0.01, 0.1), Sine1k));
  EXPECT_LT(steady[Index("centroidMod")], 0.01);

  EXPECT_NEAR(ComputeFeatures(Note(Envelope(0.01, 0.1), Sine1k, 0.0))[Index("width")], 1.0, 1e-9)
      << "one channel: side equals mid";
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const FeatureVector noise = ComputeFeatures(Note(Envelope(0.01, 0.1), [&](double) { return u(rng); }));
  EXPECT_GT(noise[Index("flatness")], -6.0);
}

TEST(Features, StandardScoresAndNearestNeighbours) {
  std::vector<FeatureVector> set(4, FeatureVector{});
  for (std::size_t k = 0; k < set.size(); ++k) {
    set[k][0] = static_cast<double>(k);  // 0 1 2 3
    set[k][1] = 5.0;                     // never varies
  }
  set[3][2] = 10.0;  // one far off in one feature
  const std::vector<FeatureVector> z = Standardise(set);
  double mean = 0.0, sq = 0.0;
  for (const FeatureVector& v : z) mean += v[0], sq += v[0] * v[0];
  EXPECT_NEAR(mean, 0.0, 1e-12);
  EXPECT_NEAR(sq / 4.0, 1.0, 1e-12);
  for (const FeatureVector& v : z) EXPECT_EQ(v[1], 0.0);

  const std::vector<Neighbour> n = NearestNeighbours(z);
  EXPECT_EQ(n[0].index, 1u);
  EXPECT_EQ(n[1].index, 0u);  // the first of two equal distances
  EXPECT_EQ(n[3].index, 2u);
  EXPECT_GT(n[3].distance, n[0].distance);
  EXPECT_NEAR(FeatureDistance(z[0], z[0]), 0.0, 1e-12);
  EXPECT_EQ(NearestNeighbours(std::vector<FeatureVector>(1)).front().index, SIZE_MAX);
}

}  // namespace
}  // namespace mv7::factorycheck
