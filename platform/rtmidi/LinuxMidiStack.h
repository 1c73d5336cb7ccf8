// The real MidiStack on Linux: uname for the kernel, /dev/snd/seq for the ALSA sequencer, the
// files the dynamic loader took RtMidi and JACK from, and a JACK client opened with
// JackNoStartServer (closed at once) to see whether the environment's server runs.
// Tests: tests/platform/rtmidi/LinuxMidiStack_test.cpp (against a JACK server of the test's own).
#pragma once

#include "platform/MidiStack.h"

namespace mv7::platform {

class LinuxMidiStack final : public MidiStack {
 public:
  std::string KernelRelease() override;
  std::filesystem::path SequencerDevice() override;
  std::vector<MidiLibraryFile> Libraries() override;
  JackAnswer AskJackServer(std::string& server) override;
};

}  // namespace mv7::platform
