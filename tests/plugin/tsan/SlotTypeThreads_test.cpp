// Effect instances made on two threads: the user-interface thread changes the five slots' types
// (and the reverbs' modes) a thousand times while the audio thread renders and its process calls
// carry the host's automation of the same slots. Under ThreadSanitizer (the tsan preset) any
// instance touched by two threads at once is a reported race; under AddressSanitizer (asan) an
// instance that is never freed is a reported leak. At the end every slot plays the type stored.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "dsp/effects/EffectBase.h"
#include "plugin/Morva7Fixture.h"
#include "plugin/framework/AudioThreadScope.h"

namespace mv7::test {
namespace {

using plugin::Morva7;
using namespace params;

TEST(SlotTypeThreads, PageAndAutomationChangeTypesWhileAudioRenders) {
  constexpr int kPageChanges = 1000;
  PluginHarness h = MakeMorvaHarness();
  h.Reset(48000.0, 64);
  Morva7& m = h.Plugin<Morva7>();
  h.PushMidi(MidiMsg::NoteOn(0, 60, 100));

  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> type(0, 15), slot(0, 4);
    while (!stop.load(std::memory_order_acquire)) {
      iplug::ProcessCallScope call;
      if (blocks.load() % 3 == 0) {  // the host's automation, handed over inside the call
        const int index = SlotTypeIndex(slot(rng));
        iplug::IParam& p = *h.Api().ParamAt(index);
        p.Set(type(rng));
        h.Api().OnParamChange(index, ParamChangeSource::Host);
      }
      h.RenderBlocks(1);
      if (blocks.fetch_add(1) % 256 == 0) h.ClearOutput();
    }
  });

  std::mt19937 rng(17);
  std::uniform_int_distribution<int> type(0, 15), slot(0, 4), mode(0, 2);
  for (int i = 0; i < kPageChanges; ++i) {
    const int s = slot(rng);
    h.SetParamFromUI(SlotTypeIndex(s), type(rng) / 15.0);
    if (i % 5 == 0) h.SetParamFromUI(SlotValueIndex(s, 0), mode(rng) / 2.0);  // a reverb's mode
  }
  while (blocks.load() < 200) std::this_thread::yield();
  stop.store(true, std::memory_order_release);
  audio.join();

  // With the threads gone: the worker finishes, and one block installs what it made.
  m.HandOver().WaitUntilServed();
  h.RenderBlocks(1);
  m.HandOver().WaitUntilServed();
  h.RenderBlocks(1);
  for (int s = 0; s < 5; ++s) {
    int stored = static_cast<int>(m.ParamAt(SlotTypeIndex(s))->Value());
    if (stored > 12) stored = 0;
    dsp::EffectSlot& playing = *m.Rack().Slot(s);
    EXPECT_EQ(static_cast<int>(playing.Type()), stored) << "slot " << s;
    EXPECT_EQ(playing.Active() != nullptr, stored != 0) << "slot " << s;
  }
}

}  // namespace
}  // namespace mv7::test
