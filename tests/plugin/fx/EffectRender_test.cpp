// The effect build's block: the stereo input through the output stage at unity gain, whatever
// input pointers the framework has (two, one, none); a DC input decays; a slot of the
// arpeggiator's type only asks for the mute gap; a delay in slot 1 puts its echo at its time;
// the meters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "EffectFixture.h"

using mv7::plugin::Morva7;
using mv7::test::Db;
using mv7::test::kFxBlock;
using mv7::test::kFxRate;
using mv7::test::MakeMorvaHarness;
using mv7::test::ResetAtUnity;
using mv7::test::Rms;
using mv7::test::SetParamReal;
using mv7::test::StereoTone;
namespace params = mv7::params;

namespace {

constexpr std::size_t kSettled = 24000;  // 0.5 s: the DC blocker's start is long gone

}  // namespace

TEST(EffectRender, AStereoInputPassesAnEmptyRackAtUnityGain) {
  auto h = MakeMorvaHarness();
  ResetAtUnity(h);
  h.SetInput(StereoTone);
  h.RenderBlocks(1125);  // 1.5 s
  for (int c : {0, 1}) {
    SCOPED_TRACE(c);
    const auto& out = h.Output(c);
    std::vector<double> in(out.size());
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = StereoTone(c, static_cast<std::int64_t>(i));
    // Whole periods of 48 samples from the settled part on.
    EXPECT_NEAR(Db(Rms(out, kSettled) / Rms(in, kSettled)), 0.0, 0.01);
    EXPECT_NEAR(mv7::test::StrongestFrequency(out, kSettled, out.size(), kFxRate, 900.0, 1100.0), 1000.0,
                0.1);
  }
}

