// How effect instances reach the rack's slots and leave them without the real-time audio thread
// ever allocating, freeing, locking or waiting.
//
// Arriving: an instance (or a reverb core) is made off the audio thread into a parcel, and the
// parcel is put into the slot's box, an atomic pointer (a newer parcel displaces an older one,
// which the offering thread frees). A change made on another thread makes its parcel and offers
// it before the change is marked for the audio thread, so the audio thread finds it there. A
// change made on the audio thread asks the worker instead (a bounded single-producer ring); the
// worker makes the parcel and offers it, and the rack picks it up at the top of a block.
// Leaving: the audio thread pushes what leaves a slot (and the emptied parcels) into a second
// bounded ring, which the worker drains and frees.
// The worker is a small thread of the hand-over's own (StartWorker), woken by a semaphore (posting one never
// blocks); Serve does the same work on the calling thread.
// Tests: tests/dsp/effects/RackAlloc_test.cpp, tests/plugin/tsan/SlotTypeThreads_test.cpp
// (ThreadSanitizer).
#pragma once

#include <semaphore.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "dsp/effects/EffectBase.h"

namespace mv7::dsp {

// A made instance with what it was made for. `mode` >= 0 marks a reverb core for that mode.
struct EffectParcel {
  std::unique_ptr<EffectBase> effect;
  std::unique_ptr<ReverbCore> core;
  EffectType type = EffectType::Off;
  int mode = -1;
  double sampleRate = 0.0;
};

// Bounded single-producer, single-consumer ring of trivially copyable records.
template <typename T, int kSize>
class HandOverRing {
  static_assert((kSize & (kSize - 1)) == 0, "wraps by mask");

 public:
  bool Push(const T& item) noexcept {
    const std::uint32_t head = mHead.load(std::memory_order_relaxed);
    if (head - mTail.load(std::memory_order_acquire) >= kSize) return false;
    mItems[head & (kSize - 1)] = item;
    mHead.store(head + 1, std::memory_order_release);
    return true;
  }
  bool Pop(T& item) noexcept {
    const std::uint32_t tail = mTail.load(std::memory_order_relaxed);
    if (tail == mHead.load(std::memory_order_acquire)) return false;
    item = mItems[tail & (kSize - 1)];
    mTail.store(tail + 1, std::memory_order_release);
    return true;
  }
  int Free() const noexcept {
    return kSize -
           static_cast<int>(mHead.load(std::memory_order_relaxed) - mTail.load(std::memory_order_acquire));
  }

 private:
  std::array<T, kSize> mItems{};
  std::atomic<std::uint32_t> mHead{0};
  std::atomic<std::uint32_t> mTail{0};
};

class EffectHandOver {
 public:
  static constexpr int kSlotCount = 5;

  // Owner's thread.
  EffectHandOver();
  // Owner's thread, after the last block: stops the worker and frees everything still held.
  ~EffectHandOver();
  EffectHandOver(const EffectHandOver&) = delete;
  EffectHandOver& operator=(const EffectHandOver&) = delete;

  // Owner's thread, while no block runs: starts the worker (once). Until then requests wait.
  void StartWorker();

  // --- Any thread but the real-time audio thread ---
  // Puts a parcel into the slot's box for effects (mode < 0) or for reverb cores.
  void Offer(int slot, std::unique_ptr<EffectParcel> parcel);
  // Serves every request and frees everything retired, on the calling thread.
  void Serve();
  // Blocks until every request made so far was served and everything retired was freed (tests).
  void WaitUntilServed();

  // --- The audio thread: never blocks, never allocates ---
  // The slot's parcel, or null; the caller owns it (and retires it when done).
  EffectParcel* TakeEffect(int slot) noexcept { return Take(mEffectBoxes, slot); }
  EffectParcel* TakeCore(int slot) noexcept { return Take(mCoreBoxes, slot); }
  // Asks the worker for an effect (mode < 0) or a reverb core; false when the queue is full.
  bool Request(int slot, EffectType type, int mode, double sampleRate, double tempo,
               std::span<const double, kEffectParamCount> values) noexcept;
  // Hands an instance or a parcel to the worker to free; false when the queue is full.
  bool Retire(EffectBase* effect, EffectParcel* parcel) noexcept;
  // Room left in the retire queue.
  int RetireRoom() const noexcept { return mRetired.Free(); }

 private:
  struct Order {
    int slot;
    EffectType type;
    int mode;
    double sampleRate;
    double tempo;
    std::array<double, kEffectParamCount> values;
  };
  struct Leaving {
    EffectBase* effect;
    EffectParcel* parcel;
  };
  using Boxes = std::array<std::atomic<EffectParcel*>, kSlotCount>;

  static EffectParcel* Take(Boxes& boxes, int slot) noexcept;
  void Wake() noexcept;
  void WorkerLoop();

  Boxes mEffectBoxes{};
  Boxes mCoreBoxes{};
  HandOverRing<Order, 64> mOrders;
  HandOverRing<Leaving, 256> mRetired;
  std::atomic<std::uint64_t> mPosted{0};  // requests and retirements pushed
  std::atomic<std::uint64_t> mServed{0};
  std::mutex mServeLock;  // Serve callers among themselves; the audio thread never takes it
  sem_t mWake{};
  std::atomic<bool> mStop{false};
  std::thread mWorker;
};

}  // namespace mv7::dsp
