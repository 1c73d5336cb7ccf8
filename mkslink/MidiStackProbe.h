// The start-up report of the system's MIDI stack: a few "MidiStack: ..." log lines that make link
// and device problems diagnosable from the log alone. The plug-in object runs it once per
// process (plugin/StartupSteps.cpp); nothing reads its findings.
//
// On Linux it reports the kernel release, whether the ALSA sequencer's device exists, the API the
// link's ports use, the versions of the RtMidi and JACK libraries this process loaded and whether
// a JACK server answers (asked without ever starting one). The queries go through the MidiStack
// seam. Tests: tests/mkslink/MidiStackProbe_test.cpp, tests/plugin/Construction_test.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/MidiPorts.h"
#include "platform/MidiStack.h"

namespace mv7::mkslink {

// The version of a shared library file, read from its real name after every symbolic link is
// followed: "librtmidi.so.6" -> "librtmidi.so.6.0.0" gives "6.0.0". Empty when the file does not
// exist or its name carries no version.
std::string ProbeFileVersion(const std::filesystem::path& path);

// Logs "MidiStack: <name>: not present" or "MidiStack: <name>: present, version <v>", with
// "(unknown)" for a file whose version cannot be read. An empty path is not present.
void LogMidiStackFile(std::string_view name, const std::filesystem::path& path);

// The whole report. `stack` null: one line saying that this host gives no MIDI system to ask.
// `linkPorts` (may be null) names the link's API.
void ProbeMidiStack(platform::MidiStack* stack, const platform::MidiPorts* linkPorts);

}  // namespace mv7::mkslink
