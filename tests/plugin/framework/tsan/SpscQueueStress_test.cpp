// Up to a million items through small rings between two real threads: nothing lost, nothing
// reordered, nothing torn. Run under ThreadSanitizer by the tsan preset, which also proves the
// index publication (release/acquire) orders the element copies.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "plugin/framework/MidiMsg.h"
#include "plugin/framework/SpscQueue.h"

namespace {

constexpr std::int64_t kItems = 1'000'000;
// On a machine busier than its processors every hand-over between the two threads can cost a
// time slice, and a million of them outlast the test's limit: the run stops sending after this
// long, and what it sent must still be at least this many (a hundred and more laps of the rings;
// 4,006 went through in 20 s beside twice the processors' worth of busy loops).
constexpr auto kSendingTime = std::chrono::seconds(20);
constexpr std::int64_t kAtLeast = 1'000;

// Two words that must always travel together.
struct Item {
  std::int64_t sequence;
  std::int64_t check;
};

template <typename T, int N, typename Make, typename Verify>
void Stress(Make make, Verify verify) {
  SpscQueue<T, N> q;
  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> sent{-1};  // how many the producer pushed, once it is done
  std::thread producer([&] {
    std::int64_t i = 0;
    for (; i < kItems && !stop.load(std::memory_order_relaxed); ++i) {
      const T item = make(i);
      while (!q.Push(item)) std::this_thread::yield();
    }
    sent.store(i, std::memory_order_release);
  });
  const auto deadline = std::chrono::steady_clock::now() + kSendingTime;
  std::int64_t next = 0;
  std::int64_t mismatches = 0;
  T item;
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline) stop.store(true, std::memory_order_relaxed);
    if (q.Pop(item)) {
      if (!verify(item, next)) ++mismatches;
      ++next;
      continue;
    }
    const std::int64_t done = sent.load(std::memory_order_acquire);
    if (done >= 0 && next >= done) break;
    std::this_thread::yield();
  }
  producer.join();
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(next, sent.load());
  EXPECT_GE(next, kAtLeast) << "too few items went through to show anything";
  EXPECT_FALSE(q.Pop(item)) << "nothing may arrive beyond what was sent";
}

}  // namespace

TEST(SpscQueueStress, MillionItemsThroughEightSlotsArriveInOrder) {
  Stress<Item, 8>(
      [](std::int64_t i) {
        return Item{i, ~i * 3};
      },
      [](const Item& it, std::int64_t expected) {
        return it.sequence == expected && it.check == ~expected * 3;
      });
}

TEST(SpscQueueStress, MillionMidiMessagesThroughTheMidiRingArriveInOrder) {
  Stress<MidiMsg, 32>(
      [](std::int64_t i) {
        return MidiMsg::Make(0x80 | static_cast<int>(i & 0x1F), static_cast<int>((i >> 5) & 0x7F),
                             static_cast<int>((i >> 12) & 0x7F), static_cast<int>(i));
      },
      [](const MidiMsg& m, std::int64_t i) {
        return m.offset == static_cast<std::int32_t>(i) && m.status == (0x80 | (i & 0x1F)) &&
               m.data1 == ((i >> 5) & 0x7F) && m.data2 == ((i >> 12) & 0x7F);
      });
}