TEST(EffectRender, InputPointersThatAreMissingReadAsSilence) {
  struct Case {
    const char* what;
    bool left, right, array;
    double wantLeft, wantRight;  // the tone level expected on each output, 0: silence
  };
  const double tone = 0.5 / std::sqrt(2.0);
  const Case cases[] = {
      {"both pointers", true, true, true, tone, tone / 2.0},
      {"one pointer feeds both sides", true, false, true, tone, tone},
      {"no left pointer: the right is heard on its own side", false, true, true, 0.0, tone / 2.0},
      {"no input array", false, false, false, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto h = MakeMorvaHarness();
    ResetAtUnity(h);
    auto& p = h.Plugin<Morva7>();
    std::vector<double> inL(kFxBlock), inR(kFxBlock), outL(kFxBlock), outR(kFxBlock);
    std::vector<double> gotL, gotR;
    for (int block = 0; block < 750; ++block) {
      for (int i = 0; i < kFxBlock; ++i) {
        inL[i] = StereoTone(0, block * kFxBlock + i);
        inR[i] = StereoTone(1, block * kFxBlock + i);
      }
      double* ins[2] = {c.left ? inL.data() : nullptr, c.right ? inR.data() : nullptr};
      double* outs[2] = {outL.data(), outR.data()};
      p.RenderBlock(c.array ? ins : nullptr, outs, kFxBlock);
      gotL.insert(gotL.end(), outL.begin(), outL.end());
      gotR.insert(gotR.end(), outR.begin(), outR.end());
    }
    EXPECT_NEAR(Rms(gotL, kSettled), c.wantLeft, 1e-3);
    EXPECT_NEAR(Rms(gotR, kSettled), c.wantRight, 1e-3);
    if (c.wantLeft == 0.0) EXPECT_EQ(*std::max_element(gotL.begin(), gotL.end()), 0.0);
  }
}

TEST(EffectRender, ADcInputDecaysThroughTheDcBlocker) {
  auto h = MakeMorvaHarness();
  ResetAtUnity(h);
  h.RenderBlocks(20);  // past the reset's own mute gap
  h.ClearOutput();
  const std::int64_t step = h.FramesRendered();
  h.SetInput([step](int, std::int64_t frame) { return frame >= step ? 1.0 : 0.0; });
  h.RenderBlocks(150);  // 200 ms: over twenty time constants of 8.8 ms
  const auto& out = h.Output(0);
  EXPECT_GT(out[0], 0.99) << "the step passes at first";
  EXPECT_NEAR(out[static_cast<std::size_t>(0.0088 * kFxRate)], std::exp(-1.0), 0.02) << "one time constant";
  EXPECT_LT(std::fabs(out.back()), 1e-6);
}

TEST(EffectRender, AnArpeggiatorSlotLeavesTheAudioAloneAndAsksForTheMuteGap) {
  auto plain = MakeMorvaHarness();
  auto arp = MakeMorvaHarness();
  for (auto* h : {&plain, &arp}) {
    ResetAtUnity(*h);
    h->SetInput(StereoTone);
    h->RenderBlocks(10);
  }
  arp.SetParamFromUI(params::SlotTypeIndex(0), 12.0 / 15.0);  // Arpeggiator
  // Held keys reach neither an arpeggio nor the audio.
  arp.PushMidi(MidiMsg::NoteOn(0, 60, 100));
  arp.PushMidi(MidiMsg::NoteOn(0, 64, 100));
  plain.RenderBlocks(1);
  arp.RenderBlocks(1);
  EXPECT_EQ(arp.Plugin<Morva7>().Rack().Slot(0)->Type(), mv7::dsp::EffectType::Arpeggiator);
  EXPECT_EQ(arp.Plugin<Morva7>().MuteGapRemaining(), 480 - kFxBlock) << "10 ms at 48 kHz, one block gone";
  plain.RenderBlocks(750);
  arp.RenderBlocks(750);
  const auto& a = arp.Output(0);
  const auto& b = plain.Output(0);
  ASSERT_EQ(a.size(), b.size());
  // After the gap and the DC blocker's memory of it, sample for sample the same.
  double worst = 0.0;
  for (std::size_t i = kSettled; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
  EXPECT_LT(worst, 1e-9);
  EXPECT_EQ(arp.Plugin<Morva7>().Upper().CountHeldNotes(), 2) << "the keys went to the part";
}

TEST(EffectRender, ADelayInSlotOnePutsItsEchoAtItsTime) {
  auto h = MakeMorvaHarness();
  SetParamReal(h, params::SlotTypeIndex(0), 4.0);                                     // Delay
  SetParamReal(h, params::SlotValueIndex(0, 0), 1.0);                                 // free time
  SetParamReal(h, params::SlotValueIndex(0, 2), std::log(250.0) / std::log(2000.0));  // 250 ms
  SetParamReal(h, params::SlotValueIndex(0, 3), 0.0);                                 // stereo
  SetParamReal(h, params::SlotValueIndex(0, 4), 0.0);                                 // no feedback
  SetParamReal(h, params::SlotValueIndex(0, 6), 0.5);                                 // width 1
  SetParamReal(h, params::SlotValueIndex(0, 7), 0.5);                                 // half wet
  ResetAtUnity(h);
  h.RenderBlocks(20);  // past the type change's mute gap
  h.ClearOutput();
  const std::int64_t click = h.FramesRendered();
  h.SetInput([click](int, std::int64_t frame) { return frame == click ? 1.0 : 0.0; });
  h.RenderBlocks(375);  // 0.5 s
  const auto& out = h.Output(0);
  EXPECT_NEAR(out[0], std::cos(std::numbers::pi / 4.0), 0.01) << "the dry click";
  const auto echo = std::max_element(out.begin() + 100, out.end(),
                                     [](double x, double y) { return std::fabs(x) < std::fabs(y); });
  EXPECT_NEAR(static_cast<double>(echo - out.begin()), 0.250 * kFxRate, 1.0);
  EXPECT_NEAR(*echo, std::sin(std::numbers::pi / 4.0), 0.02);
  EXPECT_EQ(out, h.Output(1)) << "a mono click gives the same on both sides";
}

TEST(EffectRender, TheMetersRiseToTheBlockPeaks) {
  auto h = MakeMorvaHarness();
  ResetAtUnity(h);
  auto& p = h.Plugin<Morva7>();
  h.RenderBlocks(2);
  EXPECT_EQ(p.PeakL(), 0.0f);
  h.SetInput(StereoTone);
  h.RenderBlocks(400);
  EXPECT_NEAR(p.PeakL(), 0.5f, 0.01f);
  EXPECT_NEAR(p.PeakR(), 0.25f, 0.01f);
  // The idle tick lowers them; a silent input then leaves them down.
  h.SetInput({});
  h.RenderBlocks(400);
  p.SetPeaks(0.0f, 0.0f);
  h.RenderBlocks(10);
  EXPECT_LT(p.PeakL(), 1e-6f);
  EXPECT_LT(p.PeakR(), 1e-6f);
}
