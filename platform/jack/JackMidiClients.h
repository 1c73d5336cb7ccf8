// This process's JACK MIDI clients, shared by every MIDI port of the process that asks for the
// same client name, and kept (activated once) while their server runs. A MIDI port opens and
// closes by registering and unregistering a port on such a client, never by opening or closing a
// client: the JACK library handles clients opened and closed in quick succession worst (a thread
// of a closed client touched freed memory in a thousand port switches), and a MIDI library's own
// client freed its ring buffer while its process callback could still read it.
//
// Each client has a few port slots. Its process callback reads a slot's port through an atomic
// pointer and moves whole messages between the port's JACK buffer and the slot's ring
// (MidiByteRing), joining a SysEx that comes in pieces (support/SysExJoiner.h) and counting what
// it drops (a full ring or queue, a SysEx too long or cut): it never allocates, locks, logs or waits. A port
// goes in this order: its connections are removed and some server cycles pass (platform/jack/JackGraph.h says
// why), the slot's pointer is cleared, the owner waits until no callback that could have read it runs, and
// only then is the port unregistered; so a port's ring and the port itself are never touched
// after they went. A callback that has not left after the wait (a stalled server) may still hold
// the port: the port then stays registered and its slot (ring and name) is set aside, neither
// reused nor its client closed, until a later cycle of the client has begun, when the next open
// unregisters it. The callback reads the client's handle through a copy of its own, which no one
// writes while a callback of an earlier handle may run. Two ports of one name get one client each ("name",
// "name-01"), as separate clients always did. A client is let go once its life ended
// (platform/jack/JackLife.h), replaced for another server once none of its ports is held, and closed at exit.
//
// Threads: Open and the destructor on the owner's thread (any but a JACK thread); Send on any one
// thread at a time; Receive and WaitForInput on one reader thread at a time.
// Tests: tests/platform/rtmidi (RtMidiPorts_test.cpp, LinkPortChurn_test.cpp); tests/platform/jack/stall
// (JackMidiSetAside_test.cpp: a callback held past the close).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/MidiPorts.h"

namespace mv7::platform {

struct JackMidiClient;
struct JackMidiSlot;

// What an input drops on arrival.
enum JackMidiIgnore : std::uint8_t {
  kIgnoreSysEx = 1,
  kIgnoreTiming = 2,  // clock, MIDI time code
  kIgnoreActiveSensing = 4,
};

// For tests: `inProcess` (null: nothing) runs in every process call of the process's MIDI
// clients while it holds an open port; `closeWait` bounds a close's wait for the callback.
struct JackMidiTestHooks {
  std::atomic<void (*)()> inProcess{nullptr};
  std::chrono::milliseconds closeWait{2000};
};
JackMidiTestHooks& JackMidiClientsTestHooks();

// One open port of a shared client, connected to one peer port.
class JackMidiPort {
 public:
  // Registers `portName` on a client called `clientName` and connects it to the port `peer`
  // (full name); an input keeps at most `queueLimit` messages. Null (with the reason) on failure.
  static std::unique_ptr<JackMidiPort> Open(const std::string& clientName, const std::string& portName,
                                            bool output, const std::string& peer, unsigned queueLimit,
                                            std::string& error);
  // Unlinks the port, waits until no process callback can use it, and unregisters it.
  ~JackMidiPort();
  JackMidiPort(const JackMidiPort&) = delete;
  JackMidiPort& operator=(const JackMidiPort&) = delete;

  // "client:port".
  const std::string& FullName() const { return mFullName; }
  // Whether the port went with its client's server (the client then is let go, or replaced).
  bool Lost() const;

  // Output: queues one whole message for the next period; false when it does not fit.
  bool Send(const std::uint8_t* bytes, std::size_t size) noexcept;

  // Input: which kinds of message are dropped on arrival (JackMidiIgnore bits).
  void SetIgnore(std::uint8_t flags);
  // Input, any thread: the messages lost since the last call for `why` (a full queue or ring, a
  // SysEx longer than 16 KiB or cut short; a kind ignored is no loss).
  std::uint64_t TakeDropped(MidiIn::Drop why);
  // Input: the oldest waiting message and the seconds since the one before it; false when none.
  bool Receive(std::vector<std::uint8_t>& message, double& deltaSeconds);
  // Input: while set, every message that arrives wakes WaitForInput.
  void SetWakeOnInput(bool wake);
  // Input: returns when a message may have arrived, WakeReader was called, or `timeout` passed.
  void WaitForInput(std::chrono::milliseconds timeout);
  void WakeReader();

 private:
  JackMidiPort(JackMidiClient* client, unsigned generation, JackMidiSlot* slot, std::string fullName)
      : mClient(client), mGeneration(generation), mSlot(slot), mFullName(std::move(fullName)) {}

  JackMidiClient* mClient;
  unsigned mGeneration;  // the client's JACK handle this port was made on
  JackMidiSlot* mSlot;
  std::string mFullName;
};

}  // namespace mv7::platform
