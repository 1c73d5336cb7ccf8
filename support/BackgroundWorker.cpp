#include "support/BackgroundWorker.h"

#include <utility>

namespace mv7 {

BackgroundWorker::~BackgroundWorker() {
  {
    std::lock_guard hold(mLock);
    mStopping.store(true, std::memory_order_release);
    mJobs.clear();
  }
  mWake.notify_all();
  if (mThread.joinable()) mThread.join();
}

void BackgroundWorker::Post(std::function<void()> job) {
  {
    std::lock_guard hold(mLock);
    if (mStopping.load(std::memory_order_relaxed)) return;
    mJobs.push_back(std::move(job));
    if (!mThread.joinable()) mThread = std::thread([this] { Run(); });
  }
  mWake.notify_one();
}

void BackgroundWorker::Run() {
  std::unique_lock hold(mLock);
  for (;;) {
    mWake.wait(hold, [this] { return !mJobs.empty() || mStopping.load(std::memory_order_relaxed); });
    if (mJobs.empty()) return;  // stopping
    std::function<void()> job = std::move(mJobs.front());
    mJobs.pop_front();
    hold.unlock();
    job();
    job = nullptr;  // what it holds goes on this thread, before the next wait
    hold.lock();
  }
}

}  // namespace mv7
