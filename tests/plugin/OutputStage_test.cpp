// The output stage's pieces: the mute gap's exact fades, the rule that the longer request wins,
// the DC blocker's response, the controller-7 curve, and the whole stage through the object
// (level smoothing to the master and patch volume).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "params/ParamId.h"
#include "plugin/Morva7.h"
#include "plugin/OutputBlocks.h"
#include "plugin/PluginInstance.h"
#include "plugin/VolumeCurve.h"
#include "plugin/harness/PluginHarness.h"

using mv7::plugin::DcBlocker;
using mv7::plugin::DcBlockerCoefficient;
using mv7::plugin::MuteGap;

namespace {

std::vector<double> GapFactors(MuteGap& gap, int count) {
  std::vector<double> f;
  for (int i = 0; i < count; ++i) f.push_back(gap.Next());
  return f;
}

}  // namespace

TEST(MuteGap, TenMillisecondsAt48kFadeOutSilenceFadeIn) {
  MuteGap gap;
  gap.Request(0.010, 48000.0);
  ASSERT_EQ(gap.Total(), 480);
  const auto f = GapFactors(gap, 481);
  for (int p = 0; p < 120; ++p) ASSERT_DOUBLE_EQ(f[p], 1.0 - p / 120.0) << p;            // fade-out
  for (int p = 120; p < 360; ++p) ASSERT_EQ(f[p], 0.0) << p;                             // silence
  for (int p = 360; p < 480; ++p) ASSERT_DOUBLE_EQ(f[p], 1.0 - (480 - p) / 120.0) << p;  // fade-in
  EXPECT_EQ(f[480], 1.0) << "sample 481 is back at full level";
  EXPECT_EQ(gap.Remaining(), 0);
}

TEST(MuteGap, ShortGapsAndRequestsBelowOneSample) {
  MuteGap gap;
  gap.Request(3.0 / 48000.0 + 1e-12, 48000.0);
  EXPECT_EQ(GapFactors(gap, 4), (std::vector<double>{1.0, 0.0, 0.0, 1.0}));
  gap.Request(0.5 / 48000.0, 48000.0);
  gap.Request(std::nan(""), 48000.0);
  gap.Request(0.010, 0.0);
  EXPECT_EQ(gap.Remaining(), 0);
  EXPECT_EQ(gap.Next(), 1.0);
}

TEST(MuteGap, TheLongerRequestWins) {
  MuteGap gap;
  gap.Request(0.010, 48000.0);
  GapFactors(gap, 80);
  ASSERT_EQ(gap.Remaining(), 400);
  gap.Request(0.005, 48000.0);  // 240 < 400 left: nothing changes
  EXPECT_EQ(gap.Remaining(), 400);
  EXPECT_EQ(gap.Total(), 480);
  gap.Request(0.020, 48000.0);  // restarts from full level with 960 samples
  EXPECT_EQ(gap.Total(), 960);
  EXPECT_EQ(gap.Remaining(), 960);
  EXPECT_EQ(gap.Next(), 1.0);
}

TEST(DcBlocker, StepDecaysWithAnEighteenHertzTimeConstant) {
  const double rate = 48000.0;
  const double r = DcBlockerCoefficient(rate);
  EXPECT_DOUBLE_EQ(DcBlockerCoefficient(44100.0), 1.0 - 113.09733552923255 / 44100.0);
  DcBlocker dc;
  // A constant 1 gives R^n; after one time constant 1 / (2 pi 18) s (about 8.8 ms) it is near 1/e.
  const int tau = static_cast<int>(std::lround(rate / (2.0 * std::numbers::pi * 18.0)));
  double y = 0.0;
  for (int n = 0; n <= tau; ++n) y = dc.Process(1.0, r);
  EXPECT_NEAR(y, std::exp(-1.0), 0.005);
  for (int n = 0; n < 48000; ++n) y = dc.Process(1.0, r);
  EXPECT_LT(std::fabs(y), 1e-6);
}

TEST(DcBlocker, FrequencyResponseIsAFirstOrderHighPass) {
  const double rate = 48000.0, r = DcBlockerCoefficient(rate);
  for (double hz : {18.0, 100.0, 1000.0}) {
    DcBlocker dc;
    double re = 0.0, im = 0.0;
    const int n0 = 48000, n1 = 96000;
    for (int n = 0; n < n1; ++n) {
      const double y = dc.Process(std::sin(2.0 * std::numbers::pi * hz * n / rate), r);
      if (n >= n0) {
        re += y * std::sin(2.0 * std::numbers::pi * hz * n / rate);
        im += y * std::cos(2.0 * std::numbers::pi * hz * n / rate);
      }
    }
    const double measured = 2.0 * std::hypot(re, im) / (n1 - n0);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
    const double analytic = std::abs((1.0 - z1) / (1.0 - r * z1));
    EXPECT_NEAR(measured, analytic, 1e-3) << hz;
  }
  // The corner sits at about 18 Hz: close to -3 dB there.
  const std::complex<double> z18 = std::polar(1.0, -2.0 * std::numbers::pi * 18.0 / rate);
  EXPECT_NEAR(20.0 * std::log10(std::abs((1.0 - z18) / (1.0 - r * z18))), -3.0, 0.1);
}

