/*
 * Messages with a known buffer frame wait in a second array until BeginBuffer places them at
 * buffer start plus frame plus latency; arrivals are placed by clock time against the previous
 * buffer's callback. Insert keeps entries sorted by time, equal times in insertion order, which
 * TakeBlock relies on.
 */
#include "app/MidiTimeline.h"

#include <cmath>

namespace mv7::app {

void MidiTimeline::Reset(double sampleRate) {
  // A rate of zero or below falls back to 48000, so AddArrived never divides by zero.
  mRate = sampleRate > 0 ? sampleRate : 48000;
  mCount = 0;
  mIncomingCount = 0;
  mBufferStart = mNextBuffer = mBlockStart = 0;
  mFrames = 0;
  mLatency = 0;
  mNowNs = mBeforeNs = 0;
  mLastArrived = 0;
}

bool MidiTimeline::Insert(const MidiMsg& msg, std::int64_t at) {
  if (mCount >= kCapacity) {
    mDropped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  int i = mCount;
  // Only strictly later entries move, so messages of equal time keep the order they came in.
  while (i > 0 && mEntries[i - 1].at > at) {
    mEntries[i] = mEntries[i - 1];
    --i;
  }
  mEntries[i] = Entry{msg, at};
  ++mCount;
  return true;
}

bool MidiTimeline::AddAtFrame(const MidiMsg& msg, unsigned frame) {
  if (mIncomingCount >= kCapacity) {
    mDropped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  mIncoming[mIncomingCount++] = Entry{msg, static_cast<std::int64_t>(frame)};
  return true;
}

void MidiTimeline::BeginBuffer(unsigned frames, std::int64_t nowNs) {
  mBufferStart = mNextBuffer;
  mNextBuffer += frames;
  mFrames = frames;
  // In place only when the buffer starts where the next block does and holds whole blocks.
  mLatency = (mBufferStart == mBlockStart && frames % kBlockFrames == 0) ? 0 : kBlockFrames;
  mBeforeNs = mNowNs;
  mNowNs = nowNs;
  for (int i = 0; i < mIncomingCount; ++i) {
    // A frame past the buffer goes to its last frame: frame 300 of a 256-frame buffer becomes 255.
    const std::int64_t frame = mIncoming[i].at < frames ? mIncoming[i].at : frames - 1;
    Insert(mIncoming[i].msg, mBufferStart + frame + mLatency);
  }
  mIncomingCount = 0;
}

bool MidiTimeline::AddArrived(const MidiMsg& msg, std::int64_t arrivalNs) {
  std::int64_t frame = 0;
  if (arrivalNs > 0 && mBeforeNs > 0 && mFrames > 0) {
    // Only a buffer that came at its time (within half a buffer of it) measures the one before.
    const double period = static_cast<double>(mNowNs - mBeforeNs);
    const double expected = mFrames * 1e9 / mRate;
    // At 48000 Hz a 256-frame buffer expects about 5.33 ms, so periods between about 2.67 and 8 ms
    // count as on time.
    if (period > expected * 0.5 && period < expected * 1.5) {
      frame = std::llround(static_cast<double>(arrivalNs - mBeforeNs) * mRate / 1e9);
      frame = frame < 0 ? 0 : (frame >= mFrames ? mFrames - 1 : frame);
    }
  }
  std::int64_t at = mBufferStart + frame + mLatency;
  // An arrival never lands before the previous one, even when its measured frame is earlier.
  if (at < mLastArrived) at = mLastArrived;
  mLastArrived = at;
  return Insert(msg, at);
}

}  // namespace mv7::app
