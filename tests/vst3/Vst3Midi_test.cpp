// MIDI across the VST 3 boundary: the controller stand-in parameters and the note events.
#include <gtest/gtest.h>

#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "vst3/Vst3Midi.h"

namespace {

using Steinberg::Vst::Event;
using namespace mv7::vst3;

TEST(Vst3Midi, ProxyParametersStandForControllersPressureAndBend) {
  struct Case {
    int channel, controller;
    double value;
    MidiMsg expected;
  };
  const Case cases[] = {
      {0, 1, 1.0, MidiMsg::ControlChange(0, 1, 127)},
      {3, 7, 0.0, MidiMsg::ControlChange(3, 7, 0)},
      {15, 64, 64.0 / 127.0, MidiMsg::ControlChange(15, 64, 64)},
      {2, Steinberg::Vst::kAfterTouch, 0.5, MidiMsg::Make(0xD2, 64, 0)},
      {0, Steinberg::Vst::kPitchBend, 0.5, MidiMsg::Make(0xE0, 0x00, 0x40)},  // 8192: the centre
      {0, Steinberg::Vst::kPitchBend, 1.0, MidiMsg::Make(0xE0, 0x7F, 0x7F)},
      {1, Steinberg::Vst::kPitchBend, 0.0, MidiMsg::Make(0xE1, 0x00, 0x00)},
  };
  for (const Case& c : cases) {
    const std::uint32_t id = MidiProxyId(c.channel, c.controller);
    ASSERT_TRUE(IsMidiProxy(id));
    MidiMsg expected = c.expected;
    expected.offset = 17;
    EXPECT_EQ(MidiFromProxy(id, c.value, 17), expected) << c.channel << "/" << c.controller;
  }
  EXPECT_FALSE(IsMidiProxy(kMidiProxyBase - 1));
  EXPECT_FALSE(IsMidiProxy(MidiProxyId(15, 129) + 1));
  EXPECT_EQ(MidiFromProxy(MidiProxyId(0, 7), -0.5, 0).data2, 0) << "out of range values are clamped";
  EXPECT_EQ(MidiFromProxy(MidiProxyId(0, 7), 2.0, 0).data2, 127);
}

TEST(Vst3Midi, NoteEventsBecomeShortMessages) {
  Event on{};
  on.type = Event::kNoteOnEvent;
  on.sampleOffset = 100;
  on.noteOn.channel = 1;
  on.noteOn.pitch = 60;
  on.noteOn.velocity = 0.5f;
  MidiMsg msg;
  ASSERT_TRUE(MidiFromEvent(on, msg));
  EXPECT_EQ(msg, MidiMsg::NoteOn(1, 60, 64, 100));

  on.noteOn.velocity = 0.001f;  // rounds to 0 but is still a note-on
  ASSERT_TRUE(MidiFromEvent(on, msg));
  EXPECT_EQ(msg.data2, 1);

  Event off{};
  off.type = Event::kNoteOffEvent;
  off.noteOff.pitch = 60;
  ASSERT_TRUE(MidiFromEvent(off, msg));
  EXPECT_EQ(msg, MidiMsg::NoteOff(0, 60, 0, 0));

  on.noteOn.pitch = 128;
  EXPECT_FALSE(MidiFromEvent(on, msg)) << "outside the MIDI range";
  Event data{};
  data.type = Event::kDataEvent;
  EXPECT_FALSE(MidiFromEvent(data, msg));
}

TEST(Vst3Midi, OutgoingMessagesBecomeEvents) {
  Event e{};
  ASSERT_TRUE(EventFromMidi(MidiMsg::NoteOn(2, 61, 127), 5, e));
  EXPECT_EQ(e.type, Event::kNoteOnEvent);
  EXPECT_EQ(e.sampleOffset, 5);
  EXPECT_EQ(e.noteOn.channel, 2);
  EXPECT_EQ(e.noteOn.pitch, 61);
  EXPECT_FLOAT_EQ(e.noteOn.velocity, 1.0f);

  ASSERT_TRUE(EventFromMidi(MidiMsg::NoteOn(0, 61, 0), 0, e));
  EXPECT_EQ(e.type, Event::kNoteOffEvent) << "velocity 0 ends the note";

  ASSERT_TRUE(EventFromMidi(MidiMsg::ControlChange(3, 74, 90), 0, e));
  EXPECT_EQ(e.type, Event::kLegacyMIDICCOutEvent);
  EXPECT_EQ(e.midiCCOut.controlNumber, 74);
  EXPECT_EQ(e.midiCCOut.channel, 3);
  EXPECT_EQ(e.midiCCOut.value, 90);

  ASSERT_TRUE(EventFromMidi(MidiMsg::Make(0xE0, 0x12, 0x34), 0, e));
  EXPECT_EQ(e.midiCCOut.controlNumber, Steinberg::Vst::kPitchBend);
  EXPECT_EQ(e.midiCCOut.value, 0x12);
  EXPECT_EQ(e.midiCCOut.value2, 0x34);

  ASSERT_TRUE(EventFromMidi(MidiMsg::Make(0xC4, 9, 0), 0, e));
  EXPECT_EQ(e.midiCCOut.controlNumber, Steinberg::Vst::kCtrlProgramChange);
  EXPECT_EQ(e.midiCCOut.value, 9);

  EXPECT_FALSE(EventFromMidi(MidiMsg::Make(0xF8, 0, 0), 0, e)) << "system messages have no event";
}

}  // namespace
