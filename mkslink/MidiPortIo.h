// The link's own pair of MIDI ports: one input (polled, no callback) and one output, opened by
// name over the MidiPorts seam, apart from the program's MIDI devices and a host's MIDI. A
// direction's object (a client in the MIDI system, which JACK wakes every period) lives only while
// its port is open; the lists are read through objects made for the listing. Every
// failure of the MIDI system is caught and logged ("MidiPortIo..."); open failures each time,
// poll and send failures once per opening. The lists leave out the ports of this process's own
// MIDI clients (the link's and the program's devices, platform/OwnMidiClients), so the page never
// offers a loop back into the program.
//
// A port is opened by its listed name through the seam (never by a position read before, which
// ports that come and go meanwhile can hand to another), and the name recorded and shown is the
// port the seam opened. A port is found again after the system renumbered it by its base name (PortBaseName),
// never one of any Morva-7 link client (another instance's, IsLinkClientPort): only its exact name, which the
// user chose, opens such a port. The names of the open ports are also kept process-wide (LinkInPortInUse,
// LinkOutPortInUse) for the standalone preferences dialog's busy-port warning.
//
// While the input is open the link is a member of that port's SharedPortLock (InShare): the other
// Morva-7 links listening to the same unit, in this process or another, are seen through it.
//
// Threads: the user-interface thread only, but for ListApart. Tests: tests/mkslink
// (MidiPortIo_test.cpp, with FakeMidiPorts), tests/plugin/link (the plug-in's port selection),
// tests/plugin/link/jack and tests/app/jack (over JACK).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/MidiPorts.h"
#include "platform/SharedPortLock.h"

namespace mv7::mkslink {

// Its own client names, one for each program: under JACK a second client called "Morva-7" would
// push the program's audio client off its name.
inline constexpr const char* kLinkClientName = "Morva-7 link";
inline constexpr const char* kEffectLinkClientName = "Morva-7-FX link";
inline constexpr unsigned kLinkQueueLimit = 100;

// The name without a trailing port number: " <digits>" (a renumbered interface) or
// " <digits>:<digits>" (an ALSA sequencer address), when something comes before it.
std::string PortBaseName(std::string_view name);

// Whether a listed port belongs to one of this process's own MIDI clients.
bool IsOwnPort(std::string_view name);
// Whether a port belongs to a Morva-7 link client of any process ("Morva-7 link:...",
// "Morva-7 link-01:...", the effect's likewise): never the unit, so never matched by base name.
bool IsLinkClientPort(std::string_view name);

// The names of the ports the link holds open, process-wide ("" when none).
std::string LinkInPortInUse();
std::string LinkOutPortInUse();

class MidiPortIo {
 public:
  // `ports` may be null (no MIDI system): nothing lists or opens then. Makes no object.
  // `clientName` names the link's client in the MIDI system.
  explicit MidiPortIo(platform::MidiPorts* ports, std::string clientName = kLinkClientName);
  ~MidiPortIo();
  MidiPortIo(const MidiPortIo&) = delete;
  MidiPortIo& operator=(const MidiPortIo&) = delete;

  bool OpenIn(const std::string& name);
  bool OpenOut(const std::string& name);
  void CloseIn();
  void CloseOut();
  bool IsInOpen() const;
  bool IsOutOpen() const;
  const std::string& InName() const { return mInName; }
  const std::string& OutName() const { return mOutName; }

  std::vector<std::string> ListInputs();
  std::vector<std::string> ListOutputs();
  // Any thread (a worker the user-interface thread must not wait for): the list of one
  // direction through an object made for it alone, touching nothing else of this object; empty
  // when the MIDI system gives none (the user-interface thread's listings log why).
  std::vector<std::string> ListApart(bool input) const;
  // The index of the input (or output) port called `name`, else of the one port with its base
  // name; -1 when none or more than one.
  int FindPort(bool input, const std::string& name);

  // One waiting message into `buffer` (cleared first); false when none, and then what the input
  // dropped since (its queue full, a SysEx too long or cut) is logged, one line a reason.
  bool PollIn(std::vector<std::uint8_t>& buffer);
  bool Send(const std::uint8_t* bytes, int length);

  // Whether each open port is gone: no longer listed (an interface unplugged), or lost with its
  // MIDI system (a JACK server that stopped, even when it answers again); false for a closed one.
  bool InPortGone();
  bool OutPortGone();
  // Whether the open port went with its MIDI system (a JACK server that stopped), the cause the
  // user is told; false for a closed port or one merely no longer listed.
  bool PortLostWithServer(bool input) const;

  // The open input's share with other links on the same port (not joined while it is closed).
  platform::SharedPortLock& InShare() noexcept { return mInShare; }

 private:
  void LogInputDrops();
  bool Open(bool input, const std::string& name);
  void Close(bool input);
  // FindPort's index and the listed name it found ("" with -1).
  std::pair<int, std::string> Resolve(bool input, const std::string& name);
  platform::MidiPortList* Object(bool input) const;
  // A new object of that direction (a client in the MIDI system); null (logged once per failing
  // streak) when it cannot be made.
  std::unique_ptr<platform::MidiPortList> Make(bool input);
  std::vector<std::string> List(bool input);

  platform::MidiPorts* mPorts;
  std::string mClientName;
  std::unique_ptr<platform::MidiIn> mIn;
  std::unique_ptr<platform::MidiOut> mOut;
  std::string mInName, mOutName;
  platform::SharedPortLock mInShare;
  bool mInMakeLogged = false;
  bool mOutMakeLogged = false;
  bool mInErrorLogged = false;
  bool mOutErrorLogged = false;
};

}  // namespace mv7::mkslink
