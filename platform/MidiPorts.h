// The MIDI seam: the system's MIDI ports, reached through input and output objects that each
// hold at most one open port (the shape of the MIDI library underneath). An input either calls
// back on a thread of its own for every message or keeps what arrives for polling; an output
// sends whole messages. Failures never throw: they come back as false with the library's text.
//
// Real implementation: platform/rtmidi (RtMidi over the ALSA sequencer, or this program's own
// objects over JACK from platform/jack; the API chosen explicitly); fake for tests:
// fakes/FakeMidiPorts, whose ports are scripted and whose messages a test delivers.
// Tests: tests/platform, tests/app.
//
// Threads: port listing, opening and closing on the owner's thread (the user-interface thread);
// Send on any one thread at a time (the owner serialises); the input callback on the input's
// own thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mv7::platform {

// What every input and output object can tell about the system's ports.
class MidiPortList {
 public:
  virtual ~MidiPortList() = default;
  // The ports of this object's direction that it could open now.
  virtual unsigned PortCount() = 0;
  // False (with the reason) when the name cannot be read.
  virtual bool PortName(unsigned index, std::string& name, std::string& error) = 0;
  // Opens port `index`; `portName` is this program's name for its end of the connection.
  // False (with the reason) when the port does not exist or is held elsewhere.
  virtual bool OpenPort(unsigned index, const std::string& portName, std::string& error) = 0;
  // Opens the port called `name` (its full listed name) by that name, not by a position read
  // earlier, which ports that come and go meanwhile can give to another; `opened` gets the name
  // of the port actually opened. False (with the reason) when no such port is there. This
  // default, for a library that opens by position only, opens the position the name has now and
  // keeps the port only when that position still has the name once it is open.
  virtual bool OpenPortNamed(const std::string& name, const std::string& portName, std::string& opened,
                             std::string& error) {
    const unsigned count = PortCount();
    for (unsigned i = 0; i < count; ++i) {
      std::string listed;
      if (!PortName(i, listed, error) || listed != name) continue;
      if (!OpenPort(i, portName, error)) return false;
      std::string now, ignored;
      if (PortName(i, now, ignored) && now == name) {
        opened = name;
        return true;
      }
      ClosePort(ignored);
      error = "the ports changed while \"" + name + "\" was opened";
      return false;
    }
    error = "no port \"" + name + "\"";
    return false;
  }
  // Nothing when no port is open.
  virtual bool ClosePort(std::string& error) = 0;
  virtual bool IsPortOpen() const = 0;
  // Whether the open port went with the MIDI system it was made on (a JACK server that stopped,
  // whatever a server started since lists under the same names); false for a closed port.
  virtual bool PortLost() const { return false; }
};

class MidiIn : public MidiPortList {
 public:
  // One whole message (a SysEx message arrives whole). Runs on the input's own thread.
  using Callback = void (*)(double deltaSeconds, const std::uint8_t* bytes, std::size_t size, void* user);

  // From now on every message goes to `callback` instead of the polling queue.
  virtual void SetCallback(Callback callback, void* user) = 0;
  // Once this returns, the callback is not started again.
  virtual void CancelCallback() = 0;
  // Which kinds of message are dropped on arrival: SysEx, timing (clock, MTC), active sensing.
  virtual void IgnoreTypes(bool sysEx, bool timing, bool activeSensing) = 0;
  // Asked before OpenPort: where this process's audio stream takes MIDI itself (JACK,
  // platform/AudioDevices.h AudioMidiCallback), the port opened feeds the stream's MIDI input
  // while the stream runs, so its messages reach the audio thread at their frames and never come
  // to this object's callback or queue; while no such stream runs they come here as before. False
  // where this is not done (every message comes here).
  virtual bool FeedAudioStream() { return false; }
  // Polling (no callback set): the oldest waiting message; false when none waits, or when the
  // library failed, which `error` then says (left as it was otherwise).
  virtual bool GetMessage(std::vector<std::uint8_t>& message, std::string& error) = 0;

  // Why an input dropped a message before its callback or queue had it.
  enum class Drop { kQueueFull, kSysExTooLong, kSysExCut };
  // The owner's thread: the messages dropped for `why` since the last call, its closed ports' included;
  // 0 where the library tells none.
  virtual std::uint64_t TakeDropped(Drop why) {
    (void)why;
    return 0;
  }
};

class MidiOut : public MidiPortList {
 public:
  // Sends one message of `size` bytes through the open port. False when no port is open or the
  // library refuses it. Safe on the audio thread for short messages: no allocation, no error
  // text (a library that throws is the only exception to that).
  virtual bool Send(const std::uint8_t* bytes, std::size_t size) noexcept = 0;
};

// One connection between two ports by their full names: the port that sends, the one that receives.
struct MidiConnection {
  std::string from, to;
  bool operator==(const MidiConnection&) const = default;
};

// The MIDI system: makes input and output objects.
class MidiPorts {
 public:
  virtual ~MidiPorts() = default;
  // Where a server keeps the connections (JACK): every connection of the ports of this
  // program's client `clientName`, as they are now; nothing when the server cannot be asked.
  // Nothing elsewhere.
  virtual std::optional<std::vector<MidiConnection>> ConnectionsOf(const std::string& clientName) {
    (void)clientName;
    return std::nullopt;
  }
  // Where a server keeps them: makes those of `connections` whose two ports are there now and
  // returns those that are there afterwards (made now or before). Elsewhere nothing.
  virtual std::vector<MidiConnection> Connect(const std::vector<MidiConnection>& connections) {
    (void)connections;
    return {};
  }
  // The API in use, as a user knows it ("ALSA", "JACK").
  virtual std::string ApiName() const = 0;
  // `clientName` names this program's client in the MIDI system; an input keeps at most
  // `queueLimit` messages for polling. Null (with the reason) when the object cannot be made.
  virtual std::unique_ptr<MidiIn> CreateInput(const std::string& clientName, unsigned queueLimit,
                                              std::string& error) = 0;
  virtual std::unique_ptr<MidiOut> CreateOutput(const std::string& clientName, std::string& error) = 0;
};

}  // namespace mv7::platform
