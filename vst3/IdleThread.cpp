#include "vst3/IdleThread.h"

#include <glib.h>

#include <atomic>
#include <deque>
#include <set>
#include <utility>

#include "platform/glib/GlibUiLoop.h"
#include "support/Logger.h"

namespace mv7::vst3 {
namespace {

thread_local bool tOnIdleThread = false;

std::mutex& SingletonLock() {
  static std::mutex lock;
  return lock;
}
std::weak_ptr<IdleThread>& Singleton() {
  static std::weak_ptr<IdleThread> thread;
  return thread;
}

}  // namespace

struct IdleThread::Impl {
  GMainContext* context = g_main_context_new();
  platform::GlibUiLoop loop{context};
  std::thread thread;

  Impl() {
    thread = std::thread([this] {
      tOnIdleThread = true;
      // The module's own context, made the thread's default so that GLib work started from a
      // tick stays on this thread.
      g_main_context_push_thread_default(context);
      loop.Run();
      g_main_context_pop_thread_default(context);
    });
  }

  ~Impl() {
    // Quit from inside the loop, so a quit can never come before the loop has started.
    loop.Post([this] { loop.Quit(); });
    if (thread.joinable()) {
      if (std::this_thread::get_id() == thread.get_id()) {
        thread.detach();  // the last holder let go on the thread itself: it ends on its own
      } else {
        thread.join();
      }
    }
    g_main_context_unref(context);
  }
};

IdleThread::IdleThread() : mImpl(std::make_unique<Impl>()) {}

IdleThread::~IdleThread() = default;

std::shared_ptr<IdleThread> IdleThread::Acquire() {
  std::lock_guard<std::mutex> hold(SingletonLock());
  std::shared_ptr<IdleThread> thread = Singleton().lock();
  if (!thread) {
    thread.reset(new IdleThread());
    Singleton() = thread;
  }
  return thread;
}

bool IdleThread::OnIdleThread() { return tOnIdleThread; }

platform::UiLoop& IdleThread::Loop() { return mImpl->loop; }

// What the loop's callbacks share with the InstanceUiLoop; they hold it, so it outlives the
// InstanceUiLoop when a callback is still running while the instance goes.
struct InstanceUiLoop::Shared {
  std::shared_ptr<std::recursive_mutex> lock;
  // The idle thread's loop; used by callbacks on the idle thread, which the loop outlives.
  platform::UiLoop* loop = nullptr;
  std::mutex timersLock;
  std::set<TimerId> timers;  // started and not stopped (the retry timer among them)
  TimerId retry = kNoTimer;  // runs while posted work waits for a host call to end
  std::atomic<long> skipped{0};
  std::atomic<bool> alive{true};
  std::mutex workLock;
  std::deque<std::function<void()>> work;  // posted and not yet run, in order
  bool drainDue = false;                   // a drain is posted or the retry timer runs

  // On the idle thread: runs the queued work in order under the instance lock (work posted
  // meanwhile gets a drain of its own, so work that posts work never holds the thread). While a
  // host call holds the lock the retry timer comes back later: the thread never waits for it.
  static void Drain(const std::shared_ptr<Shared>& shared) {
    if (!shared->alive.load()) return;  // work posted to a gone instance is dropped
    std::unique_lock<std::recursive_mutex> hold(*shared->lock, std::try_to_lock);
    if (!hold.owns_lock()) {
      shared->StartRetry(shared);
      return;
    }
    shared->StopRetry();
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard<std::mutex> queue(shared->workLock);
      batch.swap(shared->work);
    }
    for (std::function<void()>& work : batch) {
      if (!shared->alive.load()) return;
      work();
    }
    bool more = false;
    {
      std::lock_guard<std::mutex> queue(shared->workLock);
      more = !shared->work.empty();
      shared->drainDue = more;
    }
    if (more) PostDrain(shared);
  }

  static void PostDrain(const std::shared_ptr<Shared>& shared) {
    shared->loop->Post([weak = std::weak_ptr<Shared>(shared)] {
      if (const std::shared_ptr<Shared> s = weak.lock()) Drain(s);
    });
  }

  void StartRetry(const std::shared_ptr<Shared>& self) {
    // Under timersLock: a destructor that has taken the timers finds this one among them, or
    // the gone instance starts none.
    std::lock_guard<std::mutex> hold(timersLock);
    if (!alive.load() || retry != kNoTimer) return;
    retry = loop->StartTimer(kRetryMs, [weak = std::weak_ptr<Shared>(self)] {
      if (const std::shared_ptr<Shared> s = weak.lock()) Drain(s);
    });
    if (retry != kNoTimer) timers.insert(retry);
  }

  void StopRetry() {
    TimerId id = kNoTimer;
    {
      std::lock_guard<std::mutex> hold(timersLock);
      std::swap(id, retry);
      timers.erase(id);
    }
    if (id != kNoTimer) loop->StopTimer(id);
  }
};

InstanceUiLoop::InstanceUiLoop(std::shared_ptr<IdleThread> thread, std::shared_ptr<std::recursive_mutex> lock)
    : mThread(std::move(thread)), mShared(std::make_shared<Shared>()) {
  mShared->lock = std::move(lock);
  mShared->loop = &mThread->Loop();
}

InstanceUiLoop::~InstanceUiLoop() {
  mShared->alive.store(false);
  std::set<TimerId> timers;
  {
    std::lock_guard<std::mutex> hold(mShared->timersLock);
    timers.swap(mShared->timers);
  }
  for (TimerId id : timers) mThread->Loop().StopTimer(id);
}

platform::UiLoop::TimerId InstanceUiLoop::StartTimer(int intervalMs, std::function<void()> tick) {
  if (!tick) return kNoTimer;
  std::weak_ptr<Shared> weak = mShared;
  const TimerId id = mThread->Loop().StartTimer(intervalMs, [weak, tick = std::move(tick)] {
    const std::shared_ptr<Shared> shared = weak.lock();
    if (!shared || !shared->alive.load()) return;
    std::unique_lock<std::recursive_mutex> hold(*shared->lock, std::try_to_lock);
    if (!hold.owns_lock()) {
      shared->skipped.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    tick();
  });
  if (id != kNoTimer) {
    std::lock_guard<std::mutex> hold(mShared->timersLock);
    mShared->timers.insert(id);
  }
  return id;
}

void InstanceUiLoop::StopTimer(TimerId id) {
  {
    std::lock_guard<std::mutex> hold(mShared->timersLock);
    if (mShared->timers.erase(id) == 0) return;
  }
  mThread->Loop().StopTimer(id);
}

void InstanceUiLoop::Post(std::function<void()> work) {
  if (!work) return;
  {
    std::lock_guard<std::mutex> queue(mShared->workLock);
    mShared->work.push_back(std::move(work));
    if (mShared->drainDue) return;  // the drain under way or due runs it, in order
    mShared->drainDue = true;
  }
  Shared::PostDrain(mShared);
}

long InstanceUiLoop::SkippedTicks() const { return mShared->skipped.load(std::memory_order_relaxed); }

}  // namespace mv7::vst3
