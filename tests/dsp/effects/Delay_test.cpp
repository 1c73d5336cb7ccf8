// The delay: echo positions from the tempo, limits of the line, routing (stereo, ping-pong),
// mix law, the tone filter on the repeats only, and the 20 ms time cross-fade.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/effects/Delay.h"

namespace mv7::test {
namespace {

using dsp::Delay;

enum Param {
  kMode = 0,
  kSyncTime = 1,
  kFreeTime = 2,
  kStereo = 3,
  kFeedback = 4,
  kTone = 5,
  kWidth = 6,
  kMix = 7
};

double Division(int index) { return index / 11.0; }

struct Frame {
  double l, r;
};

// An impulse of 1 on both channels at sample 0, then silence.
std::vector<Frame> ImpulseResponse(Delay& d, int frames) {
  std::vector<Frame> out(static_cast<std::size_t>(frames));
  for (int n = 0; n < frames; ++n) {
    double l = n == 0 ? 1.0 : 0.0;
    double r = l;
    d.Process(l, r);
    out[static_cast<std::size_t>(n)] = {l, r};
  }
  return out;
}

int FirstNonZero(const std::vector<Frame>& out, int from = 0) {
  for (int n = from; n < static_cast<int>(out.size()); ++n) {
    if (std::fabs(out[static_cast<std::size_t>(n)].l) > 1e-9 ||
        std::fabs(out[static_cast<std::size_t>(n)].r) > 1e-9)
      return n;
  }
  return -1;
}

std::unique_ptr<Delay> WetDelay(double rate) {
  auto d = std::make_unique<Delay>();
  d->Prepare(rate);
  d->SetParameter(kMix, 1.0);
  d->Reset();
  return d;
}

// A quarter note at 120 bpm is half a second: 24000 samples at 48 kHz, 22050 at 44.1 kHz.
TEST(Delay, SyncedEchoLandsOnTheBeat) {
  struct Case {
    double rate, bpm;
    int division;
    int expected;
  };
  const Case cases[] = {{48000.0, 120.0, 9, 24000},
                        {44100.0, 120.0, 9, 22050},
                        {48000.0, 90.0, 6, 16000},
                        {48000.0, 120.0, 3, 6000},
                        {48000.0, 60.0, 11, 96000}};
  for (const Case& c : cases) {
    auto d = WetDelay(c.rate);
    d->SetParameter(kMode, 0.0);
    d->SetParameter(kSyncTime, Division(c.division));
    d->SetTempo(c.bpm);
    d->Reset();
    const auto out = ImpulseResponse(*d, c.expected + 100);
    EXPECT_EQ(FirstNonZero(out), c.expected) << c.rate << " Hz, " << c.bpm << " bpm, division " << c.division;
    EXPECT_NEAR(out[static_cast<std::size_t>(c.expected)].l, 1.0, 1e-12);
    EXPECT_NEAR(out[static_cast<std::size_t>(c.expected)].r, 1.0, 1e-12);
  }
}

// 1/2 at 30 bpm asks for 4 s; the line holds 2.5 s and the delay stops 4 samples short of it.
TEST(Delay, LongTimesAreLimitedByTheLine) {
  auto d = WetDelay(48000.0);
  d->SetParameter(kSyncTime, Division(11));
  d->SetTempo(30.0);
  d->Reset();
  EXPECT_DOUBLE_EQ(d->CurrentDelaySamples(), 120000.0 - 4.0);
  const auto out = ImpulseResponse(*d, 120100);
  EXPECT_EQ(FirstNonZero(out), 119996);
}

TEST(Delay, FreeTimeRunsFromOneMillisecondToTwoSeconds) {
  auto d = WetDelay(48000.0);
  d->SetParameter(kMode, 1.0);
  d->SetParameter(kFreeTime, 0.0);
  d->Reset();
  EXPECT_DOUBLE_EQ(d->CurrentDelaySamples(), 48.0);  // 2000^0 = 1 ms, never zero
  EXPECT_EQ(FirstNonZero(ImpulseResponse(*d, 200)), 48);
  d->SetParameter(kFreeTime, 1.0);
  d->Reset();
  EXPECT_DOUBLE_EQ(d->CurrentDelaySamples(), 96000.0);
}

// A tempo change worth less than one sample of delay does not retime; NaN and non-positive
// tempos are refused.
TEST(Delay, TempoChangesRetimeOnlyWhenTheyMatter) {
  auto d = WetDelay(48000.0);
  d->SetParameter(kSyncTime, Division(9));
  d->Reset();
  ASSERT_DOUBLE_EQ(d->CurrentDelaySamples(), 24000.0);
  d->SetTempo(120.004);  // 23999.2 samples
  EXPECT_FALSE(d->CrossfadeRunning());
  EXPECT_DOUBLE_EQ(d->CurrentDelaySamples(), 24000.0);
  for (double bad : {0.0, -120.0, std::nan("")}) {
    d->SetTempo(bad);
    EXPECT_DOUBLE_EQ(d->CurrentDelaySamples(), 24000.0);
  }
  d->SetTempo(60.0);
  EXPECT_TRUE(d->CrossfadeRunning());
  EXPECT_DOUBLE_EQ(d->CurrentDelaySamples(), 48000.0);
  // Free mode ignores the tempo.
  d->SetParameter(kMode, 1.0);
  const double free = d->CurrentDelaySamples();
  d->SetTempo(150.0);
  EXPECT_DOUBLE_EQ(d->CurrentDelaySamples(), free);
}

// A time change glides from the old read position to the new one over 20 ms: a steady tone
// does not jump when the knob moves, and the fade ends after int(0.02 x rate) samples.
TEST(Delay, TimeChangeCrossfadesWithoutAJump) {
  const double rate = 48000.0;
  auto d = WetDelay(rate);
  d->SetParameter(kMode, 1.0);
  d->SetParameter(kFreeTime, std::log(10.0) / std::log(2000.0));  // 10 ms
  d->Reset();
  const double f = 220.0;
  double previous = 0.0;
  double largestStep = 0.0;
  int n = 0;
  auto run = [&](int frames) {
    for (int k = 0; k < frames; ++k, ++n) {
      double l = std::sin(2.0 * M_PI * f * n / rate);
      double r = l;
      d->Process(l, r);
      if (n > 2000) largestStep = std::max(largestStep, std::fabs(l - previous));
      previous = l;
    }
  };
  run(4800);
  const double steadyStep = largestStep;
  d->SetParameter(kFreeTime, std::log(13.3) / std::log(2000.0));  // 13.3 ms: out of phase with the old read
  EXPECT_TRUE(d->CrossfadeRunning());
  run(959);
  EXPECT_TRUE(d->CrossfadeRunning());
  run(1);
  EXPECT_FALSE(d->CrossfadeRunning());
  run(2000);
  // A cut would step by up to 2 (the two reads are far apart in phase); the sine itself steps by
  // at most 2*pi*f/rate = 0.029 per sample.
  EXPECT_LT(largestStep, steadyStep * 1.2);
}

// Mix 0 is the input untouched; mix 1 is the wet signal alone; mix 0.5 is equal power.
TEST(Delay, MixIsEqualPower) {
  auto d = std::make_unique<Delay>();
  d->Prepare(48000.0);
  d->SetParameter(kMode, 1.0);
  d->SetParameter(kFreeTime, 0.0);  // 48 samples
  d->SetParameter(kMix, 0.0);
  d->Reset();
  for (int n = 0; n < 200; ++n) {
    const double in = std::sin(n * 0.1);
    double l = in, r = -in;
    d->Process(l, r);
    ASSERT_EQ(l, in);
    ASSERT_EQ(r, -in);
  }
  d->SetParameter(kMix, 1.0);
  d->Reset();
  auto out = ImpulseResponse(*d, 100);
  EXPECT_NEAR(out[0].l, 0.0, 1e-12);
  EXPECT_NEAR(out[48].l, 1.0, 1e-12);
  d->SetParameter(kMix, 0.5);
  d->Reset();
  out = ImpulseResponse(*d, 100);
  EXPECT_NEAR(out[0].l, std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(out[48].l, std::sqrt(0.5), 1e-12);
}

// Ping-pong: the input enters the left line only and each repeat crosses sides, losing the
// feedback factor each time. With no feedback there is a single echo, on the left.
TEST(Delay, PingPongAlternatesSides) {
  auto d = WetDelay(48000.0);
  d->SetParameter(kMode, 1.0);
  d->SetParameter(kFreeTime, std::log(10.0) / std::log(2000.0));  // 480 samples
  d->SetParameter(kStereo, 1.0);
  d->SetParameter(kFeedback, 0.0);
  d->Reset();
  auto out = ImpulseResponse(*d, 2000);
  EXPECT_NEAR(out[480].l, 1.0, 1e-9);
  EXPECT_NEAR(out[480].r, 0.0, 1e-12);
  EXPECT_EQ(FirstNonZero(out, 481), -1);

  d->SetParameter(kFeedback, 0.5 / 0.95);
  d->Reset();
  out = ImpulseResponse(*d, 2000);
  EXPECT_NEAR(out[480].l, 1.0, 1e-9);
  EXPECT_NEAR(out[480].r, 0.0, 1e-9);
  EXPECT_NEAR(out[960].l, 0.0, 1e-9);
  EXPECT_NEAR(out[960].r, 0.5, 1e-9);
  EXPECT_NEAR(out[1440].l, 0.25, 1e-9);
  EXPECT_NEAR(out[1440].r, 0.0, 1e-9);
}

// In stereo mode both sides repeat together, each time quieter by the feedback factor; width 0
// keeps the wet signal in the middle.
TEST(Delay, StereoFeedbackRepeatsOnBothSides) {
  auto d = WetDelay(48000.0);
  d->SetParameter(kMode, 1.0);
  d->SetParameter(kFreeTime, std::log(10.0) / std::log(2000.0));
  d->SetParameter(kFeedback, 0.5 / 0.95);
  d->SetParameter(kWidth, 0.0);
  d->Reset();
  const auto out = ImpulseResponse(*d, 2000);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_NEAR(out[static_cast<std::size_t>(480 * k)].l, std::pow(0.5, k - 1), 1e-9) << "repeat " << k;
    EXPECT_NEAR(out[static_cast<std::size_t>(480 * k)].r, std::pow(0.5, k - 1), 1e-9) << "repeat " << k;
  }
}

// The tone low-pass sits in the feedback path: the first echo is the input as it was, the
// second is the first one low-passed (its sum keeps the feedback gain, its peak drops).
TEST(Delay, ToneShapesOnlyTheRepeats) {
  auto d = WetDelay(48000.0);
  d->SetParameter(kMode, 1.0);
  d->SetParameter(kFreeTime, std::log(10.0) / std::log(2000.0));
  d->SetParameter(kFeedback, 0.5 / 0.95);
  d->SetParameter(kTone, 0.0);  // 500 Hz
  d->Reset();
  const auto out = ImpulseResponse(*d, 1440);
  EXPECT_NEAR(out[480].l, 1.0, 1e-12);
  EXPECT_NEAR(out[481].l, 0.0, 1e-12);
  const double pole = std::exp(-2.0 * M_PI * 500.0 / 48000.0);
  EXPECT_NEAR(out[960].l, 0.5 * (1.0 - pole), 1e-9);  // one-pole impulse response, first tap
  double sum = 0.0;
  for (int n = 900; n < 1440; ++n) sum += out[static_cast<std::size_t>(n)].l;
  EXPECT_NEAR(sum, 0.5, 1e-3);  // unity DC gain, minus the tail beyond the window
}

TEST(Delay, ResetDropsTheTail) {
  auto d = WetDelay(48000.0);
  d->SetParameter(kMode, 1.0);
  d->SetParameter(kFreeTime, std::log(10.0) / std::log(2000.0));
  d->SetParameter(kFeedback, 1.0);
  d->Reset();
  ImpulseResponse(*d, 1000);
  d->Reset();
  std::vector<Frame> out(3000);
  for (auto& f : out) {
    f = {0.0, 0.0};
    d->Process(f.l, f.r);
  }
  EXPECT_EQ(FirstNonZero(out), -1);
}

// A delay that was never prepared has no line and leaves the samples alone; a rate of zero
// prepares for 48 kHz.
TEST(Delay, UnpreparedPassesAndZeroRateMeans48k) {
  Delay d;
  d.SetParameter(kMix, 1.0);
  double l = 0.3, r = -0.2;
  d.Process(l, r);
  EXPECT_EQ(l, 0.3);
  EXPECT_EQ(r, -0.2);
  auto p = std::make_unique<Delay>();
  p->Prepare(0.0);
  p->SetParameter(kSyncTime, Division(9));
  EXPECT_DOUBLE_EQ(p->CurrentDelaySamples(), 24000.0);
}

}  // namespace
}  // namespace mv7::test
