/*
 * Converts between MIDI messages and VST 3 events. Note on, note off and poly pressure events
 * become MIDI messages. Proxy parameter changes become controller, channel pressure or pitch bend
 * messages. Outgoing MIDI becomes note events or legacy controller output events. Normalized
 * values map to the 0–127 range and back.
 */
#include "vst3/Vst3Midi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pluginterfaces/vst/ivstmidicontrollers.h"

namespace mv7::vst3 {
namespace {

using Steinberg::Vst::Event;

// Rounds to the nearest step, e.g. 0.5 × 127 = 63.5 gives 64. NaN and negative values give 0.
int To7Bit(double normalized) {
  if (!(normalized > 0.0)) return 0;  // NaN too
  return std::clamp(static_cast<int>(std::lround(normalized * 127.0)), 0, 127);
}

float From7Bit(int value) { return static_cast<float>(value) / 127.0f; }

}  // namespace

MidiMsg MidiFromProxy(std::uint32_t id, double normalized, int offset) {
  // The proxy index is channel × kMidiProxyControllers + controller, so division and remainder
  // recover both parts.
  const int index = static_cast<int>(id - kMidiProxyBase);
  const int channel = index / kMidiProxyControllers;
  const int controller = index % kMidiProxyControllers;
  if (controller == Steinberg::Vst::kPitchBend) {
    // Pitch bend uses 14 bits, e.g. 0.5 gives 8192, sent as LSB 0 and MSB 64.
    const int bend =
        normalized > 0.0 ? std::clamp(static_cast<int>(std::lround(normalized * 16383.0)), 0, 16383) : 0;
    return MidiMsg::Make(0xE0 | channel, bend & 0x7F, bend >> 7, offset);
  }
  if (controller == Steinberg::Vst::kAfterTouch)
    return MidiMsg::Make(0xD0 | channel, To7Bit(normalized), 0, offset);
  return MidiMsg::ControlChange(channel, controller, To7Bit(normalized), offset);
}

bool MidiFromEvent(const Event& event, MidiMsg& out) {
  switch (event.type) {
    case Event::kNoteOnEvent: {
      const auto& e = event.noteOn;
      if (e.channel < 0 || e.channel > 15 || e.pitch < 0 || e.pitch > 127) return false;
      int velocity = To7Bit(e.velocity);
      // A quiet note whose velocity would round to 0 gets 1, because a MIDI note-on with velocity
      // 0 means note off. For example, 0.003 rounds to 0 and is raised to 1.
      if (velocity == 0 && e.velocity > 0.0f) velocity = 1;
      out = MidiMsg::NoteOn(e.channel, e.pitch, velocity, event.sampleOffset);
      return true;
    }
    case Event::kNoteOffEvent: {
      const auto& e = event.noteOff;
      if (e.channel < 0 || e.channel > 15 || e.pitch < 0 || e.pitch > 127) return false;
      out = MidiMsg::NoteOff(e.channel, e.pitch, To7Bit(e.velocity), event.sampleOffset);
      return true;
    }
    case Event::kPolyPressureEvent: {
      const auto& e = event.polyPressure;
      if (e.channel < 0 || e.channel > 15 || e.pitch < 0 || e.pitch > 127) return false;
      out = MidiMsg::Make(0xA0 | e.channel, e.pitch, To7Bit(e.pressure), event.sampleOffset);
      return true;
    }
    default:
      return false;
  }
}

bool EventFromMidi(const MidiMsg& msg, int sampleOffset, Event& out) {
  // Zeroing clears the event union and every field not set below.
  std::memset(&out, 0, sizeof out);
  out.busIndex = 0;
  out.sampleOffset = sampleOffset;
  const auto channel = static_cast<Steinberg::int16>(msg.Channel());
  switch (msg.Kind()) {
    case 0x90:
      if (msg.data2 > 0) {
        out.type = Event::kNoteOnEvent;
        out.noteOn.channel = channel;
        out.noteOn.pitch = msg.data1;
        out.noteOn.velocity = From7Bit(msg.data2);
        // -1 marks the note as having no note id.
        out.noteOn.noteId = -1;
        return true;
      }
      [[fallthrough]];  // velocity 0 ends the note
    case 0x80:
      out.type = Event::kNoteOffEvent;
      out.noteOff.channel = channel;
      out.noteOff.pitch = msg.data1;
      out.noteOff.velocity = From7Bit(msg.data2);
      out.noteOff.noteId = -1;
      return true;
    case 0xA0:
      out.type = Event::kPolyPressureEvent;
      out.polyPressure.channel = channel;
      out.polyPressure.pitch = msg.data1;
      out.polyPressure.pressure = From7Bit(msg.data2);
      out.polyPressure.noteId = -1;
      return true;
    case 0xB0:
    case 0xC0:
    case 0xD0:
    case 0xE0: {
      out.type = Event::kLegacyMIDICCOutEvent;
      auto& cc = out.midiCCOut;
      cc.channel = static_cast<Steinberg::int8>(msg.Channel());
      if (msg.Kind() == 0xB0) {
        cc.controlNumber = msg.data1;
        cc.value = static_cast<Steinberg::int8>(msg.data2 & 0x7F);
      } else if (msg.Kind() == 0xC0) {
        // Program change, channel pressure and pitch bend carry their value in data1. Only pitch
        // bend adds data2 as value2.
        cc.controlNumber = Steinberg::Vst::kCtrlProgramChange;
        cc.value = static_cast<Steinberg::int8>(msg.data1 & 0x7F);
      } else if (msg.Kind() == 0xD0) {
        cc.controlNumber = Steinberg::Vst::kAfterTouch;
        cc.value = static_cast<Steinberg::int8>(msg.data1 & 0x7F);
      } else {
        cc.controlNumber = Steinberg::Vst::kPitchBend;
        cc.value = static_cast<Steinberg::int8>(msg.data1 & 0x7F);
        cc.value2 = static_cast<Steinberg::int8>(msg.data2 & 0x7F);
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace mv7::vst3
