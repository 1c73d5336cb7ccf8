// MidiDrops: the MIDI messages the standalone program's inputs dropped, counted by why on the
// thread that dropped them (the audio thread's included: a relaxed atomic add, no lock, no log),
// and taken by the thread that logs them (MidiDevices::LogDroppedMessages, once a second: one
// line per reason with its count).
// Tests: tests/app/host/MidiDevices_test.cpp (each reason counted and logged once).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace mv7::app {

enum class MidiDrop : int {
  kInputQueueFull,  // an input's own queue (JACK: a port of the program's MIDI client)
  kDeviceRingFull,  // the ring from the inputs' threads to the audio thread (iplug::DeviceMidiRing)
  kTimelineFull,    // the audio thread's time line (MidiTimeline)
  kSysExQueueFull,  // the SysEx queue to the audio thread
  kSysExTooLong,    // longer than a queue or an input takes
  kSysExCut,        // a SysEx in pieces cut short, or pieces without their start
  kCount
};

// Why, as the log says it.
inline const char* MidiDropReason(MidiDrop why) {
  switch (why) {
    case MidiDrop::kInputQueueFull:
      return "an input's queue was full";
    case MidiDrop::kDeviceRingFull:
      return "the device ring was full";
    case MidiDrop::kTimelineFull:
      return "the time line was full";
    case MidiDrop::kSysExQueueFull:
      return "the SysEx queue was full";
    case MidiDrop::kSysExTooLong:
      return "SysEx too long";
    case MidiDrop::kSysExCut:
      return "SysEx cut short";
    case MidiDrop::kCount:
      break;
  }
  return "?";
}

class MidiDrops {
 public:
  // Any thread.
  void Count(MidiDrop why, std::uint64_t n = 1) noexcept {
    if (n > 0) mCounts[static_cast<int>(why)].fetch_add(n, std::memory_order_relaxed);
  }
  // Any thread: those counted since the last call.
  std::uint64_t Take(MidiDrop why) noexcept {
    return mCounts[static_cast<int>(why)].exchange(0, std::memory_order_relaxed);
  }

 private:
  std::array<std::atomic<std::uint64_t>, static_cast<int>(MidiDrop::kCount)> mCounts{};
};

}  // namespace mv7::app
