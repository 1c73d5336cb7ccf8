// The one-pole high-pass against its analytic response: the impulse response of
// H(z) = a (1 - z^-1) / (1 - a z^-1), the steady-state gain of sines, and the analogue
// prototype s / (s + wc) (-3 dB at the corner) well below Nyquist.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <type_traits>

#include "dsp/voice/HighPass.h"

namespace mv7::dsp {
namespace {

static_assert(std::is_trivially_copyable_v<OnePoleHighPass>, "state must be plain members");

constexpr double kPi = std::numbers::pi;

// Steady-state gain of a sine through the filter, measured over whole cycles after settling.
double SineGain(OnePoleHighPass& hp, double rate, double freq) {
  hp.Reset();
  const double w = 2.0 * kPi * freq / rate;
  const int settle = static_cast<int>(rate);  // 1 s: many time constants even at 20 Hz
  const int cycles = std::max(1, static_cast<int>(std::ceil(freq * 0.25)));
  const int window = static_cast<int>(std::lround(cycles * rate / freq));
  std::complex<double> acc = 0.0;
  for (int n = 0; n < settle + window; ++n) {
    const double y = hp.Tick(std::sin(w * n));
    if (n >= settle) acc += y * std::polar(1.0, -w * n);
  }
  return 2.0 * std::abs(acc) / window;
}

TEST(HighPass, ImpulseResponseIsTheAnalyticOne) {
  // y[0] = a, y[n] = a^n (a - 1): the inverse transform of a (1 - z^-1) / (1 - a z^-1).
  for (double rate : {44100.0, 48000.0, 192000.0}) {
    for (double fc : {20.0, 350.0, 5000.0}) {
      OnePoleHighPass hp;
      hp.Prepare(rate);
      hp.SetCutoff(fc);
      const double a = std::exp(-2.0 * kPi * fc / rate);
      EXPECT_DOUBLE_EQ(hp.Tick(1.0), a);
      for (int n = 1; n < 200; ++n) {
        const double expected = std::pow(a, n) * (a - 1.0);
        ASSERT_NEAR(hp.Tick(0.0), expected, 1e-12 * std::fabs(a - 1.0))
            << rate << " Hz, fc " << fc << ", n " << n;
      }
    }
  }
}

TEST(HighPass, SineGainFollowsTheTransferFunction) {
  struct Case {
    double rate, fc, freq;
  };
  for (const Case c : {Case{48000, 20, 5}, Case{48000, 20, 20}, Case{48000, 20, 1000}, Case{48000, 1000, 250},
                       Case{48000, 1000, 1000}, Case{48000, 1000, 12000}, Case{96000, 3000, 40000}}) {
    OnePoleHighPass hp;
    hp.Prepare(c.rate);
    hp.SetCutoff(c.fc);
    const double a = std::exp(-2.0 * kPi * c.fc / c.rate);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * c.freq / c.rate);  // z^-1 on the unit circle
    const double expected = std::abs(a * (1.0 - z1) / (1.0 - a * z1));
    EXPECT_NEAR(SineGain(hp, c.rate, c.freq), expected, 2e-3 * expected + 1e-6)
        << "rate " << c.rate << ", fc " << c.fc << ", f " << c.freq;
  }
}

TEST(HighPass, MatchesTheAnaloguePrototypeWellBelowNyquist) {
  // s / (s + wc): -3.01 dB at the corner, 1/sqrt(5) an octave below it, 20/sqrt(401) at 20 fc.
  for (double fc : {10.0, 20.0}) {
    OnePoleHighPass hp;
    hp.Prepare(48000.0);
    hp.SetCutoff(fc);
    EXPECT_NEAR(20.0 * std::log10(SineGain(hp, 48000.0, fc)), -3.0103, 0.05) << fc;
    EXPECT_NEAR(SineGain(hp, 48000.0, fc / 2.0), 1.0 / std::sqrt(5.0), 0.005) << fc;
    EXPECT_NEAR(SineGain(hp, 48000.0, fc * 20.0), 20.0 / std::sqrt(401.0), 0.005) << fc;
  }
}

TEST(HighPass, BlocksDc) {
  OnePoleHighPass hp;
  hp.Prepare(48000.0);
  hp.SetCutoff(20.0);
  double y = 0.0;
  for (int n = 0; n < 48000; ++n) y = hp.Tick(0.75);
  EXPECT_LT(std::fabs(y), 1e-3);  // e^-(2 pi 20) after one second
}

TEST(HighPass, CutoffAndRateLimits) {
  OnePoleHighPass hp;
  hp.Prepare(48000.0);
  hp.SetCutoff(0.0);
  EXPECT_EQ(hp.Cutoff(), 1.0);
  EXPECT_DOUBLE_EQ(hp.Coefficient(), std::exp(-2.0 * kPi / 48000.0));
  hp.SetCutoff(-50.0);
  EXPECT_EQ(hp.Cutoff(), 1.0);
  hp.SetCutoff(NAN);
  EXPECT_EQ(hp.Cutoff(), 1.0);
  hp.SetCutoff(30000.0);
  EXPECT_EQ(hp.Cutoff(), 0.49 * 48000.0);

  for (double bad : {0.0, -44100.0}) {
    OnePoleHighPass p;
    p.Prepare(bad);
    EXPECT_EQ(p.SampleRate(), 48000.0);
    EXPECT_EQ(p.Cutoff(), 20.0);  // the construction value survives Prepare
    EXPECT_DOUBLE_EQ(p.Coefficient(), std::exp(-2.0 * kPi * 20.0 / 48000.0));
  }

  // A cutoff set at a high rate is limited again when the rate drops.
  OnePoleHighPass p;
  p.Prepare(96000.0);
  p.SetCutoff(20000.0);
  EXPECT_EQ(p.Cutoff(), 20000.0);
  p.Prepare(22050.0);
  EXPECT_EQ(p.Cutoff(), 0.49 * 22050.0);
}

TEST(HighPass, ResetMatchesAFreshFilter) {
  OnePoleHighPass used, fresh;
  used.Prepare(48000.0);
  fresh.Prepare(48000.0);
  used.SetCutoff(500.0);
  fresh.SetCutoff(500.0);
  for (int n = 0; n < 1000; ++n) used.Tick(std::sin(0.01 * n) * 3.0);
  used.Reset();
  for (int n = 0; n < 1000; ++n) {
    const double x = std::sin(0.003 * n) + (n % 7 == 0 ? 0.5 : 0.0);
    ASSERT_EQ(used.Tick(x), fresh.Tick(x)) << n;
  }
}

}  // namespace
}  // namespace mv7::dsp
