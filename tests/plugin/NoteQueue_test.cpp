// The note queue: order by offset with arrival order kept, events for later blocks moved one
// block earlier at the end of each block, and what happens when it is full.
#include <gtest/gtest.h>

#include <vector>

#include "plugin/NoteQueue.h"

using mv7::plugin::NoteQueue;

namespace {

std::vector<int> PendingNotes(const NoteQueue& q) {
  std::vector<int> notes;
  for (int i = 0; i < q.Pending(); ++i) notes.push_back(q.PendingAt(i).data1);
  return notes;
}

}  // namespace

TEST(NoteQueue, SortedByOffsetKeepingArrivalOrder) {
  NoteQueue q(16);
  q.Insert(MidiMsg::NoteOn(0, 1, 100, 5));
  q.Insert(MidiMsg::NoteOn(0, 2, 100, 3));
  q.Insert(MidiMsg::NoteOn(0, 3, 100, 5));
  q.Insert(MidiMsg::NoteOff(0, 4, 0, 0));
  q.Insert(MidiMsg::NoteOn(0, 5, 100, 3));
  EXPECT_EQ(PendingNotes(q), (std::vector<int>{4, 2, 5, 1, 3}));

  MidiMsg m;
  EXPECT_TRUE(q.PopDue(3, m));
  EXPECT_EQ(m.data1, 4);
  EXPECT_TRUE(q.PopDue(3, m));
  EXPECT_TRUE(q.PopDue(3, m));
  EXPECT_EQ(m.data1, 5);
  EXPECT_FALSE(q.PopDue(4, m)) << "offset 5 is not due at 4";
}

TEST(NoteQueue, LaterBlocksKeepTheirPlaceInTime) {
  NoteQueue q(16);
  q.Insert(MidiMsg::NoteOn(0, 60, 100, 2));
  q.Insert(MidiMsg::NoteOn(0, 61, 100, 64 + 10));
  MidiMsg m;
  for (int i = 0; i < 64; ++i)
    while (q.PopDue(i, m)) EXPECT_EQ(m.data1, 60);
  q.EndBlock(64);
  ASSERT_EQ(q.Pending(), 1);
  EXPECT_EQ(q.PendingAt(0).offset, 10);
  EXPECT_FALSE(q.PopDue(9, m));
  EXPECT_TRUE(q.PopDue(10, m));
  EXPECT_EQ(m.data1, 61);
}

TEST(NoteQueue, FullQueueCompactsTakenEntriesOrDrops) {
  NoteQueue q(4);
  for (int n = 0; n < 4; ++n) ASSERT_TRUE(q.Insert(MidiMsg::NoteOn(0, n, 100, n)));
  EXPECT_FALSE(q.Insert(MidiMsg::NoteOn(0, 9, 100, 9))) << "four pending events fill it";
  MidiMsg m;
  ASSERT_TRUE(q.PopDue(0, m));
  // One taken entry: the pending ones move to the front and the new event fits.
  EXPECT_TRUE(q.Insert(MidiMsg::NoteOn(0, 9, 100, 1)));
  EXPECT_EQ(PendingNotes(q), (std::vector<int>{1, 9, 2, 3}));
  q.Clear();
  EXPECT_EQ(q.Pending(), 0);
  EXPECT_EQ(NoteQueue().Capacity(), NoteQueue::kDefaultCapacity);
}
