#include "platform/fakes/ManualUiLoop.h"

#include <algorithm>
#include <utility>

namespace mv7::platform {

UiLoop::TimerId ManualUiLoop::StartTimer(int intervalMs, std::function<void()> tick) {
  std::lock_guard<std::mutex> lock(mLock);
  if (mRefuse || !tick) return kNoTimer;
  const std::int64_t interval = std::max(intervalMs, 1);
  const TimerId id = mNextId++;
  mTimers.emplace(id, Entry{interval, mNowMs + interval, std::move(tick)});
  return id;
}

void ManualUiLoop::StopTimer(TimerId id) {
  std::lock_guard<std::mutex> lock(mLock);
  mTimers.erase(id);
}

void ManualUiLoop::Post(std::function<void()> work) {
  if (!work) return;
  std::lock_guard<std::mutex> lock(mLock);
  mPosted.push_back(std::move(work));
}

int ManualUiLoop::RunPosted() {
  int ran = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard<std::mutex> lock(mLock);
      if (mPosted.empty()) return ran;
      work = std::move(mPosted.front());
      mPosted.pop_front();
    }
    work();
    ++ran;
  }
}

void ManualUiLoop::Advance(std::int64_t ms) {
  RunPosted();
  std::int64_t target;
  {
    std::lock_guard<std::mutex> lock(mLock);
    target = mNowMs + std::max<std::int64_t>(ms, 0);
  }
  for (;;) {
    std::function<void()> tick;
    {
      std::lock_guard<std::mutex> lock(mLock);
      // The earliest due timer; ties go to the timer started first (lower id).
      auto next = mTimers.end();
      for (auto it = mTimers.begin(); it != mTimers.end(); ++it) {
        if (it->second.dueMs <= target && (next == mTimers.end() || it->second.dueMs < next->second.dueMs))
          next = it;
      }
      if (next == mTimers.end()) {
        mNowMs = target;
        return;
      }
      mNowMs = next->second.dueMs;
      next->second.dueMs += next->second.intervalMs;
      // A copy, so the callback may stop (and so destroy) its own entry while it runs.
      tick = next->second.tick;
    }
    tick();
    RunPosted();
  }
}

std::int64_t ManualUiLoop::NowMs() const {
  std::lock_guard<std::mutex> lock(mLock);
  return mNowMs;
}

int ManualUiLoop::ActiveTimerCount() const {
  std::lock_guard<std::mutex> lock(mLock);
  return static_cast<int>(mTimers.size());
}

void ManualUiLoop::SetRefuseTimers(bool refuse) {
  std::lock_guard<std::mutex> lock(mLock);
  mRefuse = refuse;
}

}  // namespace mv7::platform
