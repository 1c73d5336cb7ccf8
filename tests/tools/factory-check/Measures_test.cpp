// The measures on signals whose answers are known in closed form: a sine's RMS, the fundamental
// of band-rich waves, the BS.1770 loudness of the recommendation's own test tone and its gates,
// the centroid of tone pairs, the mono sum of related and unrelated channels, where a sound
// ends, and the periodicity of level onsets.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

#include "tools/factory-check/Loudness.h"
#include "tools/factory-check/Measures.h"

namespace mv7::factorycheck {
namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = std::numbers::pi;

Samples Wave(double seconds, const std::function<double(double t)>& f) {
  Samples x(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = f(static_cast<double>(i) / kRate);
  return x;
}
Samples Sine(double hz, double amplitude, double seconds) {
  return Wave(seconds, [=](double t) { return amplitude * std::sin(2.0 * kPi * hz * t); });
}
double Phase(double hz, double t) { return hz * t - std::floor(hz * t); }
Samples Noise(double seconds, unsigned seed, double amplitude = 0.3) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-amplitude, amplitude);
  return Wave(seconds, [&](double) { return u(rng); });
}

TEST(Measures, LevelsOfAMinus20DbfsSine) {
  const Samples x = Sine(1000.0, 0.1, 1.0);
  EXPECT_NEAR(Db(Rms(x)), -23.0103, 0.001);
  EXPECT_NEAR(Db(Peak(x)), -20.0, 0.001);
  EXPECT_NEAR(Dc(x), 0.0, 1e-9);
  Samples shifted = x;
  for (double& v : shifted) v += 0.002;
  EXPECT_NEAR(Dc(shifted), 0.002, 1e-9);
  EXPECT_EQ(Db(0.0), kFloorDb);
  EXPECT_EQ(Rms(x, 10, 10), 0.0);
  EXPECT_TRUE(AllFinite(x));
  Samples broken = x;
  broken[100] = std::nan("");
  EXPECT_FALSE(AllFinite(broken));
  broken[100] = INFINITY;
  EXPECT_FALSE(AllFinite(broken));
}

TEST(Measures, TheFundamentalOfBandRichWavesWithinACent) {
  struct Case {
    const char* name;
    double hz;
    std::function<double(double hz, double t)> wave;
  } cases[] = {
      {"sawtooth 440", 440.0, [](double hz, double t) { return 2.0 * Phase(hz, t) - 1.0; }},
      {"sawtooth 65.41 (C2)", 65.406, [](double hz, double t) { return 2.0 * Phase(hz, t) - 1.0; }},
      {"square 110", 110.0, [](double hz, double t) { return Phase(hz, t) < 0.5 ? 0.5 : -0.5; }},
      {"sine 2093 (C7)", 2093.0, [](double hz, double t) { return std::sin(2.0 * kPi * hz * t); }},
      // A weak fundamental under strong second and third harmonics is still the fundamental.
      {"weak fundamental 220", 220.0,
       [](double hz, double t) {
         return 0.2 * std::sin(2 * kPi * hz * t) + std::sin(4 * kPi * hz * t) +
                0.8 * std::sin(6 * kPi * hz * t);
       }},
  };
  for (const Case& c : cases) {
    const Samples x = Wave(0.6, [&](double t) { return c.wave(c.hz, t); });
    const double hz = FundamentalHz(x, 0, x.size(), kRate);
    EXPECT_LT(std::fabs(CentsBetween(hz, c.hz)), 1.0) << c.name << ": " << hz;
  }
  EXPECT_EQ(FundamentalHz(Noise(0.6, 7), 0, kAll, kRate), 0.0) << "noise has no pitch";
  EXPECT_EQ(FundamentalHz(Samples(30000, 0.0), 0, kAll, kRate), 0.0) << "silence has none";
  EXPECT_EQ(FundamentalHz(Sine(440, 0.5, 0.01), 0, kAll, kRate), 0.0) << "too short to tell";
  EXPECT_NEAR(NoteHz(69), 440.0, 1e-12);
  EXPECT_NEAR(CentsBetween(NoteHz(61), NoteHz(60)), 100.0, 1e-9);
}

