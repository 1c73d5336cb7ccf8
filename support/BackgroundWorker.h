// One thread of its own running posted jobs one at a time, in the order posted: for file work
// a user-interface thread must not wait for (a host's GUI thread above all). A job hands its
// result back itself (a UiLoop's Post, which any thread may call).
// - The thread starts with the first job, so an owner that never posts costs no thread.
// - A job may ask Stopping() between its steps and end early: its owner is going.
// - The destructor drops the jobs not yet started, waits for the running one and joins the
//   thread: nothing of a job runs once the owner is gone (a plug-in module may be unloaded).
// Tests: tests/support/threads (also under the thread sanitizer).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace mv7 {

class BackgroundWorker {
 public:
  BackgroundWorker() = default;
  ~BackgroundWorker();
  BackgroundWorker(const BackgroundWorker&) = delete;
  BackgroundWorker& operator=(const BackgroundWorker&) = delete;

  // Any thread but the worker's own.
  void Post(std::function<void()> job);
  // True once the destructor has begun.
  bool Stopping() const { return mStopping.load(std::memory_order_acquire); }

 private:
  void Run();

  std::mutex mLock;
  std::condition_variable mWake;
  std::deque<std::function<void()>> mJobs;
  std::atomic<bool> mStopping{false};
  std::thread mThread;
};

}  // namespace mv7
