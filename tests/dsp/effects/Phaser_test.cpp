// The phaser: all-pass chains swept by a triangle LFO, mixed against the dry signal.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "dsp/effects/ChorusTestKit.h"
#include "dsp/effects/Phaser.h"

namespace mv7::dsp {
namespace {

using testkit::RunThrough;
using testkit::Stereo;

constexpr double kRate = 48000.0;

TEST(Phaser, MixZeroGivesTheInputBackExactly) {
  Phaser phaser;
  phaser.Prepare(kRate);
  for (int i = 0; i < kEffectParamCount; ++i) phaser.SetParameter(i, 0.9);
  phaser.SetParameter(6, 0.0);
  const Stereo in = testkit::NoisePair(20000);
  const Stereo out = RunThrough(phaser, in);
  EXPECT_EQ(out.left, in.left);
  EXPECT_EQ(out.right, in.right);
}

// Depth 0 and Feedback 0 hold the chain still at the centre frequency; with Mix 1 the output is
// (chain + dry) / 2, so the chain's response H at a frequency is 2 * out / in - 1.
std::complex<double> ChainResponse(double stages, double hz) {
  Phaser phaser;
  phaser.Prepare(kRate);
  phaser.SetParameter(1, 0.0);                               // Depth
  phaser.SetParameter(2, 0.0);                               // Feedback
  phaser.SetParameter(3, stages);                            // Stages
  phaser.SetParameter(4, std::log(20.0) / std::log(200.0));  // Center 400 Hz
  phaser.SetParameter(6, 1.0);                               // Mix
  const auto settle = static_cast<std::size_t>(kRate / 10);
  const auto window = static_cast<std::size_t>(kRate);  // whole cycles of an integer frequency
  Stereo in{std::vector<double>(settle + window), {}};
  for (std::size_t i = 0; i < in.left.size(); ++i)
    in.left[i] = std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate);
  in.right = in.left;
  const Stereo out = RunThrough(phaser, in);
  const std::complex<double> x = testkit::Bin(in.left, hz, kRate, settle, window);
  const std::complex<double> y = testkit::Bin(out.left, hz, kRate, settle, window);
  return 2.0 * y / x - 1.0;
}

TEST(Phaser, ChainIsAllPassWithMinusPiPerSectionAtTheCentre) {
  struct Case {
    double stages;
    int sections;
  };
  for (const Case c : {Case{0.0, 2}, Case{1.0 / 3.0, 3}, Case{2.0 / 3.0, 4}, Case{1.0, 6}}) {
    // Unwrap the phase from near DC, where an all-pass section turns the phase by almost nothing,
    // up to the centre.
    double unwrapped = 0.0;
    double previous = 0.0;
    std::complex<double> h{};
    for (double hz = 1.0; hz <= 400.0; hz = std::min(400.0, std::round(hz * 1.15 + 1.0))) {
      h = ChainResponse(c.stages, hz);
      EXPECT_NEAR(std::abs(h), 1.0, 1e-6) << c.sections << " sections at " << hz << " Hz";
      double step = std::arg(h) - previous;
      while (step > std::numbers::pi) step -= 2.0 * std::numbers::pi;
      while (step < -std::numbers::pi) step += 2.0 * std::numbers::pi;
      unwrapped += step;
      previous = std::arg(h);
      if (hz == 400.0) break;
    }
    EXPECT_NEAR(unwrapped, -c.sections * std::numbers::pi, 1e-4) << c.sections << " sections";
  }
}

TEST(Phaser, OddSectionCountNotchesTheCentre) {
  // Three sections turn the centre by -3 pi: the chain cancels the dry half; two give +1.
  EXPECT_NEAR(std::abs(1.0 + ChainResponse(1.0 / 3.0, 400.0)) / 2.0, 0.0, 1e-6);
  EXPECT_NEAR(std::abs(1.0 + ChainResponse(0.0, 400.0)) / 2.0, 1.0, 1e-6);
}

TEST(Phaser, RateKeepsItsHertzAcrossPrepare) {
  Phaser phaser;
  phaser.Prepare(48000.0);
  EXPECT_NEAR(phaser.LfoIncrement(), 2.0 * std::numbers::pi * 0.4 / 48000.0, 1e-15);  // default rate
  phaser.SetParameter(0, 1.0);                                                        // 10 Hz
  phaser.Prepare(96000.0);
  EXPECT_NEAR(phaser.LfoIncrement(), 2.0 * std::numbers::pi * 10.0 / 96000.0, 1e-15);
  phaser.Prepare(-1.0);  // no rate: 48 kHz
  EXPECT_NEAR(phaser.LfoIncrement(), 2.0 * std::numbers::pi * 10.0 / 48000.0, 1e-15);
}

TEST(Phaser, StereoSweepsTheChannelsInOppositeDirections) {
  // With Stereo on and the same input on both sides, the right chain's centre is the mirror
  // of the left one's; switching Stereo off brings the channels back together.
  Phaser phaser;
  phaser.Prepare(kRate);
  phaser.SetParameter(0, 0.5);
  phaser.SetParameter(1, 1.0);
  phaser.SetParameter(6, 1.0);
  phaser.SetParameter(5, 1.0);
  const std::size_t n = 9600;
  Stereo in = testkit::NoisePair(n);
  in.right = in.left;
  const Stereo stereo = RunThrough(phaser, in);
  double difference = 0.0;
  for (std::size_t i = 0; i < n; ++i) difference += std::fabs(stereo.left[i] - stereo.right[i]);
  EXPECT_GT(difference / n, 1e-2);

  phaser.SetParameter(5, 0.0);
  phaser.Reset();
  const Stereo mono = RunThrough(phaser, in);
  EXPECT_EQ(mono.left, mono.right);
}

}  // namespace
}  // namespace mv7::dsp
