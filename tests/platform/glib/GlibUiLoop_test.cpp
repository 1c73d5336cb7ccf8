// The real UI loop over a GLib main context of the test's own (no display needed).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/glib/GlibUiLoop.h"

using mv7::platform::GlibUiLoop;
using mv7::platform::UiLoop;

namespace {

// A context of the test's own, so nothing else in the process runs its sources.
struct OwnContext {
  GMainContext* context = g_main_context_new();
  ~OwnContext() { g_main_context_unref(context); }
};

}  // namespace

TEST(GlibUiLoop, TimerRepeatsAtItsIntervalOnTheLoopThreadUntilStopped) {
  OwnContext own;
  GlibUiLoop loop(own.context);
  int ticks = 0;
  UiLoop::TimerId id = 0;
  const auto start = std::chrono::steady_clock::now();
  std::thread::id tickThread;
  id = loop.StartTimer(20, [&] {
    tickThread = std::this_thread::get_id();
    if (++ticks == 5) {
      loop.StopTimer(id);  // from inside its own callback
      loop.Quit();
    }
  });
  ASSERT_NE(id, UiLoop::kNoTimer);
  loop.Run();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(ticks, 5);
  EXPECT_EQ(tickThread, std::this_thread::get_id());
  // A GLib timeout never fires early: five ticks take at least five intervals.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 99);

  // Stopped: more iterations run nothing.
  loop.Post([&] { loop.Quit(); });
  loop.Run();
  EXPECT_EQ(ticks, 5);
}

TEST(GlibUiLoop, WorkPostedFromAnotherThreadRunsOnceOnTheLoopThread) {
  OwnContext own;
  GlibUiLoop loop(own.context);
  std::atomic<int> runs{0};
  std::thread::id ranOn;
  std::thread poster([&] {
    loop.Post([&] {
      ranOn = std::this_thread::get_id();
      ++runs;
      loop.Quit();
    });
  });
  loop.Run();
  poster.join();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(GlibUiLoop, DestroyingTheLoopStopsItsTimers) {
  OwnContext own;
  int ticks = 0;
  {
    GlibUiLoop loop(own.context);
    loop.StartTimer(1, [&] { ++ticks; });
  }
  // Iterate the context for a while: the destroyed loop's timer must not run.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
  while (std::chrono::steady_clock::now() < until) g_main_context_iteration(own.context, FALSE);
  EXPECT_EQ(ticks, 0);
}
