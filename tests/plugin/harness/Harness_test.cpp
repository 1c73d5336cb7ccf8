// The headless harness end to end: MIDI in, audio out, parameters from the page, values and
// MIDI back to the page on the 20 ms tick. Later plug-in tests rely on these paths.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plugin/harness/PluginHarness.h"
#include "plugin/harness/TestPlugin.h"

using mv7::test::PageMidi;
using mv7::test::PluginHarness;
using mv7::test::TestPlugin;

TEST(Harness, NotesPlayFromTheBlockTheyArriveIn) {
  PluginHarness h;
  h.Reset(44100.0, 32);
  auto& p = h.Plugin<TestPlugin>();
  EXPECT_EQ(p.resetCount, 1);
  EXPECT_EQ(h.Processor().SampleRate(), 44100.0);
  EXPECT_EQ(h.Processor().BlockSize(), 32);

  h.RenderBlocks(1);
  h.PushMidi(MidiMsg::NoteOn(0, 60, 100));
  h.RenderBlocks(2);
  h.PushMidi(MidiMsg::NoteOff(0, 60));
  h.RenderBlocks(1);
  ASSERT_EQ(h.Output(0).size(), 128u);
  ASSERT_EQ(h.Output(1).size(), 128u);
  EXPECT_EQ(h.FramesRendered(), 128);
  for (int i = 0; i < 128; ++i) {
    const double expected = (i >= 32 && i < 96) ? 0.5 : 0.0;  // Gain default 0.5 while held
    ASSERT_EQ(h.Output(0)[i], expected) << i;
    ASSERT_EQ(h.Output(1)[i], expected) << i;
  }
  EXPECT_EQ(p.midiReceived.size(), 2u);
  EXPECT_EQ(p.midiSentOut.size(), 2u) << "MIDI thru";
}

TEST(Harness, KnobOnThePageChangesTheSoundAndTellsTheHostAroundIt) {
  PluginHarness h;
  h.Reset(48000.0, 16);
  auto& p = h.Plugin<TestPlugin>();
  p.paramChanges.clear();
  h.PushMidi(MidiMsg::NoteOn(0, 60, 100));
  h.SetParamFromUI(TestPlugin::kGain, 0.25);
  h.RenderBlocks(1);
  EXPECT_EQ(h.Output(0).back(), 0.25);
  EXPECT_EQ(p.paramChanges, std::vector<int>{TestPlugin::kGain});
  EXPECT_EQ(p.paramsFromUI, std::vector<int>{TestPlugin::kGain});
  EXPECT_EQ(p.hostEdits, (std::vector<int>{1, -1}));
}

TEST(Harness, TickSendsAudioSideChangesAndMidiToThePage) {
  PluginHarness h;
  h.OpenEditor();
  ASSERT_NE(h.View(), nullptr);
  h.Reset(48000.0, 16);
  auto& p = h.Plugin<TestPlugin>();
  h.PushMidi(MidiMsg::NoteOn(1, 64, 90));
  h.PushMidi(MidiMsg::ControlChange(0, 7, 127));  // sets Gain on the audio thread
  h.RenderBlocks(1);
  EXPECT_TRUE(h.TakeScripts().empty()) << "nothing reaches the page before the tick";

  const int idleBefore = p.idleCount;
  h.Tick();
  EXPECT_EQ(p.idleCount, idleBefore + 1);
  const auto scripts = h.TakeScripts();
  const auto values = mv7::test::ParamValuesIn(scripts);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].index, TestPlugin::kGain);
  EXPECT_DOUBLE_EQ(values[0].normalized, 1.0);
  EXPECT_EQ(mv7::test::MidiIn(scripts), (std::vector<PageMidi>{{0x91, 64, 90}, {0xB0, 7, 127}}));
  // Parameter values come first in a tick, then MIDI.
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0].rfind("SPVFD(", 0), 0u);
}

TEST(Harness, OpeningTheEditorSendsTheSchemaAndEveryValue) {
  PluginHarness h;
  h.Api().OpenWindow(nullptr);
  auto* view = h.View();
  ASSERT_NE(view, nullptr);
  view->CompleteCreation();
  view->CompleteNavigation();
  const auto scripts = view->TakeScripts();
  const auto messages = mv7::test::MessagesIn(scripts);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].msgTag, -1);
  EXPECT_NE(messages[0].Text().find("\"name\":\"Gain\""), std::string::npos) << messages[0].Text();
  const auto values = mv7::test::ParamValuesIn(scripts);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_DOUBLE_EQ(values[0].normalized, 0.5);
  EXPECT_DOUBLE_EQ(values[1].normalized, 0.0);
}

TEST(Harness, MidiPlayedOnThePageReachesThePluginButIsNotEchoed) {
  PluginHarness h;
  h.OpenEditor();
  h.Reset(48000.0, 8);
  h.SendMidiFromPage(MidiMsg::NoteOn(0, 48, 100));
  h.RenderBlocks(1);
  EXPECT_EQ(h.Output(0)[0], 0.5);
  h.Tick();
  EXPECT_TRUE(mv7::test::MidiIn(h.TakeScripts()).empty());
}

TEST(Harness, SysExFromADeviceReachesThePluginWhole) {
  PluginHarness h;
  h.Reset(48000.0, 8);
  std::vector<std::uint8_t> bytes(512, 0x11);
  bytes.front() = 0xF0;
  bytes.back() = 0xF7;
  h.PushSysEx(bytes);
  h.RenderBlocks(1);
  auto& p = h.Plugin<TestPlugin>();
  ASSERT_EQ(p.sysExReceived.size(), 1u);
  EXPECT_EQ(p.sysExReceived[0], bytes);
}

TEST(Harness, EffectBuildPassesItsInputThroughTheGain) {
  PluginHarness h([](const iplug::InstanceInfo& info) { return std::make_unique<TestPlugin>(info, false); });
  h.SetInput([](int channel, std::int64_t frame) { return channel == 0 ? 1.0 : static_cast<double>(frame); });
  h.Reset(48000.0, 4);
  h.RenderBlocks(2);
  EXPECT_EQ(h.Output(0), std::vector<double>(8, 0.5));
  EXPECT_EQ(h.Output(1), (std::vector<double>{0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5}));
}

TEST(Harness, RenderingBeforeResetIsAMistake) {
  PluginHarness h;
  EXPECT_THROW(h.RenderBlocks(1), std::logic_error);
}

TEST(Harness, DestroyingTheHarnessStopsTheIdleTimer) {
  auto h = std::make_unique<PluginHarness>();
  EXPECT_EQ(h->Loop().ActiveTimerCount(), 1);
  EXPECT_TRUE(h->Api().IdleTimerRunning());
  const int before = iplug::RunningTimerCount();
  h.reset();
  EXPECT_EQ(iplug::RunningTimerCount(), before - 1);
}
