// MIDI across the VST 3 boundary. Notes and polyphonic pressure arrive as events; controllers,
// channel pressure and pitch bend do not exist as events in VST 3, so the plug-in declares one
// hidden parameter per channel and controller (0..127, 128 channel pressure, 129 pitch bend),
// tells the host through its MIDI mapping which parameter stands for which controller, and
// turns the host's changes of those parameters back into the MIDI messages the plug-in's
// controller handling expects. On the way out, every short message becomes the matching event
// (controllers as legacy MIDI CC output events).
// Any thread; nothing here allocates. Tests: tests/vst3/Vst3Midi_test.cpp.
#pragma once

#include <cstdint>

#include "plugin/framework/MidiMsg.h"
#include "pluginterfaces/vst/ivstevents.h"

namespace mv7::vst3 {

inline constexpr int kMidiProxyChannels = 16;
inline constexpr int kMidiProxyControllers = 130;  // 0..127, channel pressure, pitch bend
inline constexpr std::uint32_t kMidiProxyBase = 0x10000;
inline constexpr int kMidiProxyCount = kMidiProxyChannels * kMidiProxyControllers;

// The parameter id standing for `controller` (0..129) on `channel` (0..15).
constexpr std::uint32_t MidiProxyId(int channel, int controller) {
  return kMidiProxyBase + static_cast<std::uint32_t>(channel * kMidiProxyControllers + controller);
}
constexpr bool IsMidiProxy(std::uint32_t id) {
  return id >= kMidiProxyBase && id < kMidiProxyBase + static_cast<std::uint32_t>(kMidiProxyCount);
}

// The message a proxy parameter's normalised value stands for: a controller value 0..127,
// channel pressure 0..127 or a 14-bit pitch bend (0.5 is the centre, 8192).
MidiMsg MidiFromProxy(std::uint32_t id, double normalized, int offset);

// A note-on, note-off or polyphonic-pressure event as a short message at the event's offset;
// false for every other event or one outside the MIDI ranges. A note-on whose velocity rounds
// to 0 keeps velocity 1, so it never turns into a note-off.
bool MidiFromEvent(const Steinberg::Vst::Event& event, MidiMsg& out);

// A short message as an output event at `sampleOffset`; false for messages with no VST 3 form
// (system messages).
bool EventFromMidi(const MidiMsg& msg, int sampleOffset, Steinberg::Vst::Event& out);

}  // namespace mv7::vst3
