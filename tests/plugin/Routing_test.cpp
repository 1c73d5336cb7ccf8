// MIDI input and note routing through the whole object: the key modes (Whole, Dual, Split-1 at
// the split point, Split-2 by channel), note-offs that reach both parts, the built-in
// controllers, malformed messages and SysEx.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <set>
#include <vector>

#include "Morva7Fixture.h"

using mv7::plugin::Morva7;
using mv7::test::MakeMorvaHarness;
using mv7::test::SetParamReal;
namespace params = mv7::params;

namespace {

std::set<int> HeldNotes(const mv7::dsp::ToneEngine& part) {
  std::set<int> notes;
  for (int i = 0; i < mv7::dsp::ToneEngine::kNumVoices; ++i)
    if (part.IsAssigned(i)) notes.insert(part.VoiceNote(i));
  return notes;
}

struct RouteCase {
  const char* name;
  int keyMode;
  int channel;
  int note;
  std::set<int> upper;
  std::set<int> lower;
};

}  // namespace

TEST(Routing, NoteOnsFollowTheKeyMode) {
  const std::vector<RouteCase> cases = {
      {"Whole", 0, 0, 64, {64}, {}},
      {"Whole ignores the channel", 0, 5, 64, {64}, {}},
      {"Dual", 3, 0, 64, {64}, {64}},
      {"Split-1 below the split point", 2, 0, 59, {}, {59}},
      {"Split-1 at the split point", 2, 0, 60, {60}, {}},
      {"Split-2 channel 1", 1, 0, 64, {64}, {}},
      {"Split-2 channel 2", 1, 1, 64, {}, {64}},
      {"Split-2 channel 3 sounds nowhere", 1, 2, 64, {}, {}},
  };
  for (const RouteCase& c : cases) {
    auto h = MakeMorvaHarness();
    auto& p = h.Plugin<Morva7>();
    SetParamReal(h, params::KeyMode, c.keyMode);
    SetParamReal(h, params::SplitPoint, 60);
    h.Reset(48000.0, 64);
    h.PushMidi(MidiMsg::NoteOn(c.channel, c.note, 100));
    h.RenderBlocks(1);
    EXPECT_EQ(HeldNotes(p.Upper()), c.upper) << c.name;
    EXPECT_EQ(HeldNotes(p.Lower()), c.lower) << c.name;
  }
}

TEST(Routing, NoteOffReachesBothPartsWhateverTheChannel) {
  auto h = MakeMorvaHarness();
  auto& p = h.Plugin<Morva7>();
  SetParamReal(h, params::KeyMode, 1);  // Split-2
  h.Reset(48000.0, 64);
  h.PushMidi(MidiMsg::NoteOn(0, 60, 100));
  h.PushMidi(MidiMsg::NoteOn(1, 60, 100));
  h.PushMidi(MidiMsg::NoteOn(1, 62, 100));
  h.RenderBlocks(1);
  ASSERT_EQ(HeldNotes(p.Upper()), std::set<int>{60});
  ASSERT_EQ(HeldNotes(p.Lower()), (std::set<int>{60, 62}));
  h.PushMidi(MidiMsg::NoteOff(2, 60));    // a third channel still ends the note in both parts
  h.PushMidi(MidiMsg::NoteOn(9, 62, 0));  // velocity 0 is a note-off
  h.RenderBlocks(1);
  EXPECT_TRUE(HeldNotes(p.Upper()).empty());
  EXPECT_TRUE(HeldNotes(p.Lower()).empty());
}

TEST(Routing, NotesArePlacedAtTheirSample) {
  auto h = MakeMorvaHarness();
  auto& p = h.Plugin<Morva7>();
  h.Reset(48000.0, 64);
  h.PushMidi(MidiMsg::NoteOn(0, 60, 100, 64 + 10));
  h.RenderBlocks(1);
  EXPECT_TRUE(HeldNotes(p.Upper()).empty());
  EXPECT_EQ(p.PendingNoteEvents(), 1);
  h.RenderBlocks(1);
  EXPECT_EQ(HeldNotes(p.Upper()), std::set<int>{60});
  EXPECT_EQ(p.PendingNoteEvents(), 0);
}

