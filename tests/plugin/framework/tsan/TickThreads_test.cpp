// The API base's queues with their real threads: an "audio" thread queues MIDI and parameter
// changes for the editor while the user-interface thread ticks the idle timer. Everything
// arrives once, in order, and the tick's drain races with nothing (ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/fakes/ManualUiLoop.h"
#include "plugin/framework/IPlugAPIBase.h"

namespace {

PluginConfig Config() {
  PluginConfig c;
  c.nParams = 1;
  return c;
}

class Receiver : public iplug::IPlugAPIBase {
 public:
  explicit Receiver(mv7::platform::UiLoop* loop)
      : IPlugAPIBase(Config(), iplug::kApiStandalone, {loop, nullptr}) {
    ParamAt(0)->Define("Value", 0.0, 0.0, 1e9, 1.0);
  }
  void SendMidiMsgToUI(const MidiMsg& m) override { midi.push_back(m.offset); }
  void SendParamValueToUI(int, double value, bool) override { values.push_back(value); }
  void OnIdle() override { ++ticks; }
  std::vector<std::int32_t> midi;
  std::vector<double> values;
  int ticks = 0;
};

}  // namespace

TEST(TickThreads, AudioThreadQueuesWhileTheUiThreadTicks) {
  constexpr int kCount = 20'000;
  mv7::platform::ManualUiLoop loop;
  Receiver api(&loop);
  api.StartIdleTimer();
  std::atomic<bool> done{false};
  std::thread audio([&] {
    for (int i = 0; i < kCount; ++i) {
      while (!api.QueueMidiToUI(MidiMsg::Make(0x90, 60, 100, i))) std::this_thread::yield();
      // Parameter changes may be dropped when the ring is full, as on a real audio thread.
      api.QueueParamChangeToUI(0, i, false);
    }
    done = true;
  });
  while (!done || static_cast<int>(api.midi.size()) < kCount) {
    loop.Advance(20);
    // Let the producer run: on a loaded machine both threads may share one core.
    std::this_thread::yield();
    if (api.ticks > 50 * kCount) break;  // never spin for ever on a bug
  }
  audio.join();
  loop.Advance(20);
  // The producer may find the 512-slot ring full while a tick is busy draining MIDI, so earlier
  // values can be dropped; once the ring has drained, a change always gets through. (After the
  // join this thread is the only producer.)
  api.QueueParamChangeToUI(0, kCount, false);
  loop.Advance(20);

  ASSERT_EQ(static_cast<int>(api.midi.size()), kCount);
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(api.midi[static_cast<std::size_t>(i)], i);
  ASSERT_FALSE(api.values.empty());
  for (std::size_t i = 1; i < api.values.size(); ++i) ASSERT_LT(api.values[i - 1], api.values[i]);
  EXPECT_EQ(api.values.back(), static_cast<double>(kCount));
}
