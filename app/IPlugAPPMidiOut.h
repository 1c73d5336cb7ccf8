// iplug::AppMidiOut: the standalone program's one MIDI output port, shared by the audio thread
// (MIDI thru, a short message per incoming message) and the user-interface thread (SysEx out,
// and closing and reopening the port when the user picks another one). Sends on one port must
// never overlap each other or a reopening, and the audio thread must never wait: a busy flag
// serialises them, the user-interface side waits for it (an audio-thread send is short), and
// the audio side never does: when the flag is taken its message waits in a small ring of its
// own and leaves, in order, with its next send or at the start of its next block.
//
// A short message leaves with as many bytes as its status byte defines (a program change is two
// bytes, a clock tick one), never a padded three.
// Tests: tests/app/host/MidiThru_test.cpp.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/MidiPorts.h"
#include "plugin/framework/MidiMsg.h"

namespace iplug {

// Bytes of the message a status byte starts: 1-3, or 0 for a data byte, SysEx start and end and
// the undefined statuses (ShortMidiLength).
int ShortMessageLength(std::uint8_t status) noexcept;

class AppMidiOut {
 public:
  static constexpr int kPendingSize = 64;

  // User-interface thread. The output object the sends go to (null: none); waits for a send
  // in flight, so the previous object may be deleted once this returns.
  void SetPort(mv7::platform::MidiOut* port);
  bool HasPort() const noexcept { return mPort.load(std::memory_order_acquire) != nullptr; }

  // User-interface thread: runs `work(port)` (port may be null) while no send can run.
  template <class Work>
  auto WithPort(Work&& work) {
    Hold hold(*this);
    return work(mPort.load(std::memory_order_relaxed));
  }

  // Audio thread; never blocks, never allocates. False when there is no output object, the
  // status byte starts no short message, the library refuses it, or the waiting ring is full.
  // While the object has no open port nothing leaves and the answer is true.
  bool SendShortFromAudio(const MidiMsg& msg) noexcept;
  // Audio thread: sends what waits, when the port is free.
  void FlushFromAudio() noexcept;
  int PendingFromAudio() const noexcept { return mPendingCount; }

  // User-interface thread: one whole message. False without an object, an open port or bytes.
  bool SendFromUi(const std::uint8_t* bytes, std::size_t size);

 private:
  struct Hold {
    explicit Hold(AppMidiOut& owner);
    ~Hold();
    AppMidiOut& out;
  };
  bool TryAcquire() noexcept { return !mBusy.exchange(true, std::memory_order_acquire); }
  void Release() noexcept { mBusy.store(false, std::memory_order_release); }
  // With the flag held.
  bool SendNow(mv7::platform::MidiOut& port, const MidiMsg& msg) noexcept;
  void FlushHeld(mv7::platform::MidiOut* port) noexcept;

  std::atomic<bool> mBusy{false};
  std::atomic<mv7::platform::MidiOut*> mPort{nullptr};
  // Audio thread only.
  MidiMsg mPending[kPendingSize] = {};
  int mPendingHead = 0;
  int mPendingCount = 0;
};

}  // namespace iplug
