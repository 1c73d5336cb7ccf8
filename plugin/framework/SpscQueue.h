// SpscQueue: a fixed ring between exactly one producer thread and one consumer thread, the only
// way plain records (MIDI, SysEx, parameter changes) cross between the audio thread and the
// user-interface thread. N items live in N + 1 slots inside the object, so a queue never
// allocates after construction. A push into a full ring fails and the item is dropped; a pop
// from an empty ring fails. Each index is written by one side only: the producer writes the
// element and then publishes the write index (release); the consumer reads the element and then
// publishes the read index (release); each side reads the other's index with acquire.
// Tests: tests/plugin/framework (order and capacity), tests/plugin/framework/tsan (two threads).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

template <typename T, int N>
class SpscQueue {
  static_assert(N >= 1, "a queue holds at least one item");
  static_assert(std::is_trivially_copyable_v<T>, "queued items are plain records");

 public:
  static constexpr int kCapacity = N;

  // Producer thread only. False (and the item is dropped) when the ring is full.
  bool Push(const T& item) noexcept {
    const int write = mWrite.load(std::memory_order_relaxed);
    const int next = Next(write);
    if (next == mRead.load(std::memory_order_acquire)) return false;
    mSlots[write] = item;
    mWrite.store(next, std::memory_order_release);
    return true;
  }

  // Consumer thread only. False when the ring is empty; `out` is then untouched.
  bool Pop(T& out) noexcept {
    const int read = mRead.load(std::memory_order_relaxed);
    if (read == mWrite.load(std::memory_order_acquire)) return false;
    out = mSlots[read];
    mRead.store(Next(read), std::memory_order_release);
    return true;
  }

  // Any thread; exact only on a side with no concurrent change of the other index.
  int Size() const noexcept {
    const int write = mWrite.load(std::memory_order_acquire);
    const int read = mRead.load(std::memory_order_acquire);
    return write >= read ? write - read : N + 1 - read + write;
  }
  bool Empty() const noexcept { return Size() == 0; }
  static constexpr int Capacity() noexcept { return N; }

 private:
  static constexpr int Next(int i) noexcept { return i + 1 == N + 1 ? 0 : i + 1; }

  // The two indices sit on their own cache lines, so the two threads do not slow each other.
  alignas(64) std::atomic<int> mWrite{0};
  alignas(64) std::atomic<int> mRead{0};
  alignas(64) std::array<T, N + 1> mSlots{};
};
