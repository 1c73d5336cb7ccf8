// The arpeggiator hand-off through the whole object: while a slot holds the active arpeggiator
// the keys go to it and the parts play only its events (by the key mode); when it appears, goes
// or is reset, every note it started in the parts is ended.
#include <gtest/gtest.h>

#include "Morva7Fixture.h"

using mv7::dsp::EffectType;
using mv7::plugin::Morva7;
using mv7::test::MakeMorvaHarness;
using mv7::test::SetParamReal;
namespace params = mv7::params;

namespace {

constexpr int kBlock = 64;
constexpr int kStepBlocks = 6000 / kBlock + 2;  // a 1/16 step at 120 BPM and 48 kHz, and a little

}  // namespace

TEST(Arpeggiator, InsertingItSilencesThePartsAndTakesTheKeys) {
  auto h = MakeMorvaHarness();
  auto& p = h.Plugin<Morva7>();
  h.Reset(48000.0, kBlock);
  h.PushMidi(MidiMsg::NoteOn(0, 60, 100));
  h.PushMidi(MidiMsg::NoteOn(0, 64, 100));
  h.RenderBlocks(2);
  ASSERT_EQ(p.Upper().CountHeldNotes(), 2);

  // Straight into the rack, between blocks on the audio thread's side: the arpeggiator with its
  // own defaults, made here.
  p.Rack().SetMayAllocate(true);
  p.Rack().SetSlotType(1, EffectType::Arpeggiator);
  h.RenderBlocks(1);
  EXPECT_EQ(p.Upper().CountHeldNotes(), 0) << "all notes off when the arpeggiator arrives";
  mv7::dsp::Arpeggiator* arp = p.Rack().FindActiveArpeggiator();
  ASSERT_NE(arp, nullptr);
  EXPECT_EQ(arp->HeldCount(), 0) << "held keys are not passed on until played again";

  h.PushMidi(MidiMsg::NoteOn(0, 67, 100));
  h.RenderBlocks(1);
  EXPECT_EQ(arp->HeldCount(), 1);
  EXPECT_EQ(p.Upper().CountHeldNotes(), 0) << "the key itself reaches only the arpeggiator";
  h.RenderBlocks(kStepBlocks);
  EXPECT_GE(p.ArpSoundingCount(), 1);
  EXPECT_GT(mv7::test::Rms(h.Output(0), h.Output(0).size() - 2000), 0.01) << "its notes sound";

  // Taking it out ends what it started.
  h.SetParamFromUI(mv7::params::SlotTypeIndex(1), 0.0);
  h.RenderBlocks(1);
  EXPECT_EQ(p.ArpSoundingCount(), 0);
  EXPECT_EQ(p.Upper().CountHeldNotes(), 0);
}

TEST(Arpeggiator, ItsEventsFollowTheKeyModeAndAResetEndsThem) {
  auto h = MakeMorvaHarness();
  auto& p = h.Plugin<Morva7>();
  SetParamReal(h, params::KeyMode, 1);  // Split-2: channel 2 plays the lower part
  h.Reset(48000.0, kBlock);
  h.SetParamFromUI(params::SlotTypeIndex(0), 12.0 / 15.0);
  h.RenderBlocks(1);
  h.PushMidi(MidiMsg::NoteOn(1, 60, 100));
  int lowerBlocks = 0, upperBlocks = 0;
  for (int b = 0; b < kStepBlocks; ++b) {
    h.RenderBlocks(1);
    lowerBlocks += p.Lower().CountHeldNotes() > 0;
    upperBlocks += p.Upper().CountHeldNotes() > 0;
  }
  EXPECT_GT(lowerBlocks, 0);
  EXPECT_EQ(upperBlocks, 0);
  while (p.ArpSoundingCount() == 0) h.RenderBlocks(1);  // into the gate of a step

  // Controller 123 resets the arpeggiator; the next block ends its notes in the parts.
  h.PushMidi(MidiMsg::ControlChange(0, 123, 0));
  h.RenderBlocks(1);
  EXPECT_EQ(p.ArpSoundingCount(), 0);
  EXPECT_EQ(p.Lower().CountHeldNotes(), 0);

  // A key on channel 3 in Split-2: its events sound nowhere and are not recorded.
  h.PushMidi(MidiMsg::NoteOn(2, 62, 100));
  h.RenderBlocks(3 * kStepBlocks);
  EXPECT_EQ(p.ArpSoundingCount(), 0);
  EXPECT_EQ(p.Upper().CountHeldNotes() + p.Lower().CountHeldNotes(), 0);

  // Bypassing the slot makes it inactive: the keys go to the parts again.
  p.Rack().SetSlotBypass(0, true);
  h.PushMidi(MidiMsg::NoteOn(0, 72, 100));
  h.RenderBlocks(1);
  EXPECT_EQ(p.Upper().CountHeldNotes(), 1);
}

namespace {

// Through the parameters as the page or a host would set them: a held chord with the
// arpeggiator in a slot plays the pattern on both parts in Dual, and bypassing the slot ends
// every note it started (nothing left hanging in either part).
TEST(Arpeggiator, DualPlaysThePatternOnBothPartsAndBypassFlushesIt) {
  auto h = MakeMorvaHarness();
  auto& p = h.Plugin<Morva7>();
  SetParamReal(h, params::KeyMode, 3);  // Dual
  h.Reset(48000.0, kBlock);
  h.SetParamFromUI(params::SlotTypeIndex(2), 12.0 / 15.0);  // Arpeggiator
  h.RenderBlocks(1);
  ASSERT_NE(p.Rack().FindActiveArpeggiator(), nullptr);

  for (int note : {60, 64, 67}) h.PushMidi(MidiMsg::NoteOn(0, note, 100));
  int bothBlocks = 0;
  for (int b = 0; b < 4 * kStepBlocks; ++b) {
    h.RenderBlocks(1);
    if (p.Upper().CountHeldNotes() > 0 && p.Lower().CountHeldNotes() > 0) ++bothBlocks;
    EXPECT_LE(p.Upper().CountHeldNotes(), 1) << "the keys themselves never reach the parts";
  }
  EXPECT_GT(bothBlocks, 0);
  while (p.ArpSoundingCount() == 0) h.RenderBlocks(1);  // inside a step's gate

  h.SetParamFromUI(params::SlotBypassIndex(2), 1.0);
  h.RenderBlocks(1);
  EXPECT_EQ(p.Rack().FindActiveArpeggiator(), nullptr);
  EXPECT_EQ(p.ArpSoundingCount(), 0);
  EXPECT_EQ(p.Upper().CountHeldNotes(), 0);
  EXPECT_EQ(p.Lower().CountHeldNotes(), 0);
  // The still-held keys play no further steps.
  int soundingBlocks = 0;
  for (int b = 0; b < 3 * kStepBlocks; ++b) {
    h.RenderBlocks(1);
    soundingBlocks += p.Upper().CountHeldNotes() + p.Lower().CountHeldNotes() > 0;
  }
  EXPECT_EQ(soundingBlocks, 0);
}

}  // namespace
