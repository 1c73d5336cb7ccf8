// The controller map under two threads: the audio thread plays mapped and learned controllers
// into the plug-in and renders, while the user-interface thread assigns, clears, loads map
// files, switches the knob mode and learning, and ticks. Built under ThreadSanitizer by the tsan preset,
// which reports any unsynchronised access; afterwards the cache must match the assignment parameters.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "common/TestEnv.h"
#include "platform/fakes/DialogsFake.h"
#include "plugin/Morva7Fixture.h"

namespace mv7::test {
namespace {

using plugin::Morva7;
using namespace params;

TEST(CcMapThreads, ControllersOnTheAudioThreadWhileTheUiChangesTheMap) {
  platform::DialogsFake dialogs;  // the load's chooser; outlives the plug-in
  PluginHarness h([&dialogs](const iplug::InstanceInfo& info) {
    iplug::InstanceInfo withDialogs = info;
    withDialogs.dialogs = &dialogs;
    return plugin::CreatePluginInstance(withDialogs);
  });
  const std::filesystem::path map = MakeTempDir("maps") / "map.mvm";
  std::ofstream(map) << R"({"kind":"midi-map","assignments":[{"paramIdx":)" << VCFCutoff
                     << R"(,"cc":3},{"paramIdx":5,"cc":3},{"paramIdx":0,"cc":7}]})";
  h.Reset(48000.0, 32);
  h.OpenEditor();
  Morva7& m = h.Plugin<Morva7>();
  const int mapped[] = {VCFCutoff, VCFResonance, MasterVolume, Env1Attack + kToneParamCount, 5};

  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    std::mt19937 rng(29);
    std::uniform_int_distribution<int> value(0, 127), controller(0, 15);
    iplug::IPlugProcessor& p = h.Processor();
    while (!stop.load(std::memory_order_acquire)) {
      for (int k = 0; k < 8; ++k) p.HandleMidiMsg(MidiMsg::ControlChange(0, controller(rng), value(rng)));
      h.RenderBlocks(1);
      if (blocks.fetch_add(1) % 256 == 0) h.ClearOutput();
    }
  });

  std::mt19937 rng(30);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (int round = 0; round < 400 && std::chrono::steady_clock::now() < deadline; ++round) {
    for (const int i : mapped) m.AssignCc(i, pick(16));
    m.SetKnobMode(pick(4));
    if (round % 5 == 0) {
      m.SetMidiLearnActive(true);
      m.SetMidiLearnTarget(mapped[pick(5)]);
    } else if (round % 5 == 2) {
      m.SetMidiLearnActive(false);
    }
    if (round % 50 == 49) m.ClearAllCcAssignments();
    if (round % 25 == 12) {
      dialogs.QueueFileAnswer(map);
      EXPECT_TRUE(m.HandleMidiLearnRequest(R"({"op":"load"})"));
    }
    h.Tick();
  }
  while (blocks.load() < 200 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  stop.store(true, std::memory_order_release);
  audio.join();
  EXPECT_GE(blocks.load(), 200) << "the audio thread fell behind";

  h.Tick();
  for (int i = 0; i < kNumSynthParams; ++i) {
    const double real = h.Api().ParamAt(CcAssignIndex(i))->Value();
    ASSERT_EQ(m.CcCacheEntry(i), real < 0 ? -1 : static_cast<int>(real + 0.5)) << i;
  }
}

}  // namespace
}  // namespace mv7::test
