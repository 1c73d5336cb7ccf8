#include "plugin/framework/Timer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace iplug {
namespace {

class Timer_impl;

// The process-wide list of running timers. Built on first use and never destroyed, so that a
// timer stopped during process exit still finds it.
struct TimerList {
  std::recursive_mutex lock;
  std::vector<Timer_impl*> timers;
};

TimerList& List() {
  static TimerList* list = new TimerList;
  return *list;
}

class Timer_impl final : public Timer {
 public:
  Timer_impl(mv7::platform::UiLoop& loop, Callback callback, int intervalMs)
      : mLoop(loop),
        mCallback(std::make_shared<const Callback>(std::move(callback))),
        mIntervalMs(intervalMs),
        mSerial(NextSerial()) {}

  ~Timer_impl() override {
    Stop();
    mCallback = nullptr;
  }

  void StartOnLoop() {
    TimerList& list = List();
    // Held across the loop's StartTimer, so an event that comes at once waits until the timer
    // is listed.
    std::lock_guard<std::recursive_mutex> guard(list.lock);
    const std::uint64_t serial = mSerial;
    mId = mLoop.StartTimer(mIntervalMs, [serial] { Dispatch(serial); });
    if (mId != mv7::platform::UiLoop::kNoTimer) list.timers.push_back(this);
  }

  void Stop() override {
    TimerList& list = List();
    std::lock_guard<std::recursive_mutex> guard(list.lock);
    if (mId == mv7::platform::UiLoop::kNoTimer) return;
    mLoop.StopTimer(mId);
    list.timers.erase(std::remove(list.timers.begin(), list.timers.end(), this), list.timers.end());
    mId = mv7::platform::UiLoop::kNoTimer;
  }

  bool IsRunning() const override {
    std::lock_guard<std::recursive_mutex> guard(List().lock);
    return mId != mv7::platform::UiLoop::kNoTimer;
  }

  int IntervalMs() const override { return mIntervalMs; }

 private:
  static std::uint64_t NextSerial() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
  }

  // The loop's event. A serial, not a pointer, names the timer: a deleted timer's address may
  // be reused by a new one.
  static void Dispatch(std::uint64_t serial) {
    TimerList& list = List();
    std::lock_guard<std::recursive_mutex> guard(list.lock);
    for (Timer_impl* timer : list.timers) {
      if (timer->mSerial == serial) {
        // A callback may delete its own timer (a restarted idle timer replaces the old one from
        // inside a tick): the shared copy keeps the running function alive until it returns.
        const std::shared_ptr<const Callback> callback = timer->mCallback;
        if (callback && *callback) (*callback)(*timer);
        return;
      }
    }
  }

  mv7::platform::UiLoop& mLoop;
  std::shared_ptr<const Callback> mCallback;
  int mIntervalMs;
  std::uint64_t mSerial;
  mv7::platform::UiLoop::TimerId mId = mv7::platform::UiLoop::kNoTimer;
};

}  // namespace

std::unique_ptr<Timer> Timer::Start(mv7::platform::UiLoop& loop, Callback callback, int intervalMs) {
  auto timer = std::make_unique<Timer_impl>(loop, std::move(callback), intervalMs);
  timer->StartOnLoop();
  return timer;
}

int RunningTimerCount() {
  TimerList& list = List();
  std::lock_guard<std::recursive_mutex> guard(list.lock);
  return static_cast<int>(list.timers.size());
}

}  // namespace iplug
