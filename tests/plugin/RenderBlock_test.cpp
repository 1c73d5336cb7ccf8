// Block rendering through the whole object: a note from a MIDI note-on comes out audible, finite
// and at its pitch at every oversampling factor; events wait for their sample across blocks; a
// change of oversampling mid-note reconfigures once; the stereo modes and the balance; the
// caller's floating-point control word; the meters.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Morva7Fixture.h"
#include "plugin/DenormalGuard.h"

using mv7::plugin::Morva7;
using mv7::test::AllFinite;
using mv7::test::MakeMorvaHarness;
using mv7::test::PluginHarness;
using mv7::test::Rms;
using mv7::test::SetParamReal;
namespace params = mv7::params;

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

double NoteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

}  // namespace

TEST(RenderBlock, NoteOnPlaysAnAudibleFiniteCorrectlyPitchedNote) {
  for (int choice : {0, 1, 2}) {  // Off, 2x, 4x
    for (int note : {57, 69}) {
      auto h = MakeMorvaHarness();
      SetParamReal(h, params::GlobalOversampling, choice);
      h.Reset(kRate, kBlock);
      ASSERT_EQ(h.Plugin<Morva7>().Oversampling(), choice == 0 ? 1 : choice == 1 ? 2 : 4);
      h.PushMidi(MidiMsg::NoteOn(0, note, 100));
      h.RenderBlocks(375);  // 0.5 s
      const auto& left = h.Output(0);
      ASSERT_TRUE(AllFinite(left));
      ASSERT_TRUE(AllFinite(h.Output(1)));
      EXPECT_EQ(left, h.Output(1)) << "a mix is the same on both sides";
      const double rms = Rms(left, 4800);
      EXPECT_GT(rms, 0.02) << "audible";
      EXPECT_LT(rms, 1.0);
      const double f = mv7::test::StrongestFrequency(left, 4800, left.size(), kRate, 60.0, 2000.0);
      EXPECT_NEAR(f, NoteHz(note), NoteHz(note) * 0.003) << "note " << note << " factor choice " << choice;

      // The note ends after its release.
      h.PushMidi(MidiMsg::NoteOff(0, note));
      h.ClearOutput();
      h.RenderBlocks(750);
      EXPECT_LT(Rms(h.Output(0), h.Output(0).size() - 4800), 1e-4);
    }
  }
}

TEST(RenderBlock, AnEventForTheNextBlockSoundsAtItsSample) {
  // A: the note arrives one block early with offset N + 10. B: it arrives in its own block at 10.
  // Both objects start alike, so the second block must be the same sample for sample.
  auto a = MakeMorvaHarness();
  auto b = MakeMorvaHarness();
  a.Reset(kRate, kBlock);
  b.Reset(kRate, kBlock);
  a.PushMidi(MidiMsg::NoteOn(0, 60, 100, kBlock + 10));
  a.RenderBlocks(1);
  b.RenderBlocks(1);
  b.PushMidi(MidiMsg::NoteOn(0, 60, 100, 10));
  a.RenderBlocks(3);
  b.RenderBlocks(3);
  ASSERT_EQ(a.Output(0), b.Output(0));
  const auto& out = a.Output(0);
  for (int i = 0; i < kBlock + 10; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], 0.0) << i;
  EXPECT_GT(Rms(out, kBlock + 10), 0.0);
}

TEST(RenderBlock, OversamplingChangeMidNoteReconfiguresOnce) {
  auto h = MakeMorvaHarness();
  auto& p = h.Plugin<Morva7>();
  h.Reset(kRate, kBlock);
  const int before = p.ReconfigureCount();
  h.PushMidi(MidiMsg::NoteOn(0, 60, 100));
  h.RenderBlocks(20);
  h.SetParamFromUI(params::GlobalOversampling, 1.0);  // 4x
  EXPECT_EQ(p.RequestedOversampling(), 4);
  EXPECT_EQ(p.Oversampling(), 1) << "applied by the next block";
  h.PushMidi(MidiMsg::NoteOn(0, 64, 100));
  h.RenderBlocks(40);
  EXPECT_EQ(p.Oversampling(), 4);
  EXPECT_EQ(p.ReconfigureCount(), before + 1);
  EXPECT_EQ(p.Upper().SampleRate(), 4 * kRate);
  EXPECT_TRUE(AllFinite(h.Output(0)));
  EXPECT_GT(Rms(h.Output(0), h.Output(0).size() - 1024), 0.01) << "the note played after the change sounds";
  h.SetParamFromUI(params::GlobalOversampling, 0.5);  // 2x
  h.RenderBlocks(10);
  EXPECT_EQ(p.Oversampling(), 2);
  EXPECT_EQ(p.ReconfigureCount(), before + 2);
  EXPECT_TRUE(AllFinite(h.Output(0)));
}

