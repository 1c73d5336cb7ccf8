// The LFO delay ramp: silence for the delay time, then a 450 ms linear rise, per note.
#include "dsp/voice/DelayRamp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mv7::dsp {
namespace {

// Prepare runs before SetDelay, so the delay is turned into samples at the given rate: 10 ms at 48
// kHz gives 480 silent ticks.
DelayRamp MakeRamp(double ms, double rate = 48000.0) {
  DelayRamp r;
  r.Prepare(rate);
  r.SetDelay(ms);
  return r;
}

TEST(DelayRamp, HoldsSilentForTheDelayThenRisesLinearlyIn450Ms) {
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    DelayRamp r = MakeRamp(10.0, rate);
    r.Restart();
    // The countdown in samples is the delay rounded at each rate: 441, 480 and 960 ticks for 10
    // ms.
    const int silent = int(std::lround(rate * 0.010));
    for (int i = 0; i < silent; ++i) ASSERT_EQ(r.Tick(), 0.0) << rate << " tick " << i;
    const double rise = rate * 0.45;
    int n = 0;
    double g = 0.0;
    // The loop stops after twice the expected rise, so a ramp that never reaches 1 fails rather
    // than hangs.
    while (g < 1.0 && n < 2 * int(rise)) {
      g = r.Tick();
      ++n;
      if (g < 1.0) {
        // Each rising tick adds 1/rise. At 48 kHz the rise is 21600 ticks, so tick 10800 gives
        // 0.5.
        ASSERT_NEAR(g, n / rise, 1e-9) << rate;
      }
    }
    EXPECT_NEAR(n, rise, 1.0) << rate;
    EXPECT_EQ(r.Tick(), 1.0);
  }
}

TEST(DelayRamp, NoDelayIsFullAtOnce) {
  DelayRamp r = MakeRamp(0.0);
  r.Restart();
  EXPECT_EQ(r.Tick(), 1.0);
  EXPECT_EQ(r.FadeIncrement(), 1.0);
}

TEST(DelayRamp, DelayIsClampedToTenSeconds) {
  struct Case {
    double in, stored;
  };
  // Values above 10 s are stored as 10000 ms; negative and NaN delays are stored as 0.
  for (const Case c :
       {Case{20000.0, 10000.0}, Case{-5.0, 0.0}, Case{std::nan(""), 0.0}, Case{250.0, 250.0}}) {
    DelayRamp r = MakeRamp(c.in);
    EXPECT_EQ(r.DelayMs(), c.stored) << c.in;
    EXPECT_DOUBLE_EQ(r.DelayLength(), c.stored * 48.0) << c.in;
  }
}

TEST(DelayRamp, NewDelayAppliesFromTheNextNote) {
  DelayRamp r = MakeRamp(10.0);
  r.Restart();
  for (int i = 0; i < 100; ++i) r.Tick();
  r.SetDelay(1000.0);  // the running countdown keeps its 480 samples
  // Starting at 100 leaves the 380 ticks that remain of the old 480-sample countdown, all still
  // silent.
  for (int i = 100; i < 480; ++i) ASSERT_EQ(r.Tick(), 0.0);
  EXPECT_GT(r.Tick(), 0.0);
  r.Restart();  // the next note waits the new second
  for (int i = 0; i < 48000; ++i) ASSERT_EQ(r.Tick(), 0.0);
  EXPECT_GT(r.Tick(), 0.0);
}

TEST(DelayRamp, DelayOfZeroDuringACountdownJumpsToFullWhenItEnds) {
  DelayRamp r = MakeRamp(10.0);
  r.Restart();
  for (int i = 0; i < 100; ++i) r.Tick();
  r.SetDelay(0.0);
  for (int i = 100; i < 480; ++i) ASSERT_EQ(r.Tick(), 0.0);
  // With the delay now zero, the gain goes straight to full when the countdown ends, with no 450
  // ms rise.
  EXPECT_EQ(r.Tick(), 1.0);
}

TEST(DelayRamp, ResetAndPrepareLeaveTheRampFull) {
  DelayRamp r = MakeRamp(500.0);
  r.Restart();
  r.Tick();
  r.Reset();
  EXPECT_EQ(r.Tick(), 1.0);
  r.Restart();
  r.Prepare(0.0);  // also means 48 kHz
  EXPECT_EQ(r.Tick(), 1.0);
  EXPECT_DOUBLE_EQ(r.DelayLength(), 500.0 * 48.0);
  // A negative rate also falls back to 48 kHz, so each tick of the rise adds 1/21600.
  r.Prepare(-1.0);
  EXPECT_DOUBLE_EQ(r.FadeIncrement(), 1.0 / (48000.0 * 0.45));
}

}  // namespace
}  // namespace mv7::dsp
