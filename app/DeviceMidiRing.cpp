#include "app/DeviceMidiRing.h"

namespace iplug {

namespace {

enum class Release { kNone, kNoteOff, kPedal };

Release ReleaseKind(const MidiMsg& m) noexcept {
  const int kind = m.Kind();
  if (kind == 0x80 || (kind == 0x90 && m.data2 == 0)) return Release::kNoteOff;
  if (kind == 0xB0 && m.data1 == 64 && m.data2 < 64) return Release::kPedal;
  return Release::kNone;
}

}  // namespace

bool DeviceMidiRing::Push(const MidiMsg& msg, std::int64_t arrivalNs) noexcept {
  const Release release = ReleaseKind(msg);
  if (!mOverflowed.load(std::memory_order_acquire)) {
    // Exact or too small: the audio thread may free slots while this reads.
    const int free = kCapacity - mRing.Size();
    if (free > (release == Release::kNone ? kReleaseReserve : 0) && mRing.Push(Stamped{msg, arrivalNs}))
      return true;
  }
  switch (release) {
    case Release::kNoteOff: {
      const int key = msg.Channel() * 128 + (msg.data1 & 0x7F);
      mLostNoteOffs[key / 64].fetch_or(std::uint64_t{1} << (key % 64), std::memory_order_acq_rel);
      mOverflowed.store(true, std::memory_order_release);
      return true;
    }
    case Release::kPedal:
      mLostPedalReleases.fetch_or(std::uint32_t{1} << msg.Channel(), std::memory_order_acq_rel);
      mOverflowed.store(true, std::memory_order_release);
      return true;
    case Release::kNone:
      break;
  }
  mDropped.fetch_add(1, std::memory_order_relaxed);
  return false;
}

}  // namespace iplug
