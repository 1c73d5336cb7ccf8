// MidiTimeline: places the MIDI a stream's buffers bring on the stream's own time line, so that
// every 64-frame block the host renders gets the messages that fall in it at their offsets, and a
// note sounds at a constant latency after it was played, whatever the period and the load.
//
// Frames count from the stream's start. A buffer of `frames` frames starting at frame B brings
// its messages at buffer frames f (0 .. frames - 1): they are placed at B + f + L. L is 0 when
// the buffer starts and ends on block boundaries (the buffer is rendered in place, block after
// block: a message sounds at its very frame), and one block (64 frames) otherwise: a block
// rendered ahead reaches past its buffer, and the delay keeps every message out of a block that
// was rendered before it was known (AppHostBlocks.h).
//
// Two sources: the stream's own MIDI (JACK: each message's frame in the buffer, AddAtFrame before
// the buffer begins), and the device ring (a MIDI library's threads: each message's arrival
// time, AddArrived after the buffer began). An arrival is placed where it falls in the time since
// the buffer before began, one buffer later: a constant latency of one buffer for a stream whose
// buffers come at their time; a buffer that came early or late (a stall, a host that calls at its
// own pace) places them at its start.
//
// Audio thread only; never allocates, locks or waits (capacity fixed; a message beyond it is
// dropped and counted). Tests: tests/app/host/MidiTimeline_test.cpp.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "plugin/framework/MidiMsg.h"

namespace mv7::app {

class MidiTimeline {
 public:
  static constexpr int kCapacity = 4096;
  static constexpr int kBlockFrames = 64;

  // A new stream at `sampleRate`: nothing kept, frame 0.
  void Reset(double sampleRate);

  // A message at frame `frame` of the buffer that begins next. False when dropped.
  bool AddAtFrame(const MidiMsg& msg, unsigned frame);
  // A buffer of `frames` frames begins, its callback called at `nowNs` (a steady clock's ns):
  // what AddAtFrame brought is placed.
  void BeginBuffer(unsigned frames, std::int64_t nowNs);
  // After BeginBuffer: a message that arrived at `arrivalNs` (same clock; 0: unknown), never
  // before one that arrived earlier (an unknown time goes with the one before). False when
  // dropped.
  bool AddArrived(const MidiMsg& msg, std::int64_t arrivalNs);

  // The next block of kBlockFrames: every message placed before its end, in order, with its
  // offset in the block (0 for one whose time passed).
  template <class Handler>
  void TakeBlock(Handler&& handle) {
    const std::int64_t end = mBlockStart + kBlockFrames;
    int taken = 0;
    while (taken < mCount && mEntries[taken].at < end) {
      MidiMsg msg = mEntries[taken].msg;
      const std::int64_t offset = mEntries[taken].at - mBlockStart;
      msg.offset = offset > 0 ? static_cast<std::int32_t>(offset) : 0;
      handle(msg);
      ++taken;
    }
    if (taken > 0) {
      for (int i = taken; i < mCount; ++i) mEntries[i - taken] = mEntries[i];
      mCount -= taken;
    }
    mBlockStart = end;
  }

  // Frames a message of the current buffer is played after its frame (0 or kBlockFrames).
  int LatencyFrames() const { return mLatency; }
  int Pending() const { return mCount; }
  // Messages dropped since the last call (any thread).
  std::uint64_t TakeDropped() { return mDropped.exchange(0, std::memory_order_relaxed); }

 private:
  struct Entry {
    MidiMsg msg;
    std::int64_t at = 0;  // on the time line; for one not placed yet, its buffer frame
  };
  // In order of time, a message of the same time after those there before.
  bool Insert(const MidiMsg& msg, std::int64_t at);

  std::array<Entry, kCapacity> mEntries{};
  int mCount = 0;
  std::array<Entry, kCapacity> mIncoming{};  // AddAtFrame's, until BeginBuffer
  int mIncomingCount = 0;
  double mRate = 48000;
  std::int64_t mBufferStart = 0;  // the current buffer's first frame
  std::int64_t mNextBuffer = 0;   // the next buffer's
  unsigned mFrames = 0;           // the current buffer's length
  std::int64_t mBlockStart = 0;   // the next block's first frame
  int mLatency = 0;
  std::int64_t mNowNs = 0;                 // the current buffer's callback
  std::int64_t mBeforeNs = 0;              // the one before (0: none)
  std::int64_t mLastArrived = 0;           // where the last arrival went: arrivals keep their order
  std::atomic<std::uint64_t> mDropped{0};  // counted here, taken by the thread that logs
};

}  // namespace mv7::app
