// The rule for parameter changes under every thread that makes them at once: the user-interface
// thread turns knobs, the audio thread's process calls carry the host's automation (changed
// inside the call, outside any block) and render while the host has them active, and a host
// thread keeps deactivating, activating and resetting between the blocks, as a host does while
// the user changes the sample rate. Built under ThreadSanitizer by the tsan preset, which
// reports any engine write from two threads at once as a data race; at the end, with the
// threads gone, one block must leave every watched engine value as the stored values say.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "plugin/Morva7Fixture.h"
#include "plugin/ToneParamMapping.h"
#include "plugin/framework/AudioThreadScope.h"

namespace mv7::test {
namespace {

using plugin::Morva7;
using namespace params;
using dsp::VoiceEnvelope;

TEST(ParamRuleThreads, UiHostAutomationAndActivationNeverMeetInTheEngines) {
  constexpr int kActivationCycles = 40;
  PluginHarness h = MakeMorvaHarness();
  h.Reset(48000.0, 32);
  Morva7& m = h.Plugin<Morva7>();

  std::atomic<bool> hostActive{true};  // the host's own view: blocks render only while set
  std::atomic<bool> rendering{false};  // the audio thread is past its check and may render
  std::atomic<bool> stop{false};
  std::atomic<long> calls{0}, rendered{0};
  std::atomic<bool> hostDone{false};

  std::thread audio([&] {
    std::mt19937 rng(411);
    std::uniform_int_distribution<int> grid(0, 20);  // knob positions the curves list exactly
    const int automated[] = {Env1Attack, MasterVolume, KeyMode, VCFCutoff + kToneParamCount,
                             SlotValueIndex(2, 3)};
    while (!stop.load(std::memory_order_acquire)) {
      iplug::ProcessCallScope call;
      // Host automation, as the plug-in wrapper hands it over between the pieces of a block.
      const int index = automated[calls.fetch_add(1) % 5];
      iplug::IParam& p = *h.Api().ParamAt(index);
      if (p.Set(p.ValueFromNormalized(grid(rng) / 20.0)) != p.Value())
        h.Api().OnParamChange(index, ParamChangeSource::Host);
      rendering.store(true);
      if (hostActive.load()) {
        h.RenderBlocks(1);
        if (rendered.fetch_add(1) % 256 == 0) h.ClearOutput();
      }
      rendering.store(false);
    }
  });

  std::thread host([&] {
    for (int cycle = 0; cycle < kActivationCycles && !stop.load(); ++cycle) {
      hostActive.store(false);
      while (rendering.load()) std::this_thread::yield();  // the block under way ends first
      m.OnActivate(false);
      m.OnActivate(true);
      if (cycle % 4 == 0) h.Processor().OnReset();
      hostActive.store(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    hostDone.store(true);
  });

  std::mt19937 rng(97);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!hostDone.load() || calls.load() < 2000 || rendered.load() < 200) {
    h.SetParamFromUI(Env2Sustain + kToneParamCount, pick(21) / 20.0);
    h.SetParamFromUI(GlobalPolyphony, pick(5) / 4.0);
    h.SetParamFromUI(SlotBypassIndex(0), pick(2));
    h.SetParamFromUI(Env1Attack, pick(21) / 20.0);
    h.SetParamFromUI(SlotTypeIndex(1), pick(13) / 15.0);
    if (std::chrono::steady_clock::now() > deadline) break;
  }
  host.join();
  stop.store(true, std::memory_order_release);
  audio.join();
  ASSERT_GE(calls.load(), 2000) << "the audio thread fell behind";
  ASSERT_GE(rendered.load(), 200);

  // Quiet now: one block takes whatever is still marked.
  ASSERT_TRUE(m.ProcessingActive());
  h.RenderBlocks(1);
  auto knob = [&](int i) { return h.Api().ParamAt(i)->NormalizedValue() * 100.0; };
  for (int v = 0; v < dsp::ToneEngine::kNumVoices; ++v) {
    EXPECT_EQ(m.Upper().VoiceAt(v).Env(VoiceEnvelope::Env1Pitch).Attack(),
              plugin::EvalCurve(plugin::AttackTimeCurve(), knob(Env1Attack)));
    EXPECT_EQ(m.Lower().VoiceAt(v).Env(VoiceEnvelope::Env2Vca).Sustain(),
              plugin::EvalCurve(plugin::Env2SustainCurve(), knob(Env2Sustain + kToneParamCount)));
  }
  const int polyphony = plugin::PolyphonyFromChoice(h.Api().ParamAt(GlobalPolyphony)->Value());
  EXPECT_EQ(m.Upper().Polyphony(), polyphony);
  EXPECT_EQ(m.Lower().Polyphony(), polyphony);
  EXPECT_EQ(m.Rack().SlotBypassed(0), h.Api().ParamAt(SlotBypassIndex(0))->Value() != 0.0);
  EXPECT_EQ(static_cast<double>(m.Rack().Slot(1)->Type()), h.Api().ParamAt(SlotTypeIndex(1))->Value());
  EXPECT_EQ(m.KeyModeSetting(), static_cast<int>(h.Api().ParamAt(KeyMode)->Value()));
  EXPECT_NEAR(m.LevelTarget(),
              std::exp(h.Api().ParamAt(MasterVolume)->Value() * 0.1151292546497) *
                  std::exp(h.Api().ParamAt(PatchVolume)->Value() * 0.1151292546497),
              1e-12);
  EXPECT_FALSE(m.ParamChangePending(Env1Attack));
}

}  // namespace
}  // namespace mv7::test