// Tones that mislead a plain difference function: the answer is what a listener names.
TEST(Measures, TheFundamentalAListenerHearsInMisleadingTones) {
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0.0, 0.35);
  const auto saw = [](double hz, double t) { return 2.0 * Phase(hz, t) - 1.0; };
  struct Case {
    const char* name;
    double hz;
    double cents;
    std::function<double(double t)> wave;
  } cases[] = {
      // A self-oscillating filter whistling far above the search range over a 32' bass note.
      {"bass under a whistle", 32.703, 5.0,
       [&](double t) { return 0.5 * saw(32.703, t) + 0.35 * std::sin(2 * kPi * 11500.0 * t); }},
      // A bell: a 4' partial 27 cents sharp of the octave over a cross-modulated 8', whose sum
      // and difference tones line up at a long period far below anything heard.
      {"cross-modulated bell", 531.1, 1.0,
       [](double t) {
         const double fm = 531.1;
         return 0.6 * std::sin(2 * kPi * fm * t) +
                0.4 * std::sin(2 * kPi * 261.63 * t + 2.5 * std::sin(2 * kPi * fm * t));
       }},
      // Under noise every multiple of the period dips about as deep as the period itself.
      {"sawtooth in noise", 261.63, 5.0, [&](double t) { return 0.4 * saw(261.63, t) + noise(rng); }},
      // A sung vowel: its formant, the 5th harmonic, is the strongest partial.
      {"formant on the 5th harmonic", 220.0, 1.0,
       [](double t) {
         double v = 0.0;
         for (int h = 1; h <= 8; ++h) v += (h == 5 ? 1.0 : 0.15) * std::sin(2 * kPi * 220.0 * h * t);
         return 0.3 * v;
       }},
      // Two layers an octave apart, the upper one 8 cents sharp: the lower layer is the note.
      {"detuned octave layers", 130.81, 10.0,
       [&](double t) {
         return 0.4 * saw(130.81, t) + 0.4 * saw(2.0 * 130.81 * std::pow(2.0, 8.0 / 1200.0), t);
       }},
  };
  for (const Case& c : cases) {
    const Samples x = Wave(0.8, c.wave);
    const double hz = FundamentalHz(x, 0, x.size(), kRate, 23.0, 4200.0);
    EXPECT_LT(std::fabs(CentsBetween(hz, c.hz)), c.cents) << c.name << ": " << hz;
  }
}

TEST(Measures, LoudnessOfTheRecommendationsTestToneAndItsGates) {
  const Samples tone = Sine(997.0, 1.0, 5.0), silence(tone.size(), 0.0);
  EXPECT_NEAR(IntegratedLoudness(tone, silence, kRate), -3.01, 0.01) << "full scale in one channel";
  EXPECT_NEAR(IntegratedLoudness(tone, tone, kRate), 0.0, 0.02) << "in both: 3 dB more";

  // Silence around the tone is under the absolute gate. The 5 s tone fills 47 blocks, and at each
  // edge three blocks hold 3/4, 1/2 and 1/4 of it, all above both gates: the mean power is 50/53
  // of the tone's.
  Samples padded = silence;
  padded.insert(padded.end(), tone.begin(), tone.end());
  padded.insert(padded.end(), silence.begin(), silence.end());
  EXPECT_NEAR(IntegratedLoudness(padded, Samples(padded.size(), 0.0), kRate),
              -3.0103 + 10.0 * std::log10(50.0 / 53.0), 0.01);
  // A stretch 20 dB down is under the relative gate: 47 loud blocks and three at the edge
  // holding 3/4, 1/2 and 1/4 of the loud tone (and the rest of the quiet one) remain.
  Samples twoLevels = Sine(997.0, 0.1, 5.0);
  const Samples quiet = Sine(997.0, 0.01, 5.0);
  twoLevels.insert(twoLevels.end(), quiet.begin(), quiet.end());
  const double edge = 0.75 + 0.5 + 0.25 + 0.01 * (0.25 + 0.5 + 0.75);
  EXPECT_NEAR(IntegratedLoudness(twoLevels, Samples(twoLevels.size(), 0.0), kRate),
              -23.0103 + 10.0 * std::log10((47.0 + edge) / 50.0), 0.01);

  EXPECT_EQ(IntegratedLoudness(silence, silence, kRate), kSilentLkfs);
  EXPECT_EQ(IntegratedLoudness(Samples(1000, 0.5), Samples(1000, 0.5), kRate), kSilentLkfs)
      << "shorter than one 400 ms block";
  EXPECT_THROW(IntegratedLoudness(tone, tone, 44100.0), std::invalid_argument);
}

