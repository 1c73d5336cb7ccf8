#include "plugin/NoteQueue.h"

#include <algorithm>
#include <new>

namespace mv7::plugin {

NoteQueue::NoteQueue(int capacity) {
  if (capacity > 0) {
    mEntries.reset(new (std::nothrow) MidiMsg[static_cast<std::size_t>(capacity)]);
    mCapacity = mEntries ? capacity : 0;
  }
}

bool NoteQueue::Insert(const MidiMsg& msg) noexcept {
  if (mCount >= mCapacity) {
    if (mConsumed == 0) return false;
    EndBlock(0);  // make room: move the pending events to the front
  }
  // Hosts deliver events nearly in order, so the place is found by a short backward search.
  int at = mCount;
  while (at > mConsumed && mEntries[at - 1].offset > msg.offset) --at;
  std::move_backward(&mEntries[at], &mEntries[mCount], &mEntries[mCount + 1]);
  mEntries[at] = msg;
  ++mCount;
  return true;
}

void NoteQueue::EndBlock(int frames) noexcept {
  const int pending = mCount - mConsumed;
  if (mConsumed > 0) std::move(&mEntries[mConsumed], &mEntries[mCount], &mEntries[0]);
  mConsumed = 0;
  mCount = pending;
  if (frames != 0)
    for (int i = 0; i < mCount; ++i) mEntries[i].offset -= frames;
}

}  // namespace mv7::plugin
