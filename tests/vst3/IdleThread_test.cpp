// The module's idle thread: ticks run there, never while a host call holds the instance lock,
// and the thread goes when its last user lets go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "vst3/IdleThread.h"

namespace {

using namespace std::chrono_literals;
using mv7::vst3::IdleThread;
using mv7::vst3::InstanceUiLoop;

// Waits up to two seconds for `done`.
template <class F>
bool WaitFor(F done) {
  for (int i = 0; i < 400; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

TEST(IdleThread, TicksRunOnTheIdleThreadOnlyWhileNoHostCallHoldsTheLock) {
  auto lock = std::make_shared<std::recursive_mutex>();
  InstanceUiLoop loop(IdleThread::Acquire(), lock);
  std::atomic<int> ticks{0};
  std::atomic<bool> offThread{false};
  std::atomic<bool> overlapped{false};
  std::atomic<bool> hostInCall{false};
  const auto id = loop.StartTimer(1, [&] {
    if (!IdleThread::OnIdleThread()) offThread = true;
    if (hostInCall) overlapped = true;
    ++ticks;
  });
  ASSERT_NE(id, InstanceUiLoop::kNoTimer);
  ASSERT_TRUE(WaitFor([&] { return ticks >= 3; }));

  {
    std::lock_guard<std::recursive_mutex> hostCall(*lock);
    hostInCall = true;
    const long skippedBefore = loop.SkippedTicks();
    const int ticksBefore = ticks;
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(ticks, ticksBefore) << "no tick during the host call";
    EXPECT_GT(loop.SkippedTicks(), skippedBefore);
    hostInCall = false;
  }
  const int afterCall = ticks;
  EXPECT_TRUE(WaitFor([&] { return ticks > afterCall; })) << "ticks resume";
  EXPECT_FALSE(offThread);
  EXPECT_FALSE(overlapped);

  loop.StopTimer(id);
  std::this_thread::sleep_for(20ms);  // a tick already under way may finish
  const int stopped = ticks;
  std::this_thread::sleep_for(40ms);
  EXPECT_EQ(ticks, stopped);
  EXPECT_FALSE(IdleThread::OnIdleThread());
}

TEST(IdleThread, PostedWorkRunsOnlyOnceTheLockIsFree) {
  auto lock = std::make_shared<std::recursive_mutex>();
  InstanceUiLoop loop(IdleThread::Acquire(), lock);
  std::atomic<bool> ran{false};
  {
    std::lock_guard<std::recursive_mutex> hostCall(*lock);
    loop.Post([&] { ran = true; });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(ran);
  }
  EXPECT_TRUE(WaitFor([&] { return ran.load(); }));
}

// One thread serves every instance: work posted to an instance whose lock a long host call
// holds must not stop another instance's ticks while it waits its turn.
TEST(IdleThread, WorkWaitingForOneInstanceLeavesTheOthersTicking) {
  auto thread = IdleThread::Acquire();
  auto lockA = std::make_shared<std::recursive_mutex>();
  auto lockGone = std::make_shared<std::recursive_mutex>();
  InstanceUiLoop a(thread, lockA);
  InstanceUiLoop b(thread, std::make_shared<std::recursive_mutex>());
  auto gone = std::make_unique<InstanceUiLoop>(thread, lockGone);
  std::atomic<int> bTicks{0};
  b.StartTimer(5, [&] { ++bTicks; });
  ASSERT_TRUE(WaitFor([&] { return bTicks > 0; }));

  std::mutex orderLock;
  std::vector<int> order;  // A's works as they ran
  std::atomic<bool> goneRan{false};
  {
    std::lock_guard<std::recursive_mutex> hostCallA(*lockA);
    std::lock_guard<std::recursive_mutex> hostCallGone(*lockGone);
    for (int i = 0; i < 3; ++i) {
      a.Post([&, i] {
        std::lock_guard<std::mutex> hold(orderLock);
        order.push_back(i);
      });
    }
    gone->Post([&] { goneRan = true; });
    // A tick of A's own shows when the idle thread has met A's held lock; from then on B keeps
    // ticking, counted in ticks rather than waited for a set time.
    a.StartTimer(5, [] {});
    ASSERT_TRUE(WaitFor([&] { return a.SkippedTicks() > 0; }));
    const int before = bTicks;
    EXPECT_TRUE(WaitFor([&] { return bTicks - before >= 10; })) << "B ticks on while A's host call lasts";
    {
      std::lock_guard<std::mutex> hold(orderLock);
      EXPECT_TRUE(order.empty()) << "no work of A's during its host call";
    }
    gone.reset();  // the instance goes while its host call still holds the lock
  }
  EXPECT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> hold(orderLock);
    return order.size() == 3;
  }));
  {
    std::lock_guard<std::mutex> hold(orderLock);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2})) << "in the order posted";
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(goneRan) << "work of a gone instance is dropped";
}

TEST(IdleThread, OneThreadWhileUsedANewOneAfterwards) {
  std::weak_ptr<IdleThread> first;
  {
    auto a = IdleThread::Acquire();
    auto b = IdleThread::Acquire();
    EXPECT_EQ(a, b) << "one thread for the process";
    first = a;
  }
  EXPECT_TRUE(first.expired()) << "stopped and joined when the last user let go";
  auto again = IdleThread::Acquire();
  std::atomic<bool> ticked{false};
  InstanceUiLoop loop(again, std::make_shared<std::recursive_mutex>());
  loop.StartTimer(1, [&] { ticked = true; });
  EXPECT_TRUE(WaitFor([&] { return ticked.load(); })) << "a restarted thread runs timers";
}

TEST(IdleThread, ALoopThatGoesStopsItsTimers) {
  auto thread = IdleThread::Acquire();
  std::atomic<int> ticks{0};
  {
    InstanceUiLoop loop(thread, std::make_shared<std::recursive_mutex>());
    loop.StartTimer(1, [&] { ++ticks; });
    ASSERT_TRUE(WaitFor([&] { return ticks > 0; }));
  }
  std::this_thread::sleep_for(20ms);
  const int after = ticks;
  std::this_thread::sleep_for(40ms);
  EXPECT_EQ(ticks, after);
}

}  // namespace
