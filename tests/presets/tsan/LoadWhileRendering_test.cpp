// Loads while the audio thread renders: the page loads patches and tones (each asking for a
// mute gap, notes off and an effect reset) while blocks render with notes playing and a reverb
// in a slot. Under ThreadSanitizer (the tsan preset) any engine state touched by both threads
// is a reported race. At the end every load's resets have been done by the audio thread.
#include <atomic>
#include <thread>

#include "dsp/effects/EffectBase.h"
#include "plugin/framework/AudioThreadScope.h"
#include "presets/PresetTestSupport.h"

namespace mv7::test {
namespace {

using nlohmann::json;
using plugin::Morva7;
using namespace params;

TEST(LoadWhileRendering, LoadsHandTheirResetsToTheAudioThread) {
  PluginHarness h = MakeMorvaHarness();
  OpenAndRun(h);
  Morva7& m = h.Plugin<Morva7>();
  const int type = SlotTypeIndex(0);
  h.SetParamFromUI(type, h.Api().ParamAt(type)->NormalizeValue(static_cast<double>(dsp::EffectType::Reverb)));
  m.HandOver().WaitUntilServed();
  WriteText(presets::GetPresetRoot() / "Bank/A.mvp",
            json{{"format", "com.morva7.patch"},
                 {"kind", "patch"},
                 {"patch", {{"params", {{"patch.fx1.type", 10.0 / 15.0}}}}}}
                .dump());
  h.PushMidi(MidiMsg::NoteOn(0, 60, 100));

  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    int note = 0;
    while (!stop.load(std::memory_order_acquire)) {
      iplug::ProcessCallScope call;
      if (blocks.load() % 8 == 0) h.PushMidi(MidiMsg::NoteOn(0, 48 + (note++ % 24), 100));
      h.RenderBlocks(1);
      if (blocks.fetch_add(1) % 256 == 0) h.ClearOutput();
    }
  });

  const char* loads[] = {
      R"({"operation":"loadPatch","path":"builtin:init"})",
      R"({"operation":"loadPatch","path":"Bank/A.mvp"})",
      R"({"operation":"loadTone","slot":"lower","source":"upper","path":"Bank/A.mvp"})",
      R"({"operation":"loadTone","slot":"upper","path":"builtin:init"})",
  };
  for (int i = 0; i < 200; ++i) {
    m.HandlePresetAction(loads[i % 4]);
    if (i % 20 == 0) h.TakeScripts();
    const long seen = blocks.load();
    while (blocks.load() < seen + 2) std::this_thread::yield();
  }
  // The last load's resets wait for its gap's silence; the audio thread gets there.
  while (m.LoadSilencePending() || m.MuteGapRemaining() > 0) std::this_thread::yield();
  stop.store(true, std::memory_order_release);
  audio.join();
  m.HandOver().WaitUntilServed();
  h.RenderBlocks(1);
  EXPECT_FALSE(m.LoadSilencePending());
  EXPECT_TRUE(AllFinite(h.Output(0)));
}

}  // namespace
}  // namespace mv7::test
