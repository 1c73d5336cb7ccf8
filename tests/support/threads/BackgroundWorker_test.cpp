// The background worker: jobs run in the order posted on one thread that is not the poster's,
// and its end drops what has not started, lets the running job see it and waits for that job.
#include "support/BackgroundWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mv7::test {
namespace {

TEST(BackgroundWorker, RunsJobsInTheOrderPostedOnOneThreadOfItsOwn) {
  std::mutex lock;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::promise<void> last;
  {
    BackgroundWorker worker;
    for (int i = 0; i < 50; ++i)
      worker.Post([&, i] {
        std::lock_guard hold(lock);
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
        if (i == 49) last.set_value();
      });
    ASSERT_EQ(last.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  }
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  for (const auto id : threads) {
    EXPECT_EQ(id, threads.front());
    EXPECT_NE(id, std::this_thread::get_id());
  }
}

TEST(BackgroundWorker, ItsEndDropsWaitingJobsAndWaitsForTheRunningOneWhichSeesItGoing) {
  std::atomic<bool> sawStopping{false}, waitingRan{false};
  std::promise<void> started;
  auto worker = std::make_unique<BackgroundWorker>();
  worker->Post([&, w = worker.get()] {
    started.set_value();
    while (!w->Stopping()) std::this_thread::yield();  // a long job that checks between steps
    sawStopping = true;
  });
  worker->Post([&] { waitingRan = true; });
  ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  worker.reset();  // returns only once the running job has ended
  EXPECT_TRUE(sawStopping) << "the running job saw its owner going and was waited for";
  EXPECT_FALSE(waitingRan) << "a job not started when the owner went";
}

}  // namespace
}  // namespace mv7::test
