// The controller map through the whole plug-in object in the harness: assignments, the
// channel-mode controllers, shared controllers with their own take-over, learning and its
// capture on the next tick, the echo of a knob sweep, and where a controller-driven change goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "Morva7Fixture.h"
#include "midilink/JsonMutator.h"

namespace mv7::test {
namespace {

using plugin::Morva7;
using namespace params;

constexpr int kParamRealValueTag = 207;

Morva7& M(PluginHarness& h) { return h.Plugin<Morva7>(); }

double Normalized(PluginHarness& h, int index) { return h.Api().ParamAt(index)->NormalizedValue(); }

void SendCc(PluginHarness& h, int controller, int value) {
  h.PushMidi(MidiMsg::ControlChange(0, controller, value));
  h.RenderBlocks(1);
}

std::vector<PageMessage> MessagesTagged(const std::vector<std::string>& scripts, int tag) {
  std::vector<PageMessage> out;
  for (const PageMessage& m : MessagesIn(scripts))
    if (m.msgTag == tag) out.push_back(m);
  return out;
}

// The editor open, processing, the reset's resend done, and the knob mode given.
void Ready(PluginHarness& h, int knobMode) {
  h.Reset(48000.0, 64);
  h.OpenEditor();
  h.Tick();  // the resend that follows the reset
  h.TakeScripts();
  M(h).SetKnobMode(knobMode);
}

TEST(CcMap, ControllerOneMovesOnlyTheWheelUntilLearnedThenBoth) {
  PluginHarness h = MakeMorvaHarness();
  Ready(h, midilink::kKnobJump);
  const double cutoff = Normalized(h, VCFCutoff);
  SendCc(h, 1, 100);
  h.Tick();
  EXPECT_EQ(Normalized(h, VCFCutoff), cutoff);
  const auto wheel = [&] {
    for (const PageControlValue& c : ControlValuesIn(h.TakeScripts()))
      if (c.ctrlTag == Morva7::kModWheelTag) return c.value;
    return -1.0;
  };
  EXPECT_NEAR(wheel(), 100 / 127.0, 1e-6);

  M(h).AssignCc(VCFCutoff, 1);
  EXPECT_EQ(M(h).CcCacheEntry(VCFCutoff), 1);
  SendCc(h, 1, 40);
  h.Tick();
  EXPECT_NEAR(Normalized(h, VCFCutoff), 40 / 127.0, 1e-9);
  EXPECT_NEAR(wheel(), 40 / 127.0, 1e-6);
}

TEST(CcMap, AssignmentsAreRangeCheckedAndClearedTogether) {
  PluginHarness h = MakeMorvaHarness();
  Ready(h, midilink::kKnobJump);
  M(h).AssignCc(5, 20);
  M(h).AssignCc(6, 21);
  M(h).AssignCc(kNumSynthParams, 22);  // not a synth parameter: nothing happens
  EXPECT_EQ(M(h).CcCacheEntry(5), 20);
  EXPECT_EQ(h.Api().ParamAt(CcAssignIndex(5))->Value(), 20.0);
  M(h).AssignCc(5, 200);  // not a controller: clears
  EXPECT_EQ(M(h).CcCacheEntry(5), -1);
  EXPECT_EQ(h.Api().ParamAt(CcAssignIndex(5))->Value(), -1.0);
  M(h).AssignCc(RevSelect, 30);  // a stored assignment of 17 is still honoured and cleared
  M(h).ClearAllCcAssignments();
  for (int i = 0; i < kNumSynthParams; ++i) ASSERT_EQ(M(h).CcCacheEntry(i), -1) << i;
}

TEST(CcMap, ChannelModeControllersNeverDriveAParameter) {
  PluginHarness h = MakeMorvaHarness();
  Ready(h, midilink::kKnobJump);
  for (int cc = 120; cc <= 127; ++cc) {
    h.SetParamFromUI(CcAssignIndex(VCFCutoff), (cc + 1) / 128.0);
    ASSERT_EQ(M(h).CcCacheEntry(VCFCutoff), cc);
    const double before = Normalized(h, VCFCutoff);
    SendCc(h, cc, before > 0.5 ? 0 : 127);
    EXPECT_EQ(Normalized(h, VCFCutoff), before) << cc;
  }
}

TEST(CcMap, TwoParametersOnOneControllerKeepTheirOwnTakeover) {
  PluginHarness h = MakeMorvaHarness();
  Ready(h, midilink::kKnobPickUp);
  h.SetParamFromUI(VCFCutoff, 0.2);     // at 25.4 of 127
  h.SetParamFromUI(VCFResonance, 0.8);  // at 101.6 of 127
  const double resonance = Normalized(h, VCFResonance);
  M(h).AssignCc(VCFCutoff, 10);
  M(h).AssignCc(VCFResonance, 10);
  SendCc(h, 10, 20);
  SendCc(h, 10, 30);  // sweeps past the cutoff only
  EXPECT_NEAR(Normalized(h, VCFCutoff), 30 / 127.0, 1e-9);
  EXPECT_EQ(Normalized(h, VCFResonance), resonance);
  SendCc(h, 10, 110);  // the cutoff follows; the sweep 30..110 catches the resonance
  EXPECT_NEAR(Normalized(h, VCFCutoff), 110 / 127.0, 1e-9);
  EXPECT_NEAR(Normalized(h, VCFResonance), 110 / 127.0, 1e-9);
}

TEST(CcMap, LearningWithoutAValidTargetMovesAndCapturesNothing) {
  const int targets[] = {-1, RevSelect, kLowerToneBase, 189, 1000};
  for (const int target : targets) {
    SCOPED_TRACE(target);
    PluginHarness h = MakeMorvaHarness();
    Ready(h, midilink::kKnobJump);
    M(h).AssignCc(VCFCutoff, 12);
    const double before = Normalized(h, VCFCutoff);
    M(h).SetMidiLearnActive(true);
    M(h).SetMidiLearnTarget(target);
    EXPECT_EQ(M(h).MidiLearnTarget(), -1);
    SendCc(h, 12, before > 0.5 ? 0 : 127);
    h.Tick();
    EXPECT_EQ(Normalized(h, VCFCutoff), before);
    EXPECT_TRUE(MessagesTagged(h.TakeScripts(), Morva7::kMidiLearnStateTag).empty());
    for (int i = 0; i < kNumSynthParams; ++i) ASSERT_EQ(M(h).CcCacheEntry(i), i == VCFCutoff ? 12 : -1);
  }
}

TEST(CcMap, ACaptureIsAssignedOnTheNextTickWithOneLearnState) {
  PluginHarness h = MakeMorvaHarness();
  Ready(h, midilink::kKnobJump);
  M(h).AssignCc(VCFResonance, 20);  // learning moves no mapped parameter either
  const double resonance = Normalized(h, VCFResonance);
  M(h).SetMidiLearnActive(true);
  M(h).SetMidiLearnTarget(5);
  ASSERT_EQ(M(h).MidiLearnTarget(), 5);
  SendCc(h, 20, 127);
  SendCc(h, 20, 0);
  EXPECT_EQ(M(h).CcCacheEntry(5), -1);  // not before the tick
  h.TakeScripts();
  h.Tick();
  EXPECT_EQ(M(h).CcCacheEntry(5), 20);
  EXPECT_EQ(M(h).MidiLearnTarget(), -1);
  EXPECT_TRUE(M(h).MidiLearnActive());
  EXPECT_EQ(Normalized(h, VCFResonance), resonance);
  const auto states = MessagesTagged(h.TakeScripts(), Morva7::kMidiLearnStateTag);
  ASSERT_EQ(states.size(), 1u);
  const auto expected =
      nlohmann::json::parse(R"({"active":true,"assignments":{"5":20,")" + std::to_string(VCFResonance) +
                            R"(":20},"selectedParamIdx":null})");
  EXPECT_EQ(nlohmann::json::parse(states[0].Text()), expected);

  M(h).SetMidiLearnActive(false);
  SendCc(h, 20, 64);  // drives both again
  EXPECT_NEAR(Normalized(h, 5), 64 / 127.0, 1e-2);
}

