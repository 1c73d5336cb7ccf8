// The manual clock that later tests use to tick the idle timer: timers fire exactly when due,
// in time order, and a callback may stop timers (its own included) and post work.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fakes/ManualUiLoop.h"

using mv7::platform::ManualUiLoop;
using mv7::platform::UiLoop;

TEST(ManualUiLoop, FiresEachTimerAsOftenAsItFallsDueInTimeOrder) {
  ManualUiLoop loop;
  std::vector<std::string> log;
  loop.StartTimer(20, [&] { log.push_back("a" + std::to_string(loop.NowMs())); });
  loop.StartTimer(30, [&] { log.push_back("b" + std::to_string(loop.NowMs())); });

  loop.Advance(19);
  EXPECT_TRUE(log.empty());
  loop.Advance(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a20"}));
  loop.Advance(100);  // to 120: a at 40, 60, 80, 100, 120; b at 30, 60, 90, 120 (a first on ties)
  EXPECT_EQ(log, (std::vector<std::string>{"a20", "b30", "a40", "a60", "b60", "a80", "b90", "a100", "a120",
                                           "b120"}));
  EXPECT_EQ(loop.NowMs(), 120);
}

TEST(ManualUiLoop, StoppedTimerNeverFiresAgainEvenFromInsideItsOwnCallback) {
  ManualUiLoop loop;
  int ticks = 0;
  UiLoop::TimerId id = 0;
  id = loop.StartTimer(20, [&] {
    if (++ticks == 2) loop.StopTimer(id);
  });
  loop.Advance(200);
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(loop.ActiveTimerCount(), 0);
  loop.StopTimer(id);  // unknown ids are ignored
  loop.StopTimer(12345);
}

TEST(ManualUiLoop, PostedWorkRunsOnAdvanceAndAfterTheCallbackThatPostedIt) {
  ManualUiLoop loop;
  std::vector<std::string> log;
  loop.Post([&] { log.push_back("posted"); });
  EXPECT_TRUE(log.empty());  // never inside Post
  loop.StartTimer(10, [&] {
    log.push_back("tick");
    if (loop.NowMs() == 10) loop.Post([&] { log.push_back("from tick"); });
  });
  loop.Advance(20);
  EXPECT_EQ(log, (std::vector<std::string>{"posted", "tick", "from tick", "tick"}));
}

TEST(ManualUiLoop, RefusedTimerGetsNoIdAndNeverRuns) {
  ManualUiLoop loop;
  loop.SetRefuseTimers(true);
  int ticks = 0;
  EXPECT_EQ(loop.StartTimer(20, [&] { ++ticks; }), UiLoop::kNoTimer);
  loop.Advance(100);
  EXPECT_EQ(ticks, 0);
}

TEST(ManualUiLoop, IntervalBelowOneMillisecondCountsAsOne) {
  ManualUiLoop loop;
  int ticks = 0;
  loop.StartTimer(0, [&] { ++ticks; });
  loop.Advance(5);
  EXPECT_EQ(ticks, 5);
}
