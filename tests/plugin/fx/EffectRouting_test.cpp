// The effect build's notes: routed by the key mode to the parts, which never reach the audio;
// controllers 123 to 127 end them with no arpeggiator reset; the caller's floating-point
// control word is back after every block.
#include <gtest/gtest.h>

#include <vector>

#include "EffectFixture.h"
#include "plugin/DenormalGuard.h"

using mv7::plugin::Morva7;
using mv7::test::kFxBlock;
using mv7::test::MakeMorvaHarness;
using mv7::test::ResetAtUnity;
using mv7::test::SetParamReal;
using mv7::test::StereoTone;
namespace params = mv7::params;

TEST(EffectRouting, RouteNoteEventFollowsTheKeyMode) {
  struct Case {
    const char* what;
    int keyMode;  // 0 Whole, 1 Split-2, 2 Split-1, 3 Dual
    MidiMsg msg;
    int upper, lower;  // held notes afterwards
  };
  const Case cases[] = {
      {"Whole: upper", 0, MidiMsg::NoteOn(0, 60, 100), 1, 0},
      {"Split-2, channel 1: upper", 1, MidiMsg::NoteOn(0, 60, 100), 1, 0},
      {"Split-2, channel 2: lower", 1, MidiMsg::NoteOn(1, 60, 100), 0, 1},
      {"Split-2, channel 3: nowhere", 1, MidiMsg::NoteOn(2, 60, 100), 0, 0},
      {"Split-1, below the split point: lower", 2, MidiMsg::NoteOn(0, 59, 100), 0, 1},
      {"Split-1, at the split point: upper", 2, MidiMsg::NoteOn(0, 60, 100), 1, 0},
      {"Dual: both", 3, MidiMsg::NoteOn(0, 60, 100), 1, 1},
      {"velocity 0 is a note-off", 3, MidiMsg::NoteOn(0, 60, 0), 0, 0},
      {"a system status is no note", 3, MidiMsg::Make(0xF0, 60, 100), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto h = MakeMorvaHarness();
    SetParamReal(h, params::KeyMode, c.keyMode);
    SetParamReal(h, params::SplitPoint, 60);
    h.Reset(mv7::test::kFxRate, kFxBlock);
    auto& p = h.Plugin<Morva7>();
    p.RouteNoteEvent(c.msg);
    EXPECT_EQ(p.Upper().CountHeldNotes(), c.upper);
    EXPECT_EQ(p.Lower().CountHeldNotes(), c.lower);
  }
  // A note-off reaches both parts whatever the key mode (here Split-2 on channel 3).
  auto h = MakeMorvaHarness();
  SetParamReal(h, params::KeyMode, 3);
  h.Reset(mv7::test::kFxRate, kFxBlock);
  auto& p = h.Plugin<Morva7>();
  p.RouteNoteEvent(MidiMsg::NoteOn(0, 62, 100));
  p.RouteNoteEvent(MidiMsg::NoteOff(2, 62));
  EXPECT_EQ(p.Upper().CountHeldNotes() + p.Lower().CountHeldNotes(), 0);
}

TEST(EffectRouting, NotesReachThePartsYetTheOutputIsTheInputAlone) {
  auto played = MakeMorvaHarness();
  auto quiet = MakeMorvaHarness();
  for (auto* h : {&played, &quiet}) {
    SetParamReal(*h, params::KeyMode, 3);  // Dual: both parts play
    ResetAtUnity(*h);
    h->SetInput(StereoTone);
  }
  played.PushMidi(MidiMsg::NoteOn(0, 60, 127, 10));
  played.PushMidi(MidiMsg::NoteOn(0, 67, 127, kFxBlock + 5));  // waits for the next block
  played.RenderBlocks(1);
  quiet.RenderBlocks(1);
  auto& p = played.Plugin<Morva7>();
  EXPECT_EQ(p.Upper().CountHeldNotes(), 1);
  EXPECT_EQ(p.PendingNoteEvents(), 1);
  played.RenderBlocks(300);
  quiet.RenderBlocks(300);
  EXPECT_EQ(p.Upper().CountHeldNotes(), 2);
  EXPECT_EQ(p.Lower().CountHeldNotes(), 2);
  EXPECT_EQ(played.Output(0), quiet.Output(0)) << "the voices never reach the audio";
  EXPECT_EQ(played.Output(1), quiet.Output(1));
}

TEST(EffectRouting, ControllersOneTwentyThreeToOneTwentySevenEndTheNotesWithoutAnArpeggiatorReset) {
  for (int cc = 123; cc <= 127; ++cc) {
    SCOPED_TRACE(cc);
    auto h = MakeMorvaHarness();
    SetParamReal(h, params::KeyMode, 3);
    SetParamReal(h, params::SlotTypeIndex(0), 12.0);  // an arpeggiator slot: only an effect here
    ResetAtUnity(h);
    auto& p = h.Plugin<Morva7>();
    mv7::dsp::Arpeggiator* arp = p.Rack().FindActiveArpeggiator();
    ASSERT_NE(arp, nullptr);
    h.PushMidi(MidiMsg::NoteOn(0, 60, 100));
    h.PushMidi(MidiMsg::NoteOn(0, 64, 100));
    h.RenderBlocks(2);
    ASSERT_EQ(p.Upper().CountHeldNotes(), 2) << "the keys went to the parts, not the arpeggiator";
    const auto resets = arp->ResetCounter();
    h.PushMidi(MidiMsg::Make(0xB0, cc, 0));
    h.RenderBlocks(1);
    EXPECT_EQ(p.Upper().CountHeldNotes(), 0);
    EXPECT_EQ(p.Lower().CountHeldNotes(), 0);
    EXPECT_EQ(arp->ResetCounter(), resets);
  }
}

TEST(EffectRouting, TheCallersFloatingPointControlWordIsBackAfterABlock) {
  auto h = MakeMorvaHarness();
  ResetAtUnity(h);
  h.SetInput(StereoTone);
  h.PushMidi(MidiMsg::NoteOn(0, 60, 100));
  const std::uint32_t original = mv7::plugin::ReadFpControlWord();
  const std::uint32_t callers = (original & ~mv7::plugin::kFlushDenormalBits) | 0x6000u;  // towards zero
  mv7::plugin::WriteFpControlWord(callers);
  h.RenderBlocks(4);
  const std::uint32_t after = mv7::plugin::ReadFpControlWord();
  mv7::plugin::WriteFpControlWord(original);
  EXPECT_EQ(after, callers);
}
