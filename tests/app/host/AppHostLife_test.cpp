// The host's life: the process-wide singleton, the start-up order, and the instrument itself
// (the default plug-in) playing through the host on fake devices with a buffer size that is not
// a multiple of the block.
#include <gtest/gtest.h>

#include <cmath>

#include "plugin/Morva7.h"
#include "tests/app/host/HostRig.h"

using mv7::app::IPlugAPPHost;
using mv7::test::HostRig;
using mv7::test::TestPlugin;

TEST(AppHostLife, OneHostPerProcessMadeByCreateAndHandedOverByTakeInstance) {
  HostRig rig;
  EXPECT_EQ(IPlugAPPHost::Instance(), nullptr);
  IPlugAPPHost* first = IPlugAPPHost::Create(rig.Services(), mv7::test::FactoryOf<TestPlugin>());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(IPlugAPPHost::Instance(), first);
  ASSERT_TRUE(first->StartUp());
  ASSERT_TRUE(first->ReopenAudio());

  // A second host replaces the first, which is destroyed (its stream stopped) after it.
  IPlugAPPHost* second = IPlugAPPHost::Create(rig.Services(), mv7::test::FactoryOf<TestPlugin>());
  EXPECT_EQ(IPlugAPPHost::Instance(), second);
  EXPECT_EQ(rig.audio.LiveObjects(), 0);
  EXPECT_EQ(rig.audio.Events(), (std::vector<std::string>{"open", "start", "abort", "close"}));

  std::unique_ptr<IPlugAPPHost> taken = IPlugAPPHost::TakeInstance();
  EXPECT_EQ(taken.get(), second);
  EXPECT_EQ(IPlugAPPHost::Instance(), nullptr);
}

TEST(AppHostLife, StartUpNamesTheHostAppliesEveryParameterAndStartsTheIdleTimer) {
  HostRig rig;
  auto& host = rig.Make<TestPlugin>();
  auto& plugin = rig.Plugin<TestPlugin>();
  EXPECT_EQ(host.Processor().BlockSize(), 512) << "before any stream";
  EXPECT_GE(rig.loop.ActiveTimerCount(), 1);
  plugin.paramChanges.clear();
  ASSERT_TRUE(host.StartUp());
  EXPECT_EQ(host.Plugin().HostName(), "standalone");
  EXPECT_EQ(plugin.paramChanges, (std::vector<int>{TestPlugin::kGain, TestPlugin::kMode}));
  EXPECT_TRUE(std::filesystem::exists(rig.ini)) << "settings.ini is written at start-up";
  EXPECT_EQ(rig.audio.OpenedRequests().size(), 0u) << "start-up opens no stream";
  EXPECT_FALSE(host.AudioStreamRunning());
  ASSERT_TRUE(host.ReopenAudio());
  EXPECT_TRUE(host.AudioStreamRunning());
}

TEST(AppHostLife, TheInstrumentPlaysThroughTheHost) {
  HostRig rig;
  rig.midi.SetInputPorts({"Keys"});
  rig.midi.SetOutputPorts({"Synth"});
  rig.WriteIni("[audio]\nsr=48000\n[midi]\nindev=Keys\noutdev=Synth\n");
  rig.host = std::make_unique<IPlugAPPHost>(rig.Services());  // the default plug-in
  auto& host = *rig.host;
  ASSERT_NO_THROW(host.App().Plugin<iplug::AppPlugin<mv7::plugin::Morva7>>());
  ASSERT_TRUE(host.StartUp());
  rig.audio.SetGrantedFrames(96);
  ASSERT_TRUE(host.ReopenAudio());
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(rig.audio.RunCallback(96));
  rig.audio.ClearOutputs();

  ASSERT_EQ(rig.midi.Deliver("Keys", {0x90, 69, 100}), 1);
  for (int i = 0; i < 150; ++i) ASSERT_TRUE(rig.audio.RunCallback(96));  // 0.3 s
  EXPECT_EQ(rig.audio.GuardViolations(), 0);
  double energy = 0.0;
  std::size_t frames = 0;
  for (const auto& b : rig.audio.Outputs()) {
    for (double v : b.samples) {
      ASSERT_TRUE(std::isfinite(v));
      energy += v * v;
    }
    frames += b.frames;
  }
  EXPECT_GT(std::sqrt(energy / (2.0 * frames)), 0.02) << "the note sounds";
  EXPECT_EQ(rig.midi.Sent("Synth"), (std::vector<std::vector<std::uint8_t>>{{0x90, 69, 100}})) << "MIDI thru";
}
