// The process-wide timer list: a timer fires only while it is listed, stops for good when
// stopped or deleted (also from inside its own callback), and a refused timer never fires.
#include <gtest/gtest.h>

#include <memory>

#include "platform/fakes/ManualUiLoop.h"
#include "plugin/framework/Timer.h"

using iplug::Timer;
using mv7::platform::ManualUiLoop;

TEST(Timer, FiresEveryIntervalUntilStopped) {
  ManualUiLoop loop;
  int ticks = 0;
  auto timer = Timer::Start(
      loop, [&](Timer&) { ++ticks; }, 20);
  EXPECT_TRUE(timer->IsRunning());
  EXPECT_EQ(timer->IntervalMs(), 20);
  const int listed = iplug::RunningTimerCount();
  loop.Advance(100);
  EXPECT_EQ(ticks, 5);
  timer->Stop();
  EXPECT_FALSE(timer->IsRunning());
  EXPECT_EQ(iplug::RunningTimerCount(), listed - 1);
  EXPECT_EQ(loop.ActiveTimerCount(), 0);
  loop.Advance(100);
  EXPECT_EQ(ticks, 5);
  timer->Stop();  // stopping twice is harmless
}

TEST(Timer, DeletingATimerStopsIt) {
  ManualUiLoop loop;
  int ticks = 0;
  auto timer = Timer::Start(
      loop, [&](Timer&) { ++ticks; }, 20);
  timer.reset();
  EXPECT_EQ(loop.ActiveTimerCount(), 0);
  loop.Advance(100);
  EXPECT_EQ(ticks, 0);
}

TEST(Timer, CallbackMayStopAndEvenDeleteItsOwnTimer) {
  ManualUiLoop loop;
  int ticks = 0;
  std::unique_ptr<Timer> timer;
  timer = Timer::Start(
      loop,
      [&](Timer& self) {
        ++ticks;
        if (ticks == 2) self.Stop();  // the list's lock is held here: it must be re-entrant
      },
      20);
  loop.Advance(200);
  EXPECT_EQ(ticks, 2);

  int replaced = 0;
  std::unique_ptr<Timer> next;
  timer = Timer::Start(
      loop,
      [&](Timer&) {
        ++replaced;
        // As a restarted idle timer does: a new timer replaces this one, which is deleted
        // while its own callback still runs.
        next = Timer::Start(
            loop, [&](Timer&) { ++replaced; }, 20);
        timer.reset();
      },
      20);
  loop.Advance(60);  // 20: the first timer runs once and dies; 40, 60: the new one
  EXPECT_EQ(replaced, 3);
}

TEST(Timer, RefusedTimerExistsButNeverFires) {
  ManualUiLoop loop;
  loop.SetRefuseTimers(true);
  int ticks = 0;
  const int listed = iplug::RunningTimerCount();
  auto timer = Timer::Start(
      loop, [&](Timer&) { ++ticks; }, 20);
  ASSERT_NE(timer, nullptr);
  EXPECT_FALSE(timer->IsRunning());
  EXPECT_EQ(iplug::RunningTimerCount(), listed);
  loop.SetRefuseTimers(false);
  loop.Advance(100);
  EXPECT_EQ(ticks, 0);
}

TEST(Timer, TimersOfTwoLoopsStayApart) {
  ManualUiLoop a, b;
  int ticksA = 0, ticksB = 0;
  auto ta = Timer::Start(
      a, [&](Timer&) { ++ticksA; }, 20);
  auto tb = Timer::Start(
      b, [&](Timer&) { ++ticksB; }, 20);
  a.Advance(40);
  EXPECT_EQ(ticksA, 2);
  EXPECT_EQ(ticksB, 0);
  b.Advance(20);
  EXPECT_EQ(ticksB, 1);
}
