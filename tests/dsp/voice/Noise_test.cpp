// The noise generator against outside references: the periods of maximal-length shift registers
// (2^32 - 1, 255, 2^24 - 1) and the audio-EQ cookbook's analogue prototypes of its filters.
#include "dsp/voice/NoiseGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "dsp/voice/Oscillator.h"

namespace mv7::dsp {
namespace {

// A linear map on GF(2)^32 given by the images of the unit vectors.
using Gf2Map = std::array<uint32_t, 32>;

uint32_t Apply(const Gf2Map& m, uint32_t v) {
  uint32_t r = 0;
  for (int i = 0; i < 32; ++i)
    if (v & (1u << i)) r ^= m[size_t(i)];
  return r;
}

Gf2Map Compose(const Gf2Map& a, const Gf2Map& b) {  // a after b
  Gf2Map r{};
  for (size_t i = 0; i < 32; ++i) r[i] = Apply(a, b[i]);
  return r;
}

Gf2Map Power(Gf2Map m, uint64_t e) {
  Gf2Map r{};
  for (int i = 0; i < 32; ++i) r[size_t(i)] = 1u << i;
  while (e) {
    if (e & 1u) r = Compose(m, r);
    m = Compose(m, m);
    e >>= 1;
  }
  return r;
}

template <typename Step>
Gf2Map MapOf(Step step, int bits) {
  Gf2Map m{};
  for (int i = 0; i < bits; ++i) m[size_t(i)] = uint32_t(step(uint32_t(1u) << i));
  return m;
}

TEST(Noise, MainRegisterIsLinearAndRunsTheFullPeriodFromItsSeed) {
  const auto step = [](uint32_t r) { return NoiseGenerator::StepMain(r); };
  // The step is linear over GF(2), so a matrix describes it exactly.
  uint32_t a = 0x12345678u, b = 0x9ABCDEF1u;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(step(a ^ b), step(a) ^ step(b));
    a = a * 1664525u + 1013904223u;
    b = b * 22695477u + 1u;
  }
  // 2^32 - 1 = 3 * 5 * 17 * 257 * 65537 (square-free): the seed's period is exactly 2^32 - 1 when
  // 2^32 - 1 steps bring it back and no step count (2^32 - 1) / p does.
  const Gf2Map m = MapOf(step, 32);
  const uint64_t n = 0xFFFFFFFFull;
  const uint32_t seed = NoiseGenerator::kMainSeed;
  EXPECT_EQ(Apply(Power(m, n), seed), seed);
  for (uint64_t p : {3ull, 5ull, 17ull, 257ull, 65537ull})
    EXPECT_NE(Apply(Power(m, n / p), seed), seed) << "period divides (2^32-1)/" << p;
  // The matrix agrees with stepping.
  uint32_t r = seed;
  for (int i = 0; i < 12345; ++i) r = step(r);
  EXPECT_EQ(Apply(Power(m, 12345), seed), r);
}

TEST(Noise, FlutterRegisterPeriodIs255) {
  uint8_t r = NoiseGenerator::kFlutterSeed;
  int period = 0;
  do {
    r = NoiseGenerator::StepFlutter(r);
    ++period;
  } while (r != NoiseGenerator::kFlutterSeed && period < 1000);
  EXPECT_EQ(period, 255);
}

TEST(Noise, RumbleRegisterPeriodIs2To24Minus1) {
  uint32_t r = NoiseGenerator::kRumbleSeed;
  uint32_t period = 0;
  do {
    r = NoiseGenerator::StepRumble(r);
    ASSERT_LT(r, 1u << 24);
    ++period;
  } while (r != NoiseGenerator::kRumbleSeed && period < (1u << 25));
  EXPECT_EQ(period, (1u << 24) - 1u);
}

// --- Filters: the digital section equals the cookbook's analogue prototype at the warped
// frequency, |H(e^jw)| = |Ha(j tan(w/2) / tan(w0/2))|, for every design.
enum class Kind { LowShelf, HighShelf, Peaking, LowPass, Through };

std::complex<double> Prototype(Kind kind, double hz, double f0, double rate, double gainDb, double q) {
  const double a = std::pow(10.0, gainDb / 40.0);
  const std::complex<double> s(
      0.0, std::tan(std::numbers::pi * hz / rate) / std::tan(std::numbers::pi * f0 / rate));
  const double ra = std::sqrt(a);
  switch (kind) {
    case Kind::LowShelf:
      return a * (s * s + ra / q * s + a) / (a * s * s + ra / q * s + 1.0);
    case Kind::HighShelf:
      return a * (a * s * s + ra / q * s + 1.0) / (s * s + ra / q * s + a);
    case Kind::Peaking:
      return (s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0);
    case Kind::LowPass:
      return 1.0 / (s * s + s / q + 1.0);
    case Kind::Through:
      return 1.0;
  }
  return 0.0;
}

double DigitalMagnitude(const BiquadSection& b, double hz, double rate) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
  return std::abs((b.b0 + b.b1 * z1 + b.b2 * z1 * z1) / (1.0 + b.a1 * z1 + b.a2 * z1 * z1));
}