TEST(Routing, ControllersActAtOnce) {
  auto h = MakeMorvaHarness();
  auto& p = h.Plugin<Morva7>();
  h.Reset(48000.0, 64);

  // 64: the damper of both parts, while the upper HoldMode is MIDI.
  p.HandleMidiMsg(MidiMsg::ControlChange(0, 64, 64));
  EXPECT_TRUE(p.Upper().DamperDown());
  EXPECT_TRUE(p.Lower().DamperDown());
  p.HandleMidiMsg(MidiMsg::ControlChange(0, 64, 63));
  EXPECT_FALSE(p.Upper().DamperDown());
  SetParamReal(h, params::HoldMode, 1);  // On: the pedal only reaches the controller map
  p.HandleMidiMsg(MidiMsg::ControlChange(0, 64, 127));
  EXPECT_FALSE(p.Upper().DamperDown());
  EXPECT_FALSE(p.Lower().DamperDown());

  // 31: a new bend range, asked of the UI thread.
  p.HandleMidiMsg(MidiMsg::ControlChange(0, 31, 16));
  p.HandleMidiMsg(MidiMsg::ControlChange(0, 31, 127));
  mv7::plugin::ParamRequest r;
  ASSERT_TRUE(p.PopParamRequest(r));
  EXPECT_EQ(r.index, params::BendRange);
  EXPECT_DOUBLE_EQ(r.normalized, 0.16);  // 2 semitones of 12.5
  ASSERT_TRUE(p.PopParamRequest(r));
  EXPECT_DOUBLE_EQ(r.normalized, 1.0);
  EXPECT_FALSE(p.PopParamRequest(r));

  // 120 only reaches the controller map; 123..127 silence both parts.
  SetParamReal(h, params::KeyMode, 3);
  h.Reset(48000.0, 64);
  h.PushMidi(MidiMsg::NoteOn(0, 60, 100));
  h.RenderBlocks(1);
  p.HandleMidiMsg(MidiMsg::ControlChange(0, 120, 0));
  EXPECT_EQ(p.Upper().CountHeldNotes(), 1);
  for (int c : {123, 127}) {
    h.PushMidi(MidiMsg::NoteOn(0, 60, 100));
    h.RenderBlocks(1);
    p.HandleMidiMsg(MidiMsg::ControlChange(0, c, 0));
    EXPECT_EQ(p.Upper().CountHeldNotes(), 0) << c;
    EXPECT_EQ(p.Lower().CountHeldNotes(), 0) << c;
  }
}