namespace {

// Split-1 at 60: note 72 plays the upper part, note 48 the lower. Renders 0.25 s.
void PlaySplit(PluginHarness& h, int stereoMode, double balance, bool upper, bool lower) {
  SetParamReal(h, params::KeyMode, 2);
  SetParamReal(h, params::SplitPoint, 60);
  SetParamReal(h, params::StereoMode, stereoMode);
  SetParamReal(h, params::Balance, balance);
  h.Reset(kRate, kBlock);
  if (upper) h.PushMidi(MidiMsg::NoteOn(0, 72, 100));
  if (lower) h.PushMidi(MidiMsg::NoteOn(0, 48, 100));
  h.RenderBlocks(188);
}

}  // namespace

TEST(RenderBlock, SeparatePutsUpperLeftAndLowerRightWhateverTheBalance) {
  auto both = MakeMorvaHarness(), upperOnly = MakeMorvaHarness(), lowerOnly = MakeMorvaHarness();
  PlaySplit(both, 1, 1.0, true, true);
  PlaySplit(upperOnly, 1, 1.0, true, false);
  PlaySplit(lowerOnly, 1, 1.0, false, true);
  EXPECT_EQ(both.Output(0), upperOnly.Output(0));
  EXPECT_EQ(both.Output(1), lowerOnly.Output(1));
  EXPECT_GT(Rms(both.Output(0), 4800), 0.01);
  EXPECT_GT(Rms(both.Output(1), 4800), 0.01) << "full balance does not mute the lower part";
  EXPECT_EQ(Rms(upperOnly.Output(1)), 0.0);
}

TEST(RenderBlock, MixFollowsTheBalance) {
  auto both = MakeMorvaHarness(), upperOnly = MakeMorvaHarness(), lowerOnly = MakeMorvaHarness();
  PlaySplit(both, 0, 0.5, true, true);
  PlaySplit(upperOnly, 0, 0.5, true, false);
  PlaySplit(lowerOnly, 0, 0.5, false, true);
  EXPECT_EQ(both.Output(0), both.Output(1));
  const auto& mix = both.Output(0);
  for (std::size_t i = 0; i < mix.size(); ++i)
    ASSERT_NEAR(mix[i], upperOnly.Output(0)[i] + lowerOnly.Output(0)[i], 1e-12) << i;

  auto full = MakeMorvaHarness();
  PlaySplit(full, 0, 1.0, false, true);  // balance 1: the lower part is out of the mix
  EXPECT_EQ(Rms(full.Output(0)), 0.0);
  EXPECT_EQ(mv7::plugin::BalanceGains(0.25).upper, 1.0 / 3.0);
  EXPECT_EQ(mv7::plugin::BalanceGains(0.25).lower, 1.0);
}

TEST(RenderBlock, CallersFloatingPointControlWordIsKept) {
  auto h = MakeMorvaHarness();
  h.Reset(kRate, kBlock);
  h.PushMidi(MidiMsg::NoteOn(0, 60, 100));
  const std::uint32_t original = mv7::plugin::ReadFpControlWord();
  // A caller with its own mode (round towards zero, no flushing) gets it back unchanged.
  const std::uint32_t callers = (original & ~mv7::plugin::kFlushDenormalBits) | 0x6000u;
  mv7::plugin::WriteFpControlWord(callers);
  h.RenderBlocks(4);
  const std::uint32_t after = mv7::plugin::ReadFpControlWord();
  mv7::plugin::WriteFpControlWord(original);
  EXPECT_EQ(after, callers);
  // An empty block (no frames) leaves by the early way out and restores it as well.
  mv7::plugin::WriteFpControlWord(callers);
  h.Processor().RenderBlock(nullptr, nullptr, 0);
  const std::uint32_t afterEmpty = mv7::plugin::ReadFpControlWord();
  mv7::plugin::WriteFpControlWord(original);
  EXPECT_EQ(afterEmpty, callers);
}

TEST(RenderBlock, PeaksRiseWithSoundAndSilenceLeavesThem) {
  auto h = MakeMorvaHarness();
  auto& p = h.Plugin<Morva7>();
  h.Reset(kRate, kBlock);
  h.RenderBlocks(2);
  EXPECT_EQ(p.PeakL(), 0.0f);
  h.PushMidi(MidiMsg::NoteOn(0, 60, 100));
  h.RenderBlocks(100);
  const float peak = p.PeakL();
  EXPECT_GT(peak, 0.01f);
  EXPECT_EQ(p.PeakR(), peak);
  double maxAbs = 0.0;
  for (double v : h.Output(0)) maxAbs = std::max(maxAbs, std::fabs(v));
  EXPECT_EQ(peak, static_cast<float>(maxAbs));
  p.SetPeaks(0.0f, 0.0f);  // as the idle tick lowers them
  h.PushMidi(MidiMsg::ControlChange(0, 123, 0));
  h.RenderBlocks(2000);  // the release dies away
  p.SetPeaks(0.5f, 0.5f);
  h.RenderBlocks(2);
  EXPECT_EQ(p.PeakL(), 0.5f) << "a quiet block never lowers a peak";
}