struct Design {
  const char* name;
  bool rumble;
  int index;
  Kind kind;
  double f0, gainDb, q;
};

constexpr Design kDesigns[] = {
    {"low shelf 62 Hz +10.7 dB", false, 0, Kind::LowShelf, 62.0, 10.7, 0.94},
    {"pass-through 1", false, 1, Kind::Through, 1000.0, 0.0, 1.0},
    {"pass-through 2", false, 2, Kind::Through, 1000.0, 0.0, 1.0},
    {"high shelf 14678.61 Hz -7.91 dB", false, 3, Kind::HighShelf, 14678.61, -7.91, 0.799},
    {"high shelf 2931 Hz -15.6 dB", false, 4, Kind::HighShelf, 2931.0, -15.6, 0.53},
    {"rumble low-pass 35 Hz Q 5", true, 0, Kind::LowPass, 35.0, 0.0, 5.0},
    {"rumble peak 55 Hz -3 dB", true, 1, Kind::Peaking, 55.0, -3.0, 2.0},
};

TEST(Noise, ColouringSectionsFollowTheCookbookPrototypes) {
  for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
    NoiseGenerator g;
    g.Prepare(rate);
    for (const Design& d : kDesigns) {
      const BiquadSection& s = d.rumble ? g.RumbleSection(d.index) : g.ColourSection(d.index);
      for (double hz = 5.0; hz < 0.49 * rate; hz *= 1.25) {
        const double expected = std::abs(Prototype(d.kind, hz, d.f0, rate, d.gainDb, d.q));
        ASSERT_NEAR(DigitalMagnitude(s, hz, rate) / expected, 1.0, 1e-9)
            << d.name << " at " << hz << " Hz, rate " << rate;
      }
    }
  }
}

TEST(Noise, ColouringHitsTheNamedGainsAtTheirFrequencies) {
  // Cookbook landmarks: a shelf is at half its gain at f0, a peak at its full gain, a low-pass at Q.
  NoiseGenerator g;
  g.Prepare(96000.0);
  const auto db = [](double m) { return 20.0 * std::log10(m); };
  EXPECT_NEAR(db(DigitalMagnitude(g.ColourSection(0), 62.0, 96000.0)), 10.7 / 2.0, 1e-9);
  EXPECT_NEAR(db(DigitalMagnitude(g.ColourSection(0), 1e-3, 96000.0)), 10.7, 1e-6);
  EXPECT_NEAR(db(DigitalMagnitude(g.ColourSection(3), 14678.61, 96000.0)), -7.91 / 2.0, 1e-9);
  EXPECT_NEAR(db(DigitalMagnitude(g.ColourSection(4), 2931.0, 96000.0)), -15.6 / 2.0, 1e-9);
  EXPECT_NEAR(db(DigitalMagnitude(g.ColourSection(4), 47999.0, 96000.0)), -15.6, 0.01);
  EXPECT_NEAR(DigitalMagnitude(g.RumbleSection(0), 35.0, 96000.0), 5.0, 1e-9);
  EXPECT_NEAR(db(DigitalMagnitude(g.RumbleSection(1), 55.0, 96000.0)), -3.0, 1e-9);
}

