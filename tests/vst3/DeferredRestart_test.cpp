// A restart asked for inside a host call reaches the host later, on the loop, once for all the
// requests made before it ran; a delivery that outlives its owner, or finds no handler, calls
// nothing.
#include "vst3/DeferredRestart.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/fakes/ManualUiLoop.h"
#include "tools/vst3host/HostObjects.h"
#include "vst3/IdleThread.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using mv7::platform::ManualUiLoop;
using mv7::vst3::DeferredRestart;
using mv7::vst3::IdleThread;
using mv7::vst3::InstanceUiLoop;
using mv7::vst3host::RecordingHandler;

TEST(DeferredRestart, RequestsMadeBeforeTheLoopRunsShareOneCallMadeOnTheLoop) {
  ManualUiLoop loop;
  RecordingHandler handler;
  DeferredRestart restart(loop, nullptr);
  restart.SetHandler(&handler);
  restart.Request(kParamValuesChanged);
  restart.Request(kParamValuesChanged);
  restart.Request(kLatencyChanged);
  EXPECT_TRUE(handler.Calls().empty()) << "nothing is said inside the caller's call";
  EXPECT_EQ(loop.RunPosted(), 1);
  ASSERT_EQ(handler.Calls().size(), 1u);
  EXPECT_EQ(handler.Calls()[0].what, "restart");
  EXPECT_EQ(handler.Calls()[0].value, static_cast<double>(kParamValuesChanged | kLatencyChanged));
  // A later load is a new call.
  restart.Request(kParamValuesChanged);
  EXPECT_EQ(loop.RunPosted(), 1);
  EXPECT_EQ(handler.Calls().size(), 2u);
}

TEST(DeferredRestart, ADeliveryWithoutOwnerOrHandlerCallsNothing) {
  ManualUiLoop loop;
  RecordingHandler handler;
  {
    DeferredRestart gone(loop, nullptr);
    gone.SetHandler(&handler);
    gone.Request(kParamValuesChanged);
  }
  loop.RunPosted();
  EXPECT_TRUE(handler.Calls().empty()) << "the instance went before its delivery ran";

  DeferredRestart restart(loop, nullptr);
  restart.SetHandler(&handler);
  restart.Request(kParamValuesChanged);
  restart.SetHandler(nullptr);  // terminate came first
  loop.RunPosted();
  EXPECT_TRUE(handler.Calls().empty()) << "the handler was taken back first";
}

// A host call that holds the instance (a long attach, a chooser) while its restart is due: the
// idle thread never waits for it, so another instance's ticks go on; the restart comes once the
// call lets go.
TEST(DeferredRestart, ALockHeldByTheHostNeverHoldsTheIdleThread) {
  const auto thread = IdleThread::Acquire();
  auto held = std::make_shared<std::recursive_mutex>();
  auto other = std::make_shared<std::recursive_mutex>();
  InstanceUiLoop otherLoop(thread, other);
  std::atomic<int> ticks{0};
  const auto timer = otherLoop.StartTimer(5, [&] { ++ticks; });
  RecordingHandler handler;
  DeferredRestart restart(thread->Loop(), held);
  restart.SetHandler(&handler);
  std::unique_lock<std::recursive_mutex> hostCall(*held);
  restart.Request(kParamValuesChanged);
  const int before = ticks.load();
  const auto waitFor = [](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
  };
  EXPECT_TRUE(waitFor([&] { return ticks.load() >= before + 20; })) << "the idle thread waited on the lock";
  EXPECT_TRUE(handler.Calls().empty()) << "told while the host call still ran";
  hostCall.unlock();
  EXPECT_TRUE(waitFor([&] { return handler.Calls().size() == 1; }));
  otherLoop.StopTimer(timer);
  restart.SetHandler(nullptr);
}

TEST(DeferredRestart, WhileTheHostsLoopServesItTheRestartIsToldThere) {
  ManualUiLoop loop;
  RecordingHandler handler;
  auto lock = std::make_shared<std::recursive_mutex>();
  DeferredRestart restart(loop, lock);
  restart.SetHandler(&handler);
  restart.SetHostLoop(true);
  restart.Request(kParamValuesChanged);
  EXPECT_EQ(loop.RunPosted(), 0) << "nothing for the idle thread";
  restart.DeliverOnHostLoop();
  ASSERT_EQ(handler.Calls().size(), 1u);
  // The host's loop stops serving it with a restart due: the idle loop takes it.
  restart.Request(kParamValuesChanged);
  restart.SetHostLoop(false);
  EXPECT_EQ(loop.RunPosted(), 1);
  EXPECT_EQ(handler.Calls().size(), 2u);
  // A host call under way on another thread: the delivery waits for the next turn, never for it.
  restart.Request(kParamValuesChanged);
  std::promise<void> locked, release;
  std::thread host([&] {
    std::lock_guard<std::recursive_mutex> hold(*lock);
    locked.set_value();
    release.get_future().wait();
  });
  locked.get_future().wait();
  EXPECT_EQ(loop.RunPosted(), 1);
  EXPECT_EQ(handler.Calls().size(), 2u);
  release.set_value();
  host.join();
  loop.Advance(DeferredRestart::kRetryMs);
  EXPECT_EQ(handler.Calls().size(), 3u);
  loop.Advance(DeferredRestart::kRetryMs * 5);
  EXPECT_EQ(handler.Calls().size(), 3u);
  EXPECT_EQ(loop.ActiveTimerCount(), 0) << "the retry stops once delivered";
  restart.SetHandler(nullptr);
}

}  // namespace