TEST(Measures, CentroidOfTonesAndTonePairs) {
  EXPECT_NEAR(CentroidHz(Sine(1000.0, 0.5, 0.5), 0, kAll, kRate), 1000.0, 10.0);
  Samples pair = Sine(500.0, 0.5, 0.5);
  const Samples high = Sine(2000.0, 0.5, 0.5);
  for (std::size_t i = 0; i < pair.size(); ++i) pair[i] += high[i];
  EXPECT_NEAR(CentroidHz(pair, 0, kAll, kRate), 1250.0, 15.0) << "equal power: the mean";
  EXPECT_EQ(CentroidHz(Samples(24000, 0.0), 0, kAll, kRate), 0.0);
  EXPECT_EQ(CentroidHz(pair, 0, 100, kRate), 0.0) << "too short";
}

TEST(Measures, MonoSumLossOfRelatedAndUnrelatedChannels) {
  const Samples a = Noise(1.0, 1), b = Noise(1.0, 2);
  Samples inverted = a;
  for (double& v : inverted) v = -v;
  Samples halfPhase = Sine(300.0, 0.5, 1.0);
  const Samples quarter = Wave(1.0, [](double t) { return 0.5 * std::cos(2 * kPi * 300.0 * t); });
  EXPECT_NEAR(MonoSumLossDb(a, a), 0.0, 1e-9);
  EXPECT_NEAR(MonoSumLossDb(a, b), 3.01, 0.1) << "unrelated channels";
  EXPECT_NEAR(MonoSumLossDb(halfPhase, quarter), 3.01, 0.01) << "90 degrees apart";
  EXPECT_GT(MonoSumLossDb(a, inverted), 100.0) << "cancels";
  EXPECT_EQ(MonoSumLossDb(Samples(100, 0.0), Samples(100, 0.0)), 0.0);
}

TEST(Measures, WhereASoundEnds) {
  Samples x(1000, 0.0);
  x[10] = 0.5;
  x[700] = -2e-4;
  x[900] = 5e-5;
  EXPECT_EQ(AudibleEnd(x, 1e-4), 701u);
  EXPECT_EQ(AudibleEnd(x, 1.0), 0u);
  EXPECT_EQ(AudibleEnd(Samples{}, 1e-4), 0u);
}

// Decaying bursts at the given onset times.
Samples Bursts(const std::vector<double>& onsets, double seconds) {
  return Wave(seconds, [&](double t) {
    double v = 0.0;
    for (double o : onsets)
      if (t >= o) v += 0.5 * std::exp(-(t - o) / 0.03) * std::sin(2 * kPi * 440.0 * t);
    return v;
  });
}

TEST(Measures, LevelOnsetsAtTheStep) {
  std::vector<double> even, swung, slow;
  for (int i = 0; i < 32; ++i) even.push_back(0.125 * i);
  for (int i = 0; i < 32; ++i) swung.push_back(0.125 * i + (i % 2 ? 0.04 : 0.0));  // 66 % swing
  for (int i = 0; i < 20; ++i) slow.push_back(0.2 * i);
  const auto at = [](const Samples& x, double step) { return StepPeriodicity(x, 0, kAll, kRate, step); };
  EXPECT_GT(at(Bursts(even, 4.0), 0.125), 0.6);
  EXPECT_GT(at(Bursts(swung, 4.0), 0.125), 0.6) << "a swung step repeats every two";
  EXPECT_LT(at(Bursts(slow, 4.0), 0.125), 0.3) << "onsets at another rate";
  EXPECT_LT(at(Sine(440.0, 0.5, 4.0), 0.125), 0.3) << "a steady tone";
  // A low sawtooth's 5 ms frames ripple by several dB in a pattern of about three frames, which
  // must not pass for onsets; plucked sawtooth notes at the step still read as such.
  const auto saw = [](double hz, double t) { return 2.0 * (hz * t - std::floor(hz * t)) - 1.0; };
  EXPECT_LT(at(Wave(4.0, [&](double t) { return 0.5 * saw(130.8, t); }), 0.125), 0.3) << "a steady sawtooth";
  const Samples plucks = Wave(4.0, [&](double t) {
    const double step = std::floor(t / 0.125), since = t - 0.125 * step;
    const double hz[] = {130.8, 164.8, 196.0};
    const auto note = [&](double k) { return hz[static_cast<int>(k) % 3]; };
    return 0.5 * std::exp(-since / 0.1) * saw(note(step), t) +
           0.5 * std::exp(-(since + 0.125) / 0.1) * saw(note(step + 2), t);
  });
  EXPECT_GT(at(plucks, 0.125), 0.6) << "sawtooth plucks at the step";
  EXPECT_EQ(at(Samples(48000, 0.0), 0.125), 0.0);
}

}  // namespace
}  // namespace mv7::factorycheck
