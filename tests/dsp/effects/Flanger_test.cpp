// The flanger: a triangle-swept cubic delay tap against the dry signal or a fixed tap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "dsp/effects/ChorusTestKit.h"
#include "dsp/effects/Flanger.h"

namespace mv7::dsp {
namespace {

using testkit::RunThrough;
using testkit::Stereo;

constexpr double kSlope = 1e-3;

// Mix 1, Color Normal, no through-zero, no feedback: out = (tap + dry) / 2. On a ramp the tap is
// the ramp at (now - delay), so the delay of each sample is 2 * (in - out) / slope.
struct Delays {
  std::vector<double> left;
  std::vector<double> right;
};

Flanger MeasuringFlanger(double rate) {
  Flanger flanger;
  flanger.Prepare(rate);
  flanger.SetParameter(2, 0.0);
  flanger.SetParameter(5, 1.0);
  flanger.SetParameter(6, 0.0);
  flanger.SetParameter(7, 0.0);
  return flanger;
}

// Fills the line, then runs `seconds` more of the ramp and returns the delays measured there.
Delays MeasureDelays(Flanger& flanger, double rate, double seconds) {
  const auto n = Flanger::kLineSize + static_cast<std::size_t>(rate * seconds);
  const Stereo in = testkit::Ramp(n, kSlope);
  const Stereo out = RunThrough(flanger, in);
  Delays d;
  for (std::size_t i = Flanger::kLineSize; i < n; ++i) {
    d.left.push_back(2.0 * (in.left[i] - out.left[i]) / kSlope);
    d.right.push_back(2.0 * (in.right[i] - out.right[i]) / kSlope);
  }
  EXPECT_FALSE(d.left.empty());
  return d;
}

TEST(Flanger, MixZeroGivesTheInputBackExactly) {
  Flanger flanger;
  flanger.Prepare(48000.0);
  for (int i = 0; i < kEffectParamCount; ++i) flanger.SetParameter(i, 0.9);
  flanger.SetParameter(5, 0.0);
  const Stereo in = testkit::NoisePair(20000);
  const Stereo out = RunThrough(flanger, in);
  EXPECT_EQ(out.left, in.left);
  EXPECT_EQ(out.right, in.right);
}

TEST(Flanger, ThroughZeroInvertedAtDepthZeroIsSilent) {
  Flanger flanger;
  flanger.Prepare(48000.0);
  flanger.SetParameter(1, 0.0);  // Depth
  flanger.SetParameter(2, 0.6);  // Feedback: both taps read the same line, so it cancels too
  flanger.SetParameter(3, 0.3);  // Manual
  flanger.SetParameter(5, 1.0);  // Mix
  flanger.SetParameter(6, 1.0);  // Inv
  flanger.SetParameter(7, 1.0);  // TZF
  const Stereo out = RunThrough(flanger, testkit::NoisePair(20000));
  for (std::size_t i = 0; i < out.left.size(); ++i) {
    ASSERT_EQ(out.left[i], 0.0) << i;
    ASSERT_EQ(out.right[i], 0.0) << i;
  }
}

TEST(Flanger, SweepStaysWithinTwoAnd16380Samples) {
  struct Case {
    double rate, manual, lowest, highest;
  };
  const Case cases[] = {
      {48000.0, 0.0, 6.0, 96.0},         // 0.5 ms x 2^-2 .. x 2^2: 0.125 ms .. 2 ms
      {8000.0, 0.0, 2.0, 16.0},          // 1 sample asked for, held at 2
      {384000.0, 1.0, 1152.0, 16380.0},  // 18432 asked for, held at 16380
  };
  for (const Case& c : cases) {
    Flanger flanger = MeasuringFlanger(c.rate);
    flanger.SetParameter(0, 1.0);  // 8 Hz: several sweeps
    flanger.SetParameter(1, 1.0);  // Depth 2 octaves
    flanger.SetParameter(3, c.manual);
    const Delays d = MeasureDelays(flanger, c.rate, 0.5);
    const auto [lo, hi] = std::minmax_element(d.left.begin(), d.left.end());
    EXPECT_NEAR(*lo, c.lowest, c.lowest * 2e-3) << c.rate;
    EXPECT_NEAR(*hi, c.highest, c.highest * 2e-3) << c.rate;
    EXPECT_GE(*lo, Flanger::kMinDelay - 1e-6) << c.rate;
    EXPECT_LE(*hi, Flanger::kMaxDelay + 1e-6) << c.rate;
  }
}

TEST(Flanger, StereoPutsTheRightLfoHalfATurnFromTheLeft) {
  const double rate = 48000.0;
  Flanger flanger = MeasuringFlanger(rate);
  flanger.SetParameter(0, 0.5);
  flanger.SetParameter(1, 0.5);  // one octave each way
  flanger.SetParameter(3, 0.5);
  const double manual = flanger.ManualDelaySamples();

  // Mono: both channels sweep together.
  Delays d = MeasureDelays(flanger, rate, 1.0);
  for (std::size_t i = 0; i < d.left.size(); i += 7) ASSERT_NEAR(d.left[i], d.right[i], 1e-6) << i;

  // Stereo switched on mid-sweep: the triangle is odd about half a turn, so the right delay's
  // octave offset from Manual is the negative of the left one's.
  flanger.SetParameter(4, 1.0);
  d = MeasureDelays(flanger, rate, 1.0);
  double spread = 0.0;
  for (std::size_t i = 0; i < d.left.size(); i += 7) {
    ASSERT_NEAR(std::log2(d.left[i] / manual), -std::log2(d.right[i] / manual), 1e-6) << i;
    spread = std::max(spread, std::fabs(std::log2(d.left[i] / manual)));
  }
  EXPECT_GT(spread, 0.9);

  // After a reset the stereo offset is kept.
  flanger.Reset();
  d = MeasureDelays(flanger, rate, 0.6);
  for (std::size_t i = 0; i < d.left.size(); i += 7)
    ASSERT_NEAR(std::log2(d.left[i] / manual), -std::log2(d.right[i] / manual), 1e-6) << i;
}

TEST(Flanger, RateAndManualKeepTheirUnitsAcrossPrepare) {
  // Rate 0.05 * 160^0.5 Hz and Manual 0.5 * 24^0.5 ms, set at 48 kHz, then prepared at 96 kHz.
  const double hz = 0.05 * std::sqrt(160.0);
  const double ms = 0.5 * std::sqrt(24.0);
  for (double rate : {48000.0, 96000.0}) {
    Flanger flanger = MeasuringFlanger(48000.0);
    flanger.SetParameter(0, 0.5);
    flanger.SetParameter(1, 0.5);
    flanger.SetParameter(3, 0.5);
    flanger.Prepare(rate);
    const Delays d = MeasureDelays(flanger, rate, 5.0);
    const double manual = ms * 0.001 * rate;
    std::vector<double> octaves(d.left.size());
    for (std::size_t i = 0; i < octaves.size(); ++i) octaves[i] = std::log2(d.left[i] / manual);
    // The delay passes Manual going up once per LFO cycle.
    const double measured = testkit::FrequencyFromCrossings(testkit::RisingZeroCrossings(octaves, 0), rate);
    EXPECT_NEAR(measured, hz, hz * 1e-3) << rate;
    const auto [lo, hi] = std::minmax_element(d.left.begin(), d.left.end());
    EXPECT_NEAR(*lo, manual / 2.0, manual * 1e-3) << rate;
    EXPECT_NEAR(*hi, manual * 2.0, manual * 1e-3) << rate;
  }
}

}  // namespace
}  // namespace mv7::dsp
