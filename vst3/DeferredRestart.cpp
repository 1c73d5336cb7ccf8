#include "vst3/DeferredRestart.h"

#include <utility>

namespace mv7::vst3 {

struct DeferredRestart::Pending {
  std::shared_ptr<std::recursive_mutex> hostCalls;
  std::mutex lock;  // never held while the host is called
  Steinberg::Vst::IComponentHandler* handler = nullptr;
  Steinberg::int32 flags = 0;
  bool posted = false;
};

DeferredRestart::DeferredRestart(platform::UiLoop& loop, std::shared_ptr<std::recursive_mutex> hostCalls)
    : mLoop(loop), mPending(std::make_shared<Pending>()) {
  mPending->hostCalls = std::move(hostCalls);
}

DeferredRestart::~DeferredRestart() { SetHandler(nullptr); }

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
    if (mPending->posted) return;
    mPending->posted = true;
  }
  mLoop.Post([weak = std::weak_ptr<Pending>(mPending)] { Deliver(weak); });
}

void DeferredRestart::Deliver(const std::weak_ptr<Pending>& weak) {
  const std::shared_ptr<Pending> pending = weak.lock();
  if (!pending) return;
  // The load that asked is over once its host call lets the lock go.
  if (pending->hostCalls) {
    std::lock_guard<std::recursive_mutex> wait(*pending->hostCalls);
  }
  Steinberg::Vst::IComponentHandler* handler = nullptr;
  Steinberg::int32 flags = 0;
  {
    std::lock_guard<std::mutex> hold(pending->lock);
    pending->posted = false;
    flags = pending->flags;
    pending->flags = 0;
    handler = pending->handler;
    if (handler) handler->addRef();
  }
  if (!handler) return;
  if (flags != 0) handler->restartComponent(flags);
  handler->release();
}

}  // namespace mv7::vst3