TEST(CcMap, AKnobSweepIsOnePageUpdatePerTickAndStaysOffTheHostPath) {
  PluginHarness h = MakeMorvaHarness();
  Ready(h, midilink::kKnobJump);
  M(h).AssignCc(MasterVolume, 7);
  h.TakeScripts();
  for (int v = 0; v < 100; ++v) h.PushMidi(MidiMsg::ControlChange(0, 7, v));
  h.RenderBlocks(1);
  // Applied at once by the audio thread, as the engines' owner.
  EXPECT_FALSE(M(h).ParamChangePending(MasterVolume));
  const double volume = h.Api().ParamAt(MasterVolume)->Value();
  const double patch = h.Api().ParamAt(PatchVolume)->Value();
  EXPECT_NEAR(M(h).LevelTarget(), std::pow(10.0, (volume + patch) / 20.0), 1e-9);
  h.Tick();
  const auto scripts = h.TakeScripts();
  std::vector<PageParamValue> updates;
  for (const PageParamValue& p : ParamValuesIn(scripts))
    if (p.index == MasterVolume) updates.push_back(p);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_NEAR(updates[0].normalized, 99 / 127.0, 1e-6);
  EXPECT_TRUE(MessagesTagged(scripts, kParamRealValueTag).empty());
}

TEST(CcMap, TheCacheFollowsRebuildsAndEveryAssignmentChange) {
  PluginHarness h = MakeMorvaHarness();
  Ready(h, midilink::kKnobScaling);
  struct Case {
    double real;
    int cache;
  };
  for (const Case c : {Case{63.6, 64}, Case{-0.4, 0}, Case{-0.6, -1}, Case{127.0, 127}}) {
    SetParamReal(h, CcAssignIndex(9), c.real);
    M(h).OnReset();  // rebuilds the cache
    EXPECT_EQ(M(h).CcCacheEntry(9), c.cache) << c.real;
  }
}

}  // namespace
}  // namespace mv7::test

