// The MIDI stack seam: what the start-up report of the system's MIDI stack asks the system
// (mkslink/MidiStackProbe). Each query answers at once and never changes anything: no server is
// started, no port opened.
//
// Real implementation: platform/rtmidi/LinuxMidiStack (uname, the loaded RtMidi and JACK
// libraries, a JACK client that never starts a server); fake for tests: fakes/FakeMidiStack.
// Tests: tests/mkslink (the report), tests/platform/rtmidi (the real queries against JACK).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mv7::platform {

// A MIDI library of this process by a name users know ("RtMidi", "JACK") and the file it was
// loaded from (empty when it is not loaded).
struct MidiLibraryFile {
  std::string name;
  std::filesystem::path path;
};

enum class JackAnswer {
  kAnswers,   // a server of that name answered
  kNoServer,  // none answered (and none was started)
};

class MidiStack {
 public:
  virtual ~MidiStack() = default;
  // The kernel's release text ("6.1.0-18-amd64"); empty when unknown.
  virtual std::string KernelRelease() = 0;
  // The ALSA sequencer's device node.
  virtual std::filesystem::path SequencerDevice() = 0;
  virtual std::vector<MidiLibraryFile> Libraries() = 0;
  // Asks the JACK server the environment names (JACK_DEFAULT_SERVER, else "default") whether it
  // runs, never starting one; `server` is set to the name asked.
  virtual JackAnswer AskJackServer(std::string& server) = 0;
};

}  // namespace mv7::platform
