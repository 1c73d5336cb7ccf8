// DeviceMidiRing: the ring that brings short MIDI messages from the program's MIDI input
// threads (one at a time) to the audio thread. It holds a burst: 1,024 messages between two
// blocks, a dense sequencer chord with its controllers many times over. When it still fills, no
// note is left hanging: the last slots take only releases (note-offs and sustain-pedal
// releases), and a release that finds even those full is remembered by channel and key and
// handed over after what the ring holds; every other message that does not fit is dropped and
// counted. Each message keeps the time it arrived (a steady clock's nanoseconds; 0 for a release
// handed over late), by which the host places it in a block (app/MidiTimeline.h). Never
// allocates, locks or waits.
// Tests: tests/app/host/MidiDevices_test.cpp (bursts and floods through the input callback).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "plugin/framework/MidiMsg.h"
#include "plugin/framework/SpscQueue.h"

namespace iplug {

class DeviceMidiRing {
 public:
  static constexpr int kCapacity = 1024;
  // Slots only releases may take.
  static constexpr int kReleaseReserve = 128;

  // MIDI input thread. False when the message was dropped (a release never is).
  bool Push(const MidiMsg& msg, std::int64_t arrivalNs = 0) noexcept;

  // Audio thread: every queued message in order, then the releases that did not fit;
  // handle(msg, arrivalNs).
  template <class Handler>
  void Drain(Handler&& handle) {
    Stamped stamped;
    while (mRing.Pop(stamped)) handle(stamped.msg, stamped.arrivalNs);
    // Cleared before the keys are taken: a release remembered meanwhile sets it again.
    if (!mOverflowed.exchange(false, std::memory_order_acq_rel)) return;
    for (int word = 0; word < kKeyWords; ++word) {
      for (std::uint64_t bits = mLostNoteOffs[word].exchange(0, std::memory_order_acq_rel); bits != 0;
           bits &= bits - 1) {
        const int key = word * 64 + __builtin_ctzll(bits);
        handle(MidiMsg::NoteOff(key / 128, key % 128), std::int64_t{0});
      }
    }
    for (std::uint32_t channels = mLostPedalReleases.exchange(0, std::memory_order_acq_rel); channels != 0;
         channels &= channels - 1) {
      handle(MidiMsg::ControlChange(__builtin_ctz(channels), kSustainPedal, 0), std::int64_t{0});
    }
  }

  // Any thread: the messages dropped since the last call.
  std::uint64_t TakeDropped() noexcept { return mDropped.exchange(0, std::memory_order_relaxed); }

 private:
  static constexpr int kSustainPedal = 64;
  static constexpr int kKeyWords = 16 * 128 / 64;  // one bit per channel and key

  struct Stamped {
    MidiMsg msg;
    std::int64_t arrivalNs = 0;
  };
  SpscQueue<Stamped, kCapacity> mRing;
  std::array<std::atomic<std::uint64_t>, kKeyWords> mLostNoteOffs{};
  std::atomic<std::uint32_t> mLostPedalReleases{0};
  // Set while releases wait outside the ring; until the audio thread has taken them, nothing
  // else enters the ring, so a later note-on is never ended by an earlier note-off.
  std::atomic<bool> mOverflowed{false};
  std::atomic<std::uint64_t> mDropped{0};
};

}  // namespace iplug
