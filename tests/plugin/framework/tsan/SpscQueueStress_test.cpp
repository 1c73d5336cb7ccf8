// A million items through small rings between two real threads: nothing lost, nothing
// reordered, nothing torn. Run under ThreadSanitizer by the tsan preset, which also proves the
// index publication (release/acquire) orders the element copies.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "plugin/framework/MidiMsg.h"
#include "plugin/framework/SpscQueue.h"

namespace {

constexpr std::int64_t kItems = 1'000'000;

// Two words that must always travel together.
struct Item {
  std::int64_t sequence;
  std::int64_t check;
};

template <typename T, int N, typename Make, typename Verify>
void Stress(Make make, Verify verify) {
  SpscQueue<T, N> q;
  std::thread producer([&] {
    for (std::int64_t i = 0; i < kItems; ++i) {
      const T item = make(i);
      while (!q.Push(item)) std::this_thread::yield();
    }
  });
  std::int64_t next = 0;
  std::int64_t mismatches = 0;
  T item;
  while (next < kItems) {
    if (!q.Pop(item)) {
      std::this_thread::yield();
      continue;
    }
    if (!verify(item, next)) ++mismatches;
    ++next;
  }
  producer.join();
  EXPECT_EQ(mismatches, 0);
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
