// The four choruses: synth (bucket-brigade ensemble), studio (companded), digital (multi-voice)
// and pitch (grain shifters).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "dsp/effects/ChorusTestKit.h"
#include "dsp/effects/DigitalChorus.h"
#include "dsp/effects/PitchChorus.h"
#include "dsp/effects/StudioChorus.h"
#include "dsp/effects/SynthChorus.h"

namespace mv7::dsp {
namespace {

using testkit::RunThrough;
using testkit::Stereo;

// ---------------------------------------------------------------- dry/wet at zero

struct MixZeroCase {
  const char* name;
  std::function<std::unique_ptr<EffectBase>()> make;
  int mixIndex;
};

TEST(ChorusMix, ZeroGivesTheInputBackExactly) {
  const MixZeroCase cases[] = {
      {"synth", [] { return std::make_unique<SynthChorus>(); }, 3},
      {"digital", [] { return std::make_unique<DigitalChorus>(); }, 4},
      {"pitch", [] { return std::make_unique<PitchChorus>(); }, 7},
  };
  const Stereo in = testkit::NoisePair(20000);
  for (const auto& c : cases) {
    auto effect = c.make();
    effect->Prepare(44100.0);
    // Everything else turned well up, so a leak of the wet path would show.
    for (int i = 0; i < kEffectParamCount; ++i) effect->SetParameter(i, 0.8);
    effect->SetParameter(c.mixIndex, 0.0);
    const Stereo out = RunThrough(*effect, in);
    EXPECT_EQ(out.left, in.left) << c.name;
    EXPECT_EQ(out.right, in.right) << c.name;
  }
}

// ---------------------------------------------------------------- synth chorus

// With a ramp on the input, each line's output is the ramp delayed by that line's current delay,
// so the difference of the channels follows the LFO: it crosses zero upwards once per cycle.
double SynthChorusLfoHz(double sampleRate, double model, double mode) {
  SynthChorus chorus;
  chorus.Prepare(sampleRate);
  chorus.SetParameter(0, model);
  chorus.SetParameter(1, mode);
  chorus.SetParameter(2, 0.5);
  chorus.SetParameter(3, 1.0);
  const auto n = static_cast<std::size_t>(sampleRate * 6.5);
  const Stereo out = RunThrough(chorus, testkit::Ramp(n, 1e-3));
  std::vector<double> side(n);
  for (std::size_t i = 0; i < n; ++i) side[i] = out.left[i] - out.right[i];
  return testkit::FrequencyFromCrossings(testkit::RisingZeroCrossings(side, n / 20), sampleRate);
}

TEST(SynthChorus, EachVoicingRunsItsLfoRate) {
  struct Case {
    double model, mode, sampleRate, hz;
  };
  const Case cases[] = {
      {0.0, 0.0, 48000.0, 0.51}, {0.0, 0.5, 48000.0, 0.86}, {0.0, 1.0, 48000.0, 7.1},
      {1.0, 0.0, 48000.0, 0.6},  {1.0, 0.5, 48000.0, 1.08}, {1.0, 1.0, 48000.0, 6.7},
      {0.0, 1.0, 96000.0, 7.1},  {0.0, 1.0, 22050.0, 7.1},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(SynthChorusLfoHz(c.sampleRate, c.model, c.mode), c.hz, c.hz * 2e-3)
        << "model " << c.model << " mode " << c.mode << " at " << c.sampleRate;
}

TEST(SynthChorus, WidthZeroGivesAMonoWetSignal) {
  const Stereo in = testkit::NoisePair(8000);
  SynthChorus chorus;
  chorus.Prepare(48000.0);
  chorus.SetParameter(1, 1.0);
  chorus.SetParameter(3, 1.0);
  chorus.SetParameter(2, 0.0);
  const Stereo mono = RunThrough(chorus, in);
  EXPECT_EQ(mono.left, mono.right);

  chorus.Reset();
  chorus.SetParameter(2, 1.0);
  const Stereo wide = RunThrough(chorus, in);
  double difference = 0.0;
  for (std::size_t i = 0; i < in.left.size(); ++i) difference += std::fabs(wide.left[i] - wide.right[i]);
  EXPECT_GT(difference / in.left.size(), 1e-3);  // the width really is what made it mono
}

// ---------------------------------------------------------------- studio chorus

// The dry signal always passes at full level, so output minus input is the wet signal.
Stereo StudioWet(double mode, double width, const Stereo& in) {
  StudioChorus chorus;
  chorus.Prepare(48000.0);
  chorus.SetParameter(0, mode);
  chorus.SetParameter(1, width);
  Stereo out = RunThrough(chorus, in);
  for (std::size_t i = 0; i < in.left.size(); ++i) {
    out.left[i] -= in.left[i];
    out.right[i] -= in.right[i];
  }
  return out;
}

TEST(StudioChorus, ModeFourIsModeThreeWithFourAndAHalfDecibelsMoreWet) {
  const Stereo in = testkit::NoisePair(12000);
  const Stereo mode2 = StudioWet(2.0 / 3.0, 0.5, in);
  const Stereo mode3 = StudioWet(1.0, 0.5, in);
  const double expected = std::pow(10.0, 4.5 / 20.0);
  int compared = 0;
  for (std::size_t i = 0; i < in.left.size(); ++i) {
    if (std::fabs(mode2.left[i]) < 1e-3) continue;
    EXPECT_NEAR(mode3.left[i] / mode2.left[i], expected, 1e-9) << i;
    ++compared;
  }
  EXPECT_GT(compared, 5000);
}

TEST(StudioChorus, WidthZeroGivesAMonoWetSignal) {
  const Stereo in = testkit::NoisePair(8000);
  const Stereo mono = StudioWet(0.0, 0.0, in);
  for (std::size_t i = 0; i < in.left.size(); ++i) ASSERT_NEAR(mono.left[i], mono.right[i], 1e-12) << i;
  const Stereo wide = StudioWet(0.0, 1.0, in);
  double difference = 0.0;
  for (std::size_t i = 0; i < in.left.size(); ++i) difference += std::fabs(wide.left[i] - wide.right[i]);
  EXPECT_GT(difference / in.left.size(), 1e-3);
}

TEST(StudioChorus, SweepScalesWithTheRateAndStaysInsideTheLine) {
  StudioChorus chorus;
  chorus.Prepare(192000.0);
  EXPECT_DOUBLE_EQ(chorus.BaseDelaySamples(), 1920.0);  // 10 ms
  EXPECT_DOUBLE_EQ(chorus.DepthSamples(), 384.0);       // 2 ms

  for (double rate : {8000.0, 44100.0, 96000.0, 192000.0, 384000.0, 410000.0, 1e6}) {
    for (double mode : {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0}) {
      chorus.Prepare(rate);
      chorus.SetParameter(0, mode);
      const double base = chorus.BaseDelaySamples();
      const double depth = chorus.DepthSamples();
      EXPECT_GE(depth, 0.0) << rate << " " << mode;
      EXPECT_LE(base + depth, StudioChorus::kLineSize - 4.0) << rate << " " << mode;
      EXPECT_GE(base - depth, 1.0) << rate << " " << mode;
    }
  }
}

TEST(StudioChorus, ImpulseArrivesAfterTheBaseDelay) {
  // Mode "1" at 192 kHz: 10 ms base; the triangle starts at 0 and has moved by about 3.8 samples
  // (0.25 Hz over 10 ms of a 2 ms depth) when the impulse comes out of the left line.
  StudioChorus chorus;
  chorus.Prepare(192000.0);
  const std::size_t n = 3000;
  Stereo in{std::vector<double>(n), std::vector<double>(n)};
  in.left[0] = 1.0;
  const Stereo out = RunThrough(chorus, in);
  std::size_t peak = 1;
  for (std::size_t i = 1; i < n; ++i)
    if (std::fabs(out.left[i]) > std::fabs(out.left[peak])) peak = i;
  EXPECT_NEAR(static_cast<double>(peak), 1920.0 + 3.8, 4.0);
}

// ---------------------------------------------------------------- digital chorus

TEST(DigitalChorus, DepthZeroIsASevenMillisecondDelayAtEveryRate) {
  for (double rate : {32000.0, 48000.0, 96000.0}) {
    DigitalChorus chorus;
    chorus.Prepare(rate);
    chorus.SetParameter(1, 0.0);  // Depth
    chorus.SetParameter(4, 1.0);  // Mix
    chorus.SetParameter(5, 0.0);  // one voice: no 1/sqrt(n) scaling
    const std::size_t n = 2000;
    Stereo in{std::vector<double>(n), std::vector<double>(n)};
    in.left[0] = 1.0;
    in.right[0] = 1.0;
    const Stereo out = RunThrough(chorus, in);
    const auto at = static_cast<std::size_t>(std::lround(0.007 * rate));
    EXPECT_NEAR(out.left[at], 1.0, 1e-9) << rate;
    EXPECT_NEAR(out.right[at], 1.0, 1e-9) << rate;
    double elsewhere = 0.0;
    for (std::size_t i = 0; i < n; ++i)
      if (i != at && i != at + 1) elsewhere += std::fabs(out.left[i]);
    EXPECT_LT(elsewhere, 1e-9) << rate;
  }
}

TEST(DigitalChorus, DepthKeepsItsTimeAcrossPrepare) {
  DigitalChorus chorus;
  chorus.Prepare(48000.0);
  chorus.SetParameter(1, 0.5);
  EXPECT_DOUBLE_EQ(chorus.DepthSamples(), 360.0);  // 7.5 ms
  chorus.Prepare(96000.0);
  EXPECT_DOUBLE_EQ(chorus.DepthSamples(), 720.0);
  chorus.Prepare(1e6);  // the sweep never leaves the 8192-sample line
  EXPECT_LE(chorus.BaseDelaySamples() + chorus.DepthSamples(), DigitalChorus::kLineSize - 4.0);
}

TEST(DigitalChorus, FullFeedbackStaysBoundedBySaturation) {
  DigitalChorus chorus;
  chorus.Prepare(48000.0);
  chorus.SetParameter(3, 1.0);
  chorus.SetParameter(4, 1.0);
  chorus.SetParameter(5, 0.0);
  const Stereo out = RunThrough(chorus, testkit::NoisePair(96000));
  for (std::size_t i = 0; i < out.left.size(); ++i) {
    // Each tap holds the input plus a feedback term the soft clip keeps within +-1.
    ASSERT_LE(std::fabs(out.left[i]), 2.0 + 1e-12) << i;
    ASSERT_LE(std::fabs(out.right[i]), 2.0 + 1e-12) << i;
  }
}

// ---------------------------------------------------------------- pitch chorus

PitchChorus CentredPitchChorus(double rate) {
  PitchChorus chorus;
  chorus.SetParameter(0, 0.5);
  chorus.SetParameter(1, 0.5);
  chorus.SetParameter(4, 0.0);
  chorus.SetParameter(6, 0.0);
  chorus.SetParameter(7, 1.0);
  chorus.Prepare(rate);
  return chorus;
}

TEST(PitchChorus, CentredPitchesAndNoModulationArePureDelays) {
  for (double rate : {48000.0, 96000.0}) {
    PitchChorus chorus = CentredPitchChorus(rate);
    chorus.SetParameter(2, 0.0);  // A: no extra delay
    chorus.SetParameter(3, 0.1);  // B: 50 ms
    const std::size_t n = 12000;
    Stereo in{std::vector<double>(n), std::vector<double>(n)};
    in.left[0] = 1.0;
    in.right[0] = 1.0;
    const Stereo out = RunThrough(chorus, in);

    const std::size_t atLeft = 1024;
    const auto atRight = static_cast<std::size_t>(1024 + std::lround(0.05 * rate));
    // The two grain windows, a quarter cycle apart, sum to between 1 and sqrt(2).
    EXPECT_GE(out.left[atLeft], 1.0 - 1e-9) << rate;
    EXPECT_LE(out.left[atLeft], std::sqrt(2.0) + 1e-9) << rate;
    EXPECT_GE(out.right[atRight], 1.0 - 1e-9) << rate;
    double elsewhereLeft = 0.0;
    double elsewhereRight = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      if (i != atLeft) elsewhereLeft += std::fabs(out.left[i]);
      if (i != atRight) elsewhereRight += std::fabs(out.right[i]);
    }
    EXPECT_LT(elsewhereLeft, 1e-9) << rate;  // Mix 1: no dry impulse at 0 either
    EXPECT_LT(elsewhereRight, 1e-9) << rate;
  }
}

TEST(PitchChorus, GrainsRestartEvery2048SamplesWhateverTheRate) {
  // Pitch A +50 cents, B -50 cents, on a ramp. Grain 1 of each shifter restarts (delay back to
  // 1024, window silent) at every 2048th sample, grain 2 half a grain later; while a grain plays
  // its delay moves by (1 - ratio) per sample. For a ramp the expected output follows directly.
  const double slope = 1.0 / 1024.0;
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    PitchChorus chorus = CentredPitchChorus(rate);
    chorus.SetParameter(0, 1.0);
    chorus.SetParameter(1, 0.0);
    const std::size_t n = 12000;
    const Stereo out = RunThrough(chorus, testkit::Ramp(n, slope));
    const double ratios[2] = {std::exp2(50.0 / 1200.0), std::exp2(-50.0 / 1200.0)};
    for (int side = 0; side < 2; ++side) {
      const std::vector<double>& y = side == 0 ? out.left : out.right;
      for (std::size_t i = 3000; i < n; ++i) {
        const double k1 = static_cast<double>((i + 1) % 2048);
        const double k2 = static_cast<double>((i + 1 + 1024) % 2048);
        const double d1 = 1024.0 - (ratios[side] - 1.0) * k1;
        const double d2 = 1024.0 - (ratios[side] - 1.0) * k2;
        const double expected =
            slope * ((static_cast<double>(i) - d1) * std::sin(std::numbers::pi * k1 / 2048.0) +
                     (static_cast<double>(i) - d2) * std::sin(std::numbers::pi * k2 / 2048.0));
        ASSERT_NEAR(y[i], expected, 1e-9 * std::fabs(expected))
            << "rate " << rate << " side " << side << " at " << i;
      }
    }
  }
}

TEST(PitchChorus, NeverPreparedLeavesTheSamplesAlone) {
  PitchChorus chorus;
  chorus.SetParameter(7, 1.0);
  double left = 0.25;
  double right = -0.5;
  chorus.Process(left, right);
  EXPECT_EQ(left, 0.25);
  EXPECT_EQ(right, -0.5);
}

TEST(PitchChorus, DelayOffsetsFollowTheRateAndLinesOnlyGrow) {
  PitchChorus chorus;
  chorus.SetParameter(2, 1.0);  // 500 ms, set before any line exists
  chorus.SetParameter(3, 0.2);  // 100 ms
  chorus.Prepare(48000.0);
  EXPECT_DOUBLE_EQ(chorus.DelayOffsetSamples(0), 24000.0);
  EXPECT_NEAR(chorus.DelayOffsetSamples(1), 4800.0, 1e-9);
  const int length48k = chorus.LineLength();
  EXPECT_EQ(length48k, 96 + 24000 + 4160);

  chorus.Prepare(96000.0);
  EXPECT_DOUBLE_EQ(chorus.DelayOffsetSamples(0), 48000.0);
  EXPECT_NEAR(chorus.DelayOffsetSamples(1), 9600.0, 1e-9);
  chorus.Prepare(22050.0);
  EXPECT_GT(chorus.LineLength(), length48k);  // kept from 96 kHz
  EXPECT_DOUBLE_EQ(chorus.DelayOffsetSamples(0), 11025.0);
}

}  // namespace
}  // namespace mv7::dsp
