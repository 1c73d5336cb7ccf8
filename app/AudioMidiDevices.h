// The standalone host's audio and MIDI devices: the helpers around IPlugAPPHost's device
// operations (which are defined in AudioMidiDevices.cpp).
//
// MIDI port choices are kept as text: "off", "all inputs (merged)", one port name, or several
// port names joined by TAB (every chosen input is opened as a merged input and all of them feed
// the same callback and the same two rings to the audio thread).
// Tests: tests/app/host/MidiDevices_test.cpp, AudioDevices_test.cpp.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace mv7::app {

// The names joined with a TAB between each two; no names give "off".
std::string JoinPortNames(const std::vector<std::string>& names);
// Empty text and "off" give no names; otherwise the non-empty pieces between TABs.
std::vector<std::string> SplitPortNames(const std::string& text);

// The one lock every MIDI input callback holds for its whole run, so that the device rings have
// one producer at a time. The audio thread never takes it.
std::mutex& MidiInputLock();

// Client and port names this program uses in the MIDI system.
inline constexpr const char* kMidiInputClient = "RtMidi Input Client";
inline constexpr const char* kMidiOutputClient = "RtMidi Output Client";
inline constexpr const char* kMidiInputPort = "RtMidi Input";
inline constexpr const char* kMidiOutputPort = "RtMidi Output";

}  // namespace mv7::app
