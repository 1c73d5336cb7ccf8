// The user-interface thread changes parameters while the audio thread renders, as a page does
// with a running host. Each round the UI thread sets a group of watched parameters several times
// and then publishes the round; the first block that starts after the publication must find
// every watched parameter's latest value in the engines (checked on the audio thread, which
// owns them). Meanwhile the UI thread keeps turning other knobs, so marks and sweeps overlap
// all the time. Built under ThreadSanitizer by the tsan preset, which reports any engine write
// from the wrong thread as a data race.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "plugin/Morva7Fixture.h"
#include "plugin/ToneParamMapping.h"

namespace mv7::test {
namespace {

using plugin::Morva7;
using namespace params;
using dsp::VoiceEnvelope;

struct Expected {
  double env1Attack = 0.0;   // upper, every voice
  double env2Sustain = 0.0;  // lower, every voice
  int polyphony = 0;
  bool bypass0 = false;
  double level = 0.0;
  int keyMode = 0;
  dsp::EffectType slot1 = dsp::EffectType::Off;
};

// Mismatches between the engines and `e`, read on the audio thread.
int Mismatches(Morva7& m, const Expected& e) {
  int bad = 0;
  for (int v = 0; v < dsp::ToneEngine::kNumVoices; ++v) {
    bad += m.Upper().VoiceAt(v).Env(VoiceEnvelope::Env1Pitch).Attack() != e.env1Attack;
    bad += m.Lower().VoiceAt(v).Env(VoiceEnvelope::Env2Vca).Sustain() != e.env2Sustain;
  }
  bad += m.Upper().Polyphony() != e.polyphony || m.Lower().Polyphony() != e.polyphony;
  bad += m.Rack().SlotBypassed(0) != e.bypass0;
  bad += std::fabs(m.LevelTarget() - e.level) > 1e-12;
  bad += m.KeyModeSetting() != e.keyMode;
  bad += m.Rack().Slot(1)->Type() != e.slot1;
  return bad;
}

TEST(DispatchThreads, EveryUiChangeIsAppliedBeforeTheNextBlock) {
  constexpr int kRounds = 120;
  PluginHarness h = MakeMorvaHarness();
  h.Reset(48000.0, 32);
  Morva7& m = h.Plugin<Morva7>();
  ASSERT_TRUE(m.ProcessingActive());

  Expected expected[kRounds + 1];
  std::atomic<int> published{0};  // the last round whose changes are complete
  std::atomic<int> checked{0};    // the last round the audio thread verified
  std::atomic<int> mismatches{0};
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};

  std::thread audio([&] {
    h.PushMidi(MidiMsg{0, 0x90, 48, 100});
    h.PushMidi(MidiMsg{0, 0x90, 55, 90});
    while (!stop.load(std::memory_order_acquire)) {
      const int round = published.load(std::memory_order_acquire);  // complete before this block
      h.RenderBlocks(1);
      if (blocks.fetch_add(1) % 256 == 0) h.ClearOutput();
      if (round > checked.load(std::memory_order_relaxed)) {
        mismatches.fetch_add(Mismatches(m, expected[round]));
        checked.store(round, std::memory_order_release);
      }
    }
  });

  std::mt19937 rng(20261212);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  auto unit = [&] { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);

  for (int round = 1; round <= kRounds; ++round) {
    Expected& e = expected[round];
    for (int repeat = 0; repeat < 3; ++repeat) {  // only the last of each counts
      const int attack = pick(21), sustain = pick(21), poly = pick(5), key = pick(4), type = pick(13);
      const bool bypass = pick(2) != 0;
      const double volume = unit();
      h.SetParamFromUI(Env1Attack, attack / 20.0);
      h.SetParamFromUI(Env2Sustain + kToneParamCount, sustain / 20.0);
      h.SetParamFromUI(GlobalPolyphony, poly / 4.0);
      h.SetParamFromUI(SlotBypassIndex(0), bypass ? 1.0 : 0.0);
      h.SetParamFromUI(MasterVolume, volume);
      h.SetParamFromUI(KeyMode, key / 3.0);
      h.SetParamFromUI(SlotTypeIndex(1), type / 15.0);
      // The knob position the engine gets is the stored value's (snapped to its step).
      const double attackKnob = h.Api().ParamAt(Env1Attack)->NormalizedValue() * 100.0;
      const double sustainKnob = h.Api().ParamAt(Env2Sustain + kToneParamCount)->NormalizedValue() * 100.0;
      e.env1Attack = plugin::EvalCurve(plugin::AttackTimeCurve(), attackKnob);
      e.env2Sustain = plugin::EvalCurve(plugin::Env2SustainCurve(), sustainKnob);
      e.polyphony = plugin::PolyphonyFromChoice(poly);
      e.bypass0 = bypass;
      e.level = std::exp(h.Api().ParamAt(MasterVolume)->Value() * 0.1151292546497);
      e.keyMode = key;
      e.slot1 = static_cast<dsp::EffectType>(type);
    }
    published.store(round, std::memory_order_release);
    // Other knobs keep moving while the audio thread catches up.
    while (checked.load(std::memory_order_acquire) < round) {
      const int tone = kUpperToneBase + 1 + pick(2 * kToneParamCount - 1);
      if (tone != Env1Attack && tone != Env2Sustain + kToneParamCount) h.SetParamFromUI(tone, unit());
      h.SetParamFromUI(SlotValueIndex(pick(5), pick(8)), unit());
      h.SetParamFromUI(CcAssignIndex(pick(kNumSynthParams)), unit());
      if (std::chrono::steady_clock::now() > deadline) break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the audio thread stopped checking at round " << checked.load();
      break;
    }
  }
  stop.store(true, std::memory_order_release);
  audio.join();

  EXPECT_EQ(checked.load(), kRounds);
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace mv7::test
