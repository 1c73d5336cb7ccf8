/*
 * Carries short MIDI from the audio thread and whole messages from the user-interface thread to
 * one shared output object, with a busy flag so no two sends overlap. The user-interface side
 * yields until the flag is free. The audio side never waits: with the flag taken, its message is
 * parked in a 64-slot ring, which its next send or FlushFromAudio empties in order.
 */
#include "app/IPlugAPPMidiOut.h"

#include <thread>

namespace iplug {

int ShortMessageLength(std::uint8_t status) noexcept { return ShortMidiLength(status); }

AppMidiOut::Hold::Hold(AppMidiOut& owner) : out(owner) {
  while (!out.TryAcquire()) std::this_thread::yield();
}

AppMidiOut::Hold::~Hold() { out.Release(); }

void AppMidiOut::SetPort(mv7::platform::MidiOut* port) {
  // Taking the flag waits out any send in flight, so none still uses the old object afterwards.
  Hold hold(*this);
  mPort.store(port, std::memory_order_release);
}

bool AppMidiOut::SendNow(mv7::platform::MidiOut& port, const MidiMsg& msg) noexcept {
  const std::uint8_t bytes[3] = {msg.status, msg.data1, msg.data2};
  if (!port.IsPortOpen()) return true;  // nothing leaves the program while no port is open
  return port.Send(bytes, static_cast<std::size_t>(ShortMessageLength(msg.status)));
}

// A null port drops what waits but still advances head and count, leaving the ring empty.
void AppMidiOut::FlushHeld(mv7::platform::MidiOut* port) noexcept {
  while (mPendingCount > 0) {
    if (port) SendNow(*port, mPending[mPendingHead]);
    mPendingHead = (mPendingHead + 1) % kPendingSize;
    --mPendingCount;
  }
}

bool AppMidiOut::SendShortFromAudio(const MidiMsg& msg) noexcept {
  mv7::platform::MidiOut* port = mPort.load(std::memory_order_acquire);
  if (!port || ShortMessageLength(msg.status) == 0) return false;
  if (!TryAcquire()) {
    // The user-interface thread holds the port: the message waits its turn.
    if (mPendingCount == kPendingSize) return false;
    // The ring wraps, so with head 62 and count 3 the message goes to slot (62 + 3) % 64 = 1.
    mPending[(mPendingHead + mPendingCount) % kPendingSize] = msg;
    ++mPendingCount;
    return true;
  }
  port = mPort.load(std::memory_order_relaxed);  // may have changed before the flag was ours
  // Messages parked earlier leave before this one, keeping their order.
  FlushHeld(port);
  const bool sent = port && SendNow(*port, msg);
  Release();
  return sent;
}

void AppMidiOut::FlushFromAudio() noexcept {
  if (mPendingCount == 0 || !TryAcquire()) return;
  FlushHeld(mPort.load(std::memory_order_relaxed));
  Release();
}

bool AppMidiOut::SendFromUi(const std::uint8_t* bytes, std::size_t size) {
  if (!bytes || size == 0) return false;
  Hold hold(*this);
  mv7::platform::MidiOut* port = mPort.load(std::memory_order_relaxed);
  return port && port->IsPortOpen() && port->Send(bytes, size);
}

}  // namespace iplug