// MIDI thru passes on only what MIDI defines: a defined status with data bytes below 0x80 in
// the places the status uses.
TEST(Routing, MidiThruPassesOnlyWellFormedMessages) {
  struct ThruRecorder final : Morva7 {
    using Morva7::Morva7;
    bool SendMidiOut(const MidiMsg& msg) override {
      sent.push_back(msg);
      return true;
    }
    std::vector<MidiMsg> sent;
  };
  mv7::test::PluginHarness h(
      [](const iplug::InstanceInfo& info) { return std::make_unique<ThruRecorder>(info); });
  auto& p = h.Plugin<ThruRecorder>();
  h.Reset(48000.0, 64);
  const MidiMsg passed[] = {
      MidiMsg::Make(0x90, 60, 100), MidiMsg::Make(0xC2, 5, 0),   MidiMsg::Make(0xD0, 64, 255),
      MidiMsg::Make(0xF1, 0x35, 0), MidiMsg::Make(0xF2, 1, 2),   MidiMsg::Make(0xF3, 7, 0),
      MidiMsg::Make(0xF6, 0, 0),    MidiMsg::Make(0xF8, 0, 0),   MidiMsg::Make(0xFE, 0, 0),
      MidiMsg::Make(0xFF, 0, 0),    MidiMsg::Make(0xF3, 7, 200),  // song select uses one data byte
  };
  const MidiMsg refused[] = {
      MidiMsg::Make(0xF3, 0xB2, 0), MidiMsg::Make(0xF1, 0x80, 0), MidiMsg::Make(0xF2, 1, 0x90),
      MidiMsg::Make(0xF4, 0, 0),    MidiMsg::Make(0xF5, 0, 0),    MidiMsg::Make(0xF9, 0, 0),
      MidiMsg::Make(0xFD, 0, 0),    MidiMsg::Make(0xF0, 1, 2),    MidiMsg::Make(0xF7, 0, 0),
      MidiMsg::Make(0x12, 0x34, 0), MidiMsg::Make(0x90, 60, 228), MidiMsg::Make(0xE0, 0x80, 0),
  };
  for (const MidiMsg& m : refused) p.HandleMidiMsg(m);
  EXPECT_TRUE(p.sent.empty()) << "first refused: " << std::hex
                              << (p.sent.empty() ? 0 : int(p.sent[0].status));
  for (const MidiMsg& m : passed) p.HandleMidiMsg(m);
  EXPECT_EQ(p.sent, std::vector<MidiMsg>(std::begin(passed), std::end(passed)));
}

TEST(Routing, MalformedDataBytesAreRefusedWhole) {
  auto h = MakeMorvaHarness();
  auto& p = h.Plugin<Morva7>();
  h.Reset(48000.0, 64);
  p.HandleMidiMsg(MidiMsg::Make(0x90, 200, 100));  // note 200
  p.HandleMidiMsg(MidiMsg::Make(0x90, 60, 228));   // velocity 228
  p.HandleMidiMsg(MidiMsg::Make(0x80, 128, 0));
  EXPECT_EQ(p.PendingNoteEvents(), 0);
  p.HandleMidiMsg(MidiMsg::Make(0xB0, 7, 200));  // not a volume of 200/127
  EXPECT_DOUBLE_EQ(p.PerfVolume(), 1.0);
  p.HandleMidiMsg(MidiMsg::Make(0xD0, 64, 255));   // pressure has one data byte: accepted
  p.HandleMidiMsg(MidiMsg::Make(0x90, 127, 127));  // the top of the range is fine
  EXPECT_EQ(p.PendingNoteEvents(), 1);
  h.RenderBlocks(1);
  EXPECT_EQ(p.Upper().CountHeldNotes(), 1);
}

TEST(Routing, SysExIsQueuedForTheUiThreadWhenWellFormed) {
  auto h = MakeMorvaHarness();
  auto& p = h.Plugin<Morva7>();
  auto sysex = [](int size, std::uint8_t first) {
    std::vector<std::uint8_t> b(static_cast<std::size_t>(size), 0x10);
    b[0] = first;
    b.back() = 0xF7;
    return b;
  };
  const auto ok = sysex(511, 0xF0), tooLong = sysex(512, 0xF0), tooShort = sysex(5, 0xF0),
             notSysEx = sysex(8, 0x90);
  for (const auto* b : {&ok, &tooLong, &tooShort, &notSysEx})
    p.HandleSysEx(SysExMsg{7, static_cast<std::int32_t>(b->size()), b->data()});
  p.HandleSysEx(SysExMsg{0, 10, nullptr});
  SysExRecord r;
  ASSERT_TRUE(p.PopHostSysEx(r));
  EXPECT_EQ(r.size, 511);
  EXPECT_EQ(r.offset, 0);
  EXPECT_EQ(std::vector<std::uint8_t>(r.data, r.data + r.size), ok);
  EXPECT_FALSE(p.PopHostSysEx(r));
}
