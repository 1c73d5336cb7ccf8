// The note events of the current and coming blocks, sorted by sample offset (events with the same
// offset keep their arrival order). HandleMidiMsg inserts; the render loop takes the due ones
// from the front; the end of a block drops what was taken and moves the rest one block earlier,
// so an event meant for a later block keeps its place in time.
//
// The array is taken once at construction and never grows: the audio thread does not allocate.
// Its capacity is far above what a host or device delivers per block; when it is full of pending
// events a further one is dropped.
// Audio thread only. Tests: tests/plugin/NoteQueue_test.cpp.
#pragma once

#include <memory>

#include "plugin/framework/MidiMsg.h"

namespace mv7::plugin {

class NoteQueue {
 public:
  static constexpr int kDefaultCapacity = 4096;

  explicit NoteQueue(int capacity = kDefaultCapacity);

  // False when the queue is full of pending events (the event is lost).
  bool Insert(const MidiMsg& msg) noexcept;
  // The first pending event when its offset is at most `sample`: copied out and marked taken.
  bool PopDue(int sample, MidiMsg& out) noexcept {
    if (mConsumed >= mCount || mEntries[mConsumed].offset > sample) return false;
    out = mEntries[mConsumed++];
    return true;
  }
  // Drops the taken events and subtracts `frames` from the offsets of the others.
  void EndBlock(int frames) noexcept;
  void Clear() noexcept { mConsumed = mCount = 0; }
  // Drops the pending events whose time has passed (held over from earlier blocks: offset below
  // 0), so an all-notes-off also ends the notes still waiting to start.
  void DropOverdue() noexcept {
    while (mConsumed < mCount && mEntries[mConsumed].offset < 0) ++mConsumed;
  }

  int Pending() const noexcept { return mCount - mConsumed; }
  int Capacity() const noexcept { return mCapacity; }
  // Pending event i (0 = next), for tests and diagnostics.
  const MidiMsg& PendingAt(int i) const noexcept { return mEntries[mConsumed + i]; }

 private:
  std::unique_ptr<MidiMsg[]> mEntries;
  int mCapacity = 0;
  int mConsumed = 0;  // entries before this index were taken
  int mCount = 0;     // entries in use, taken ones included
};

}  // namespace mv7::plugin