TEST(PerfVolumeCurve, PointsInterpolationAndEnds) {
  using mv7::plugin::PerfVolumeCurve;
  EXPECT_DOUBLE_EQ(PerfVolumeCurve(0.0), 0.002039) << "controller 7 at 0 is quiet, not silent";
  EXPECT_DOUBLE_EQ(PerfVolumeCurve(50.0), 0.216561);
  EXPECT_DOUBLE_EQ(PerfVolumeCurve(127.0), 1.0);
  EXPECT_DOUBLE_EQ(PerfVolumeCurve(107.0), 0.815277);  // the flat step between 105 and 110
  EXPECT_DOUBLE_EQ(PerfVolumeCurve(45.0), (0.143969 + 0.216561) / 2.0);
  EXPECT_DOUBLE_EQ(PerfVolumeCurve(64.0), 0.294219 + (0.36057 - 0.294219) * 0.4);
  EXPECT_DOUBLE_EQ(PerfVolumeCurve(-5.0), 0.002039);
  EXPECT_DOUBLE_EQ(PerfVolumeCurve(std::nan("")), 0.002039);
  EXPECT_DOUBLE_EQ(PerfVolumeCurve(300.0), 1.0);
}

namespace {

mv7::test::PluginHarness MakeHarness() {
  return mv7::test::PluginHarness(
      [](const iplug::InstanceInfo& info) { return mv7::plugin::CreatePluginInstance(info); });
}

}  // namespace

TEST(OutputStage, LevelSettlesAtMasterTimesPatchVolume) {
  auto h = MakeHarness();
  auto& p = h.Plugin<mv7::plugin::Morva7>();
  h.Reset(48000.0, 64);  // MasterVolume -12 dB, PatchVolume 0 dB by default
  // With an empty rack, a DC-free input passes scaled by the level: feed a 1 kHz sine.
  auto run = [&](int n) {
    double peak = 0.0;
    for (int i = 0; i < n; ++i) {
      double l = std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0), r = l;
      p.OutputStage(l, r);
      if (i > n - 48) peak = std::max(peak, std::fabs(l));
    }
    return peak;
  };
  EXPECT_NEAR(run(4800), std::pow(10.0, -12.0 / 20.0), 0.002);

  // PatchVolume +6 dB applied at a reset.
  p.ParamAt(mv7::params::PatchVolume)->Set(6.0);
  h.Reset(48000.0, 64);
  EXPECT_NEAR(run(4800), std::pow(10.0, -6.0 / 20.0), 0.003);

  // Controller 7 at 0 moves the performance volume to 0.002039 through its 10 ms smoother:
  // about 1/e of the way after 480 samples, there after a few time constants.
  p.HandleMidiMsg(MidiMsg::ControlChange(0, 7, 0));
  EXPECT_DOUBLE_EQ(p.PerfVolume(), 0.002039);
  const double level = std::pow(10.0, -6.0 / 20.0);
  double l = 1.0, r = 1.0;
  for (int i = 0; i < 480; ++i) {
    l = r = 0.0;
    p.OutputStage(l, r);  // steps the smoothers on silence
  }
  double probeL = 1.0, probeR = 1.0;
  // Measure the gain on a sine over the next few samples: close to 1/e of the way down.
  const double expectedGain = 0.002039 + (1.0 - 0.002039) * std::exp(-481.0 / 480.0);
  double peak = 0.0;
  for (int i = 0; i < 24; ++i) {
    probeL = probeR = std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0);
    p.OutputStage(probeL, probeR);
    peak = std::max(peak, std::fabs(probeL));
  }
  EXPECT_NEAR(peak / level, expectedGain, 0.03);
  EXPECT_NEAR(run(9600) / level, 0.002039, 1e-4);
}

// A host rate far outside the supported range cannot make a filter unstable: the DC blocker
// and every engine run as at the nearer end of the range, and a played note stays finite.
TEST(OutputStage, RatesFarOutsideTheSupportedRangeRenderFinite) {
  for (const double rate : {1.0, 56.0, 1e9}) {
    auto h = MakeHarness();
    auto& p = h.Plugin<mv7::plugin::Morva7>();
    h.Reset(rate, 64);
    EXPECT_GT(p.DcCoefficient(), 0.98) << rate;
    EXPECT_LT(p.DcCoefficient(), 1.0) << rate;
    h.PushMidi(MidiMsg::NoteOn(0, 60, 110));
    h.RenderBlocks(40);
    for (int ch = 0; ch < 2; ++ch) {
      const auto& out = h.Output(ch);
      ASSERT_TRUE(std::all_of(out.begin(), out.end(), [](double v) { return std::isfinite(v); })) << rate;
    }
  }
}

TEST(OutputStage, MuteGapThroughTheObject) {
  auto h = MakeHarness();
  auto& p = h.Plugin<mv7::plugin::Morva7>();
  h.Reset(48000.0, 64);
  p.RequestMuteGap(0.010);
  EXPECT_EQ(p.MuteGapRemaining(), 480);
  h.RenderBlocks(8);  // 512 samples: the gap has run out
  EXPECT_EQ(p.MuteGapRemaining(), 0);
}
