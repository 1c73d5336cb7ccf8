// A UiLoop for tests: a manual clock. Nothing runs until the test calls Advance, which moves the
// clock forward and fires every timer that falls due on the way, in time order, each as often as
// it falls due. Posted work runs at the start of Advance and after every timer callback.
// The thread that calls Advance plays the user-interface thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "platform/UiLoop.h"

namespace mv7::platform {

class ManualUiLoop final : public UiLoop {
 public:
  TimerId StartTimer(int intervalMs, std::function<void()> tick) override;
  void StopTimer(TimerId id) override;
  void Post(std::function<void()> work) override;

  // Moves the clock `ms` milliseconds forward (negative counts as 0), firing what falls due.
  void Advance(std::int64_t ms);
  // Runs the posted work without moving the clock; returns how many items ran.
  int RunPosted();

  std::int64_t NowMs() const;
  int ActiveTimerCount() const;
  // While set, StartTimer refuses (returns kNoTimer), as a system out of timers would.
  void SetRefuseTimers(bool refuse);

 private:
  struct Entry {
    std::int64_t intervalMs;
    std::int64_t dueMs;
    std::function<void()> tick;
  };

  mutable std::mutex mLock;  // never held while a callback runs
  std::int64_t mNowMs = 0;
  TimerId mNextId = 1;
  bool mRefuse = false;
  std::map<TimerId, Entry> mTimers;
  std::deque<std::function<void()>> mPosted;
};

}  // namespace mv7::platform