namespace mv7::test {
namespace {

TEST(CcMapRequests, LearnRequestsReachTheMapAndAnswerWithTheState) {
  PluginHarness h = MakeMorvaHarness();
  Ready(h, midilink::kKnobJump);
  Morva7& m = M(h);
  h.TakeScripts();
  EXPECT_TRUE(m.HandleMidiLearnRequest(R"({"op":"setActive","active":true})"));
  EXPECT_TRUE(m.HandleMidiLearnRequest(R"({"op":"selectTarget","paramIdx":9})"));
  EXPECT_EQ(m.MidiLearnTarget(), 9);
  EXPECT_TRUE(m.HandleMidiLearnRequest(R"({"op":"assign","paramIdx":5,"cc":128})"));
  EXPECT_EQ(m.CcCacheEntry(5), -1);
  EXPECT_EQ(m.MidiLearnTarget(), -1);  // cleared even when nothing was assigned
  EXPECT_TRUE(m.HandleMidiLearnRequest(R"({"op":"assign","paramIdx":17,"cc":3})"));
  EXPECT_EQ(m.CcCacheEntry(RevSelect), -1);
  EXPECT_TRUE(m.HandleMidiLearnRequest(R"({"op":"assign","paramIdx":5,"cc":3})"));
  EXPECT_EQ(m.CcCacheEntry(5), 3);

  m.AssignCc(RevSelect, 4);  // e.g. from an older state: clearTarget still removes it
  EXPECT_TRUE(m.HandleMidiLearnRequest(R"({"op":"clearTarget","paramIdx":17})"));
  EXPECT_EQ(m.CcCacheEntry(RevSelect), -1);
  EXPECT_TRUE(m.HandleMidiLearnRequest(R"({"op":"clearAll"})"));
  EXPECT_EQ(m.CcCacheEntry(5), -1);
  EXPECT_FALSE(m.HandleMidiLearnRequest(R"({"op":"rename"})"));
  EXPECT_FALSE(m.HandleMidiLearnRequest("not json"));

  const auto states = MessagesTagged(h.TakeScripts(), Morva7::kMidiLearnStateTag);
  ASSERT_EQ(states.size(), 7u);
  EXPECT_EQ(nlohmann::json::parse(states[1].Text()).at("selectedParamIdx"), 9);
  EXPECT_EQ(nlohmann::json::parse(states[4].Text()).at("assignments"), nlohmann::json({{"5", 3}}));
  EXPECT_EQ(nlohmann::json::parse(states[6].Text()),
            nlohmann::json::parse(R"({"active":true,"assignments":{},"selectedParamIdx":null})"));
}

TEST(CcMapRequests, MutatedRequestsNeverLearnOutsideTheLearnableSet) {
  PluginHarness h = MakeMorvaHarness();
  Ready(h, midilink::kKnobJump);
  Morva7& m = M(h);
  const std::string seeds[] = {
      R"({"op":"assign","paramIdx":17,"cc":20})", R"({"op":"assign","paramIdx":66,"cc":1})",
      R"({"op":"selectTarget","paramIdx":65})", R"({"op":"clearTarget","paramIdx":188})",
      R"({"op":"setActive","active":true})"};
  const unsigned seed = 0x2180u;
  std::cout << "fuzz seed " << seed << "\n";
  std::mt19937 rng(seed);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int runs = 0;
  for (; runs < 3000 && std::chrono::steady_clock::now() < deadline; ++runs) {
    const std::string text = MutateJsonText(seeds[runs % 5], rng);
    ASSERT_NO_THROW(m.HandleMidiLearnRequest(text)) << text;
    if (runs % 64 == 0) h.TakeScripts();
  }
  EXPECT_GT(runs, 200);
  EXPECT_EQ(m.CcCacheEntry(RevSelect), -1);
  EXPECT_EQ(m.CcCacheEntry(kLowerToneBase), -1);
  for (int i = 0; i < kNumSynthParams; ++i) {
    ASSERT_GE(m.CcCacheEntry(i), -1);
    ASSERT_LE(m.CcCacheEntry(i), 127);
  }
  const int target = m.MidiLearnTarget();
  EXPECT_TRUE(target == -1 || midilink::IsLearnableParam(target));
}

}  // namespace
}  // namespace mv7::test
