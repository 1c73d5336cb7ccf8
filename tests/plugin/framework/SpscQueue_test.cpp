// The fixed rings between the threads: a ring of N holds exactly N items, refuses the next one,
// and gives items back in the order they went in, also after its indices wrap around.
#include <gtest/gtest.h>

#include "plugin/framework/MidiMsg.h"
#include "plugin/framework/SpscQueue.h"

namespace {

template <int N>
void FillDrainCheck() {
  SpscQueue<int, N> q;
  // Several rounds, so the write and read indices wrap past the end of the N + 1 slots.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < N; ++i) ASSERT_TRUE(q.Push(round * 1000 + i)) << "N=" << N << " item " << i;
    EXPECT_EQ(q.Size(), N);
    EXPECT_FALSE(q.Push(-1)) << "N=" << N << ": a full ring must refuse";
    EXPECT_EQ(q.Size(), N);
    for (int i = 0; i < N; ++i) {
      int out = -2;
      ASSERT_TRUE(q.Pop(out));
      EXPECT_EQ(out, round * 1000 + i);
    }
    int out = 77;
    EXPECT_FALSE(q.Pop(out));
    EXPECT_EQ(out, 77) << "a failed pop leaves its target alone";
    EXPECT_TRUE(q.Empty());
    // Leave the indices part-way round for the next pass.
    ASSERT_TRUE(q.Push(1));
    ASSERT_TRUE(q.Pop(out));
  }
}

}  // namespace

TEST(SpscQueue, RingOfNHoldsExactlyNInOrderAndRefusesTheNext) {
  FillDrainCheck<1>();
  FillDrainCheck<4>();    // the SysEx queues
  FillDrainCheck<32>();   // the MIDI queues
  FillDrainCheck<512>();  // parameter changes to the page
}

TEST(SpscQueue, SizeCountsAcrossTheWrap) {
  SpscQueue<int, 4> q;  // 5 slots
  int out;
  for (int i = 0; i < 3; ++i) q.Push(i);
  q.Pop(out);
  q.Pop(out);  // read = 2, write = 3
  q.Push(3);
  q.Push(4);  // write wraps to 0 (< read)
  EXPECT_EQ(q.Size(), 3);
  q.Push(5);  // write = 1
  EXPECT_EQ(q.Size(), 4);
  EXPECT_FALSE(q.Push(6));
  for (int expected = 2; expected <= 5; ++expected) {
    ASSERT_TRUE(q.Pop(out));
    EXPECT_EQ(out, expected);
  }
}

TEST(SpscQueue, ThirtyThirdMidiMessageIsDropped) {
  SpscQueue<MidiMsg, 32> q;
  for (int i = 0; i < 33; ++i) {
    const bool pushed = q.Push(MidiMsg::NoteOn(0, i, 100, i));
    EXPECT_EQ(pushed, i < 32) << i;
  }
  MidiMsg m;
  for (int i = 0; i < 32; ++i) {
    ASSERT_TRUE(q.Pop(m));
    EXPECT_EQ(m, MidiMsg::NoteOn(0, i, 100, i));
  }
  EXPECT_FALSE(q.Pop(m));
}
