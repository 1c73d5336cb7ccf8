// The three-band equaliser against the audio-EQ cookbook: the measured magnitude of sine waves
// through the effect matches the cookbook's shelf and peak responses evaluated here, and the
// landmarks every cookbook shelf has (full gain at DC or Nyquist, half the gain in decibels at
// the corner; a peak's full gain at its centre).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

#include "dsp/effects/EQ3Band.h"

namespace mv7::test {
namespace {

using dsp::EQ3Band;

enum Param { kLowGain = 0, kLowFreq = 1, kMidGain = 2, kMidFreq = 3, kHighGain = 4, kHighFreq = 5 };

// Knob value for a gain in dB: -36..0 on the lower half, 0..+12 on the upper half.
double GainKnob(double db) { return db < 0.0 ? 0.5 * (1.0 + db / 36.0) : 0.5 + db / 24.0; }

// Reference: the cookbook biquads, written out independently of the effect.
using Complex = std::complex<double>;
struct Biquad {
  double b0, b1, b2, a0, a1, a2;
  double MagnitudeAt(double hz, double rate) const {
    const Complex z1 = std::polar(1.0, -2.0 * M_PI * hz / rate);
    return std::abs((b0 + b1 * z1 + b2 * z1 * z1) / (a0 + a1 * z1 + a2 * z1 * z1));
  }
};

Biquad CookbookLowShelf(double f0, double db, double q, double rate) {
  const double A = std::pow(10.0, db / 40.0), w0 = 2.0 * M_PI * f0 / rate;
  const double cw = std::cos(w0), alpha = std::sin(w0) / (2.0 * q), sA = std::sqrt(A);
  return {A * ((A + 1) - (A - 1) * cw + 2 * sA * alpha),
          2 * A * ((A - 1) - (A + 1) * cw),
          A * ((A + 1) - (A - 1) * cw - 2 * sA * alpha),
          (A + 1) + (A - 1) * cw + 2 * sA * alpha,
          -2 * ((A - 1) + (A + 1) * cw),
          (A + 1) + (A - 1) * cw - 2 * sA * alpha};
}

Biquad CookbookHighShelf(double f0, double db, double q, double rate) {
  const double A = std::pow(10.0, db / 40.0), w0 = 2.0 * M_PI * f0 / rate;
  const double cw = std::cos(w0), alpha = std::sin(w0) / (2.0 * q), sA = std::sqrt(A);
  return {A * ((A + 1) + (A - 1) * cw + 2 * sA * alpha),
          -2 * A * ((A - 1) + (A + 1) * cw),
          A * ((A + 1) + (A - 1) * cw - 2 * sA * alpha),
          (A + 1) - (A - 1) * cw + 2 * sA * alpha,
          2 * ((A - 1) - (A + 1) * cw),
          (A + 1) - (A - 1) * cw - 2 * sA * alpha};
}

Biquad CookbookPeak(double f0, double db, double q, double rate) {
  const double A = std::pow(10.0, db / 40.0), w0 = 2.0 * M_PI * f0 / rate;
  const double alpha = std::sin(w0) / (2.0 * q);
  return {1 + alpha * A, -2 * std::cos(w0), 1 - alpha * A, 1 + alpha / A, -2 * std::cos(w0), 1 - alpha / A};
}

struct Setting {
  double lowDb, lowHz, midDb, midHz, highDb, highHz;
};

// The whole chain: three low shelves of a third of the gain, the peak, three high shelves.
double ReferenceDb(const Setting& s, double hz, double rate) {
  const double q = 1.0 / std::sqrt(2.0);
  const double low = CookbookLowShelf(s.lowHz, s.lowDb / 3.0, q, rate).MagnitudeAt(hz, rate);
  const double mid = CookbookPeak(s.midHz, s.midDb, 1.0, rate).MagnitudeAt(hz, rate);
  const double high = CookbookHighShelf(s.highHz, s.highDb / 3.0, q, rate).MagnitudeAt(hz, rate);
  return 20.0 * std::log10(low * low * low * mid * high * high * high);
}

std::unique_ptr<EQ3Band> MakeEq(const Setting& s, double rate) {
  auto eq = std::make_unique<EQ3Band>();
  eq->Prepare(rate);
  eq->SetParameter(kLowGain, GainKnob(s.lowDb));
  eq->SetParameter(kLowFreq, std::log10(s.lowHz / 50.0));
  eq->SetParameter(kMidGain, GainKnob(s.midDb));
  eq->SetParameter(kMidFreq, std::log(s.midHz / 200.0) / std::log(25.0));
  eq->SetParameter(kHighGain, GainKnob(s.highDb));
  eq->SetParameter(kHighFreq, std::log(std::min(s.highHz, 12000.0) / 2000.0) / std::log(6.0));
  return eq;
}

// Gain of a sine through the effect, by correlation over whole periods after it has settled.
// The left and right channels get the same tone in opposite polarity; both are measured.
double MeasureDb(EQ3Band& eq, double hz, double rate) {
  eq.Reset();
  const int settle = static_cast<int>(rate);  // 1 s: the 50 Hz shelves ring for a while
  const int window = static_cast<int>(2.0 * rate);
  double cl = 0.0, sl = 0.0, cr = 0.0, sr = 0.0;
  for (int n = 0; n < settle + window; ++n) {
    const double phase = 2.0 * M_PI * hz * n / rate;
    double l = std::sin(phase), r = -l;
    eq.Process(l, r);
    if (n >= settle) {
      cl += l * std::cos(phase);
      sl += l * std::sin(phase);
      cr += r * std::cos(phase);
      sr += r * std::sin(phase);
    }
  }
  const double left = 2.0 * std::hypot(cl, sl) / window;
  const double right = 2.0 * std::hypot(cr, sr) / window;
  EXPECT_NEAR(left, right, 1e-9 * (left + 1e-6));
  return 20.0 * std::log10(left);
}

TEST(EQ3Band, CentredGainsLeaveTheSignalAlone) {
  auto eq = std::make_unique<EQ3Band>();
  eq->Prepare(48000.0);
  for (int i = 0; i < 6; ++i) eq->SetParameter(i, i % 2 == 0 ? 0.5 : 0.8);
  for (int n = 0; n < 4800; ++n) {
    const double in = std::sin(n * 0.37) + 0.3 * std::sin(n * 0.011);
    double l = in, r = 0.5 * in;
    eq->Process(l, r);
    ASSERT_NEAR(l, in, 1e-12);
    ASSERT_NEAR(r, 0.5 * in, 1e-12);
  }
}

// Measured responses against the cookbook chain, from deep cuts to boosts, at frequencies below,
// at and above each corner.
TEST(EQ3Band, MatchesTheCookbookResponses) {
  const double rate = 48000.0;
  const Setting settings[] = {
      {-36.0, 200.0, 0.0, 1000.0, 0.0, 5000.0}, {12.0, 100.0, 0.0, 1000.0, 0.0, 5000.0},
      {0.0, 200.0, 12.0, 1000.0, 0.0, 5000.0},  {0.0, 200.0, -24.0, 3000.0, 0.0, 5000.0},
      {0.0, 200.0, 0.0, 1000.0, -36.0, 5000.0}, {-12.0, 80.0, 6.0, 700.0, 9.0, 8000.0},
  };
  for (const Setting& s : settings) {
    auto eq = MakeEq(s, rate);
    for (double hz : {20.0, 80.0, 200.0, 700.0, 1000.0, 3000.0, 5000.0, 8000.0, 16000.0}) {
      EXPECT_NEAR(MeasureDb(*eq, hz, rate), ReferenceDb(s, hz, rate), 0.01)
          << hz << " Hz; low " << s.lowDb << " dB @" << s.lowHz << ", mid " << s.midDb << " dB @" << s.midHz
          << ", high " << s.highDb << " dB @" << s.highHz;
    }
  }
}

// Landmarks that hold for any cookbook design: a shelf gives half its gain (in dB) at its corner
// and its full gain far from it; a peak gives its full gain at its centre.
TEST(EQ3Band, ShelvesAndPeakHitTheirLandmarks) {
  const double rate = 48000.0;
  {
    auto eq = MakeEq({-36.0, 200.0, 0.0, 1000.0, 0.0, 5000.0}, rate);
    EXPECT_NEAR(MeasureDb(*eq, 200.0, rate), -18.0, 0.01);  // three shelves, -6 dB each at the corner
    EXPECT_NEAR(MeasureDb(*eq, 2.0, rate), -36.0, 0.05);    // Low Gain 0: -36 dB in total
    EXPECT_NEAR(MeasureDb(*eq, 20000.0, rate), 0.0, 0.01);
  }
  {
    auto eq = MakeEq({12.0, 200.0, 0.0, 1000.0, 0.0, 5000.0}, rate);
    EXPECT_NEAR(MeasureDb(*eq, 2.0, rate), 12.0, 0.05);  // Low Gain 1: +12 dB
    EXPECT_NEAR(MeasureDb(*eq, 200.0, rate), 6.0, 0.01);
  }
  {
    auto eq = MakeEq({0.0, 200.0, -24.0, 2000.0, 0.0, 5000.0}, rate);
    EXPECT_NEAR(MeasureDb(*eq, 2000.0, rate), -24.0, 0.01);
  }
  {
    auto eq = MakeEq({0.0, 200.0, 0.0, 1000.0, 12.0, 4000.0}, rate);
    EXPECT_NEAR(MeasureDb(*eq, 4000.0, rate), 6.0, 0.01);
    EXPECT_NEAR(MeasureDb(*eq, 23990.0, rate), 12.0, 0.05);  // full gain near Nyquist
  }
}

// 12 kHz at a 22.05 kHz rate would sit above Nyquist: the corner is held at 0.45 x rate.
TEST(EQ3Band, CornersStayBelowNyquist) {
  const double rate = 22050.0;
  auto eq = MakeEq({0.0, 200.0, 0.0, 1000.0, -36.0, 12000.0}, rate);
  EXPECT_NEAR(MeasureDb(*eq, 9922.5, rate), -18.0, 0.01);
  // After a Prepare at a higher rate the same knob gives the full 12 kHz corner.
  eq->Prepare(48000.0);
  EXPECT_NEAR(MeasureDb(*eq, 12000.0, 48000.0), -18.0, 0.01);
}

TEST(EQ3Band, ResetClearsTheFilterMemory) {
  auto eq = MakeEq({12.0, 60.0, 12.0, 300.0, 12.0, 5000.0}, 48000.0);
  for (int n = 0; n < 1000; ++n) {
    double l = std::sin(n * 0.01), r = l;
    eq->Process(l, r);
  }
  eq->Reset();
  double l = 0.0, r = 0.0;
  eq->Process(l, r);
  EXPECT_EQ(l, 0.0);
  EXPECT_EQ(r, 0.0);
}

}  // namespace
}  // namespace mv7::test
