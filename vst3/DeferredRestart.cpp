#include "vst3/DeferredRestart.h"

#include <utility>

namespace mv7::vst3 {

struct DeferredRestart::Pending {
  platform::UiLoop* loop = nullptr;
  std::shared_ptr<std::recursive_mutex> hostCalls;
  std::mutex lock;  // never held while the host is called
  Steinberg::Vst::IComponentHandler* handler = nullptr;
  Steinberg::int32 flags = 0;
  bool posted = false;    // a delivery is queued on the loop, or its retry timer runs
  bool hostLoop = false;  // the host's own loop delivers (DeliverOnHostLoop)
  platform::UiLoop::TimerId retry = platform::UiLoop::kNoTimer;
};

DeferredRestart::DeferredRestart(platform::UiLoop& loop, std::shared_ptr<std::recursive_mutex> hostCalls)
    : mLoop(loop), mPending(std::make_shared<Pending>()) {
  mPending->loop = &loop;
  mPending->hostCalls = std::move(hostCalls);
}

DeferredRestart::~DeferredRestart() {
  SetHandler(nullptr);
  platform::UiLoop::TimerId retry = platform::UiLoop::kNoTimer;
  {
    std::lock_guard<std::mutex> hold(mPending->lock);
    std::swap(retry, mPending->retry);
  }
  if (retry != platform::UiLoop::kNoTimer) mLoop.StopTimer(retry);
}

void DeferredRestart::SetHandler(Steinberg::Vst::IComponentHandler* handler) {
  if (handler) handler->addRef();
  Steinberg::Vst::IComponentHandler* old = nullptr;
  {
    std::lock_guard<std::mutex> hold(mPending->lock);
    old = mPending->handler;
    mPending->handler = handler;
  }
  if (old) old->release();
}

void DeferredRestart::Request(Steinberg::int32 flags) {
  {
    std::lock_guard<std::mutex> hold(mPending->lock);
    mPending->flags |= flags;
    if (mPending->posted || mPending->hostLoop) return;
    mPending->posted = true;
  }
  mLoop.Post([weak = std::weak_ptr<Pending>(mPending)] { OnIdle(weak); });
}

void DeferredRestart::SetHostLoop(bool delivers) {
  {
    std::lock_guard<std::mutex> hold(mPending->lock);
    mPending->hostLoop = delivers;
    // What the host's loop was to deliver goes to the idle thread instead.
    if (delivers || mPending->flags == 0 || mPending->posted) return;
    mPending->posted = true;
  }
  mLoop.Post([weak = std::weak_ptr<Pending>(mPending)] { OnIdle(weak); });
}

void DeferredRestart::DeliverOnHostLoop() {
  {
    std::lock_guard<std::mutex> hold(mPending->lock);
    if (!mPending->hostLoop || mPending->flags == 0) return;
  }
  TryDeliver(*mPending);
}

void DeferredRestart::OnIdle(const std::weak_ptr<Pending>& weak) {
  const std::shared_ptr<Pending> pending = weak.lock();
  if (!pending || TryDeliver(*pending)) return;
  // A host call holds the instance: the idle thread never waits for it; it comes back.
  std::lock_guard<std::mutex> hold(pending->lock);
  if (pending->retry != platform::UiLoop::kNoTimer) return;
  pending->retry = pending->loop->StartTimer(kRetryMs, [weak] {
    const std::shared_ptr<Pending> p = weak.lock();
    if (!p || !TryDeliver(*p)) return;
    platform::UiLoop::TimerId retry = platform::UiLoop::kNoTimer;
    {
      std::lock_guard<std::mutex> hold(p->lock);
      std::swap(retry, p->retry);
    }
    if (retry != platform::UiLoop::kNoTimer) p->loop->StopTimer(retry);
  });
}

bool DeferredRestart::TryDeliver(Pending& pending) {
  // The load that asked is over once its host call lets the lock go; a call under way means
  // trying again later.
  if (pending.hostCalls) {
    std::unique_lock<std::recursive_mutex> free(*pending.hostCalls, std::try_to_lock);
    if (!free.owns_lock()) return false;
  }
  Steinberg::Vst::IComponentHandler* handler = nullptr;
  Steinberg::int32 flags = 0;
  {
    std::lock_guard<std::mutex> hold(pending.lock);
    pending.posted = false;
    flags = pending.flags;
    pending.flags = 0;
    handler = pending.handler;
    if (handler) handler->addRef();
  }
  if (!handler) return true;
  if (flags != 0) handler->restartComponent(flags);
  handler->release();
  return true;
}

}  // namespace mv7::vst3