TEST(Noise, ShelfStaysStableWhenItsFrequencyIsAboveNyquist) {
  // At 22.05 kHz the 14.7 kHz shelf lies beyond Nyquist; the design keeps it below and stable.
  NoiseGenerator g;
  g.Prepare(22050.0);
  const BiquadSection& s = g.ColourSection(3);
  EXPECT_LT(std::fabs(s.a2), 1.0);
  EXPECT_LT(std::fabs(s.a1), 1.0 + s.a2);
  for (int i = 0; i < 22050; ++i) ASSERT_LT(std::fabs(g.Tick()), 4.0);
}

TEST(Noise, UnpreparedGeneratorIsConstant) {
  NoiseGenerator g;
  const double first = g.Tick();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(g.Tick(), first);

  Oscillator o;  // a noise oscillator that was never prepared
  o.SetWaveform(Waveform::Noise);
  const double y = o.Tick();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(o.Tick(), y);
}

TEST(Noise, RegistersClockAtTheirRates) {
  // One main step per sample, 29.3 flutter steps and 1000 rumble steps per second.
  NoiseGenerator g;
  g.Prepare(48000.0);
  for (int i = 0; i < 48000; ++i) g.Tick();
  uint32_t main = NoiseGenerator::kMainSeed;
  for (int i = 0; i < 48000; ++i) main = NoiseGenerator::StepMain(main);
  EXPECT_EQ(g.MainRegister(), main);
  uint8_t flutter = NoiseGenerator::kFlutterSeed;
  for (int i = 0; i < 29; ++i) flutter = NoiseGenerator::StepFlutter(flutter);
  EXPECT_EQ(g.FlutterRegister(), flutter);
  uint32_t rumble = NoiseGenerator::kRumbleSeed;
  int steps = 0;
  while (rumble != g.RumbleRegister() && steps < 2000) {
    rumble = NoiseGenerator::StepRumble(rumble);
    ++steps;
  }
  EXPECT_GE(steps, 999);  // the last step may wait for one more sample of rounding
  EXPECT_LE(steps, 1000);
}

TEST(Noise, OutputIsBoundedZeroMeanNoise) {
  for (double rate : {48000.0, 96000.0}) {
    NoiseGenerator g;
    g.Prepare(rate);
    const int n = int(rate);
    double sum = 0.0, sum2 = 0.0, peak = 0.0;
    for (int i = 0; i < n; ++i) {
      const double y = g.Tick();
      ASSERT_TRUE(std::isfinite(y));
      sum += y;
      sum2 += y * y;
      peak = std::max(peak, std::fabs(y));
    }
    const double rms = std::sqrt(sum2 / n);
    EXPECT_GT(rms, 0.05) << rate;
    EXPECT_LT(peak, 3.0) << rate;
    EXPECT_LT(std::fabs(sum / n), 0.1 * rms) << rate;
  }
}

TEST(Noise, PrepareGoesOnWithTheSequenceInsteadOfRepeatingIt) {
  NoiseGenerator a, b;
  a.Prepare(48000.0);
  b.Prepare(48000.0);
  std::vector<double> first(2000);
  for (auto& y : first) {
    y = a.Tick();
    ASSERT_EQ(y, b.Tick());  // the same seeds give the same noise
  }
  a.Prepare(48000.0);
  int same = 0;
  for (double y : first) same += (a.Tick() == y);
  EXPECT_LT(same, 10);
}

}  // namespace
}  // namespace mv7::dsp
