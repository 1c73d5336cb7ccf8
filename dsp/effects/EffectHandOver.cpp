/*
 * Two queues and two boxes carry instances between threads. Request pushes an order onto mOrders;
 * Serve pops it, builds the parcel and Offers it into the slot's atomic box, where the audio
 * thread Takes it. Retire pushes outgoing instances onto mRetired, and Serve deletes them. mPosted
 * and mServed count pushes and completed items for WaitUntilServed. The worker sleeps on the
 * semaphore and calls Serve after each wake.
 */
#include "dsp/effects/EffectHandOver.h"

#include <chrono>

#include "dsp/effects/EffectFactory.h"
#include "dsp/effects/Reverb.h"

namespace mv7::dsp {

// The semaphore is private to this process and starts at zero, so the worker sleeps until the
// first Wake.
EffectHandOver::EffectHandOver() { sem_init(&mWake, 0, 0); }

void EffectHandOver::StartWorker() {
  // A second call finds the thread joinable and does nothing.
  if (!mWorker.joinable()) mWorker = std::thread([this] { WorkerLoop(); });
}

EffectHandOver::~EffectHandOver() {
  // The flag is set before the wake, so the worker finishes its current Serve, sees the flag and
  // leaves its loop.
  mStop.store(true, std::memory_order_release);
  Wake();
  if (mWorker.joinable()) mWorker.join();
  Serve();  // what was retired after the worker's last round
  for (Boxes* boxes : {&mEffectBoxes, &mCoreBoxes})
    for (auto& box : *boxes) delete box.exchange(nullptr, std::memory_order_acq_rel);
  sem_destroy(&mWake);
}

void EffectHandOver::Offer(int slot, std::unique_ptr<EffectParcel> parcel) {
  if (slot < 0 || slot >= kSlotCount || parcel == nullptr) return;
  Boxes& boxes = parcel->mode >= 0 ? mCoreBoxes : mEffectBoxes;
  // A parcel that was not yet taken is displaced, and the offering thread deletes it.
  delete boxes[static_cast<std::size_t>(slot)].exchange(parcel.release(), std::memory_order_acq_rel);
}

EffectParcel* EffectHandOver::Take(Boxes& boxes, int slot) noexcept {
  if (slot < 0 || slot >= kSlotCount) return nullptr;
  auto& box = boxes[static_cast<std::size_t>(slot)];
  // The relaxed load lets an empty box cost no read-modify-write. The exchange then gives the
  // parcel to exactly one taker.
  if (box.load(std::memory_order_relaxed) == nullptr) return nullptr;
  return box.exchange(nullptr, std::memory_order_acq_rel);
}

bool EffectHandOver::Request(int slot, EffectType type, int mode, double sampleRate, double tempo,
                             std::span<const double, kEffectParamCount> values) noexcept {
  Order order{slot, type, mode, sampleRate, tempo, {}};
  // The values are copied into the order, so the caller's span need not outlive the call.
  for (std::size_t i = 0; i < order.values.size(); ++i) order.values[i] = values[i];
  // A full ring fails before the counter moves, so mPosted counts only work that is really queued.
  if (!mOrders.Push(order)) return false;
  mPosted.fetch_add(1, std::memory_order_release);
  Wake();
  return true;
}

bool EffectHandOver::Retire(EffectBase* effect, EffectParcel* parcel) noexcept {
  // With nothing to free, the call succeeds without touching the ring or the counter.
  if (effect == nullptr && parcel == nullptr) return true;
  if (!mRetired.Push(Leaving{effect, parcel})) return false;
  mPosted.fetch_add(1, std::memory_order_release);
  Wake();
  return true;
}

void EffectHandOver::Wake() noexcept { sem_post(&mWake); }

void EffectHandOver::Serve() {
  // The lock keeps the worker and a direct caller, such as WaitUntilServed or the destructor, from
  // popping the single-consumer rings at the same time.
  std::lock_guard lock(mServeLock);
  Order order;
  while (mOrders.Pop(order)) {
    auto parcel = std::make_unique<EffectParcel>();
    parcel->type = order.type;
    parcel->mode = order.mode;
    parcel->sampleRate = order.sampleRate;
    // Only one of core and effect is filled. An Off order still yields a parcel, holding a null
    // effect.
    if (order.mode >= 0) {
      parcel->core = Reverb::MakeCore(order.mode, order.sampleRate, order.values);
    } else {
      parcel->effect = MakeEffect(order.type, order.sampleRate, order.tempo, order.values);
    }
    Offer(order.slot, std::move(parcel));
    // The count rises only after the Offer, so when WaitUntilServed returns, the parcel is already
    // in its box.
    mServed.fetch_add(1, std::memory_order_release);
  }
  Leaving leaving;
  while (mRetired.Pop(leaving)) {
    // Deleting null does nothing, so either pointer of a Leaving may be null.
    delete leaving.effect;
    delete leaving.parcel;
    mServed.fetch_add(1, std::memory_order_release);
  }
}

void EffectHandOver::WaitUntilServed() {
  while (mServed.load(std::memory_order_acquire) < mPosted.load(std::memory_order_acquire)) {
    if (!mWorker.joinable()) Serve();  // no worker started: serve here
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void EffectHandOver::WorkerLoop() {
  while (!mStop.load(std::memory_order_acquire)) {
    // A failed wait, such as one interrupted by a signal, is retried. Each post wakes the worker
    // once, and since Serve drains everything, extra posts only cause empty rounds.
    while (sem_wait(&mWake) != 0) {
    }
    Serve();
  }
}

}  // namespace mv7::dsp
