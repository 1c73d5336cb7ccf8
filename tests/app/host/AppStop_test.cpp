// Stopping a running stream, with the device calling back on its own thread: exactly one more
// buffer is rendered and faded out to 0, later buffers are silent, then the stream is aborted
// and closed. A device that stopped calling back cannot hang the stop.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/app/host/HostRig.h"

using mv7::test::HostRig;
using mv7::test::LogText;
using mv7::test::SinePlugin;
using mv7::test::TestPlugin;

namespace {

void WaitForCallbacks(HostRig& rig, int count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (rig.audio.CallbackCount() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(rig.audio.CallbackCount(), count);
}

mv7::app::IPlugAPPHost& StartRunning(HostRig& rig, unsigned frames) {
  rig.audio.SetAutoRun(300);
  rig.audio.SetGrantedFrames(frames);
  rig.WriteIni("[audio]\nsr=48000\n");
  auto& host = rig.Make<SinePlugin>();
  EXPECT_TRUE(host.StartUp());
  EXPECT_TRUE(host.ReopenAudio());
  return host;
}

}  // namespace

TEST(AppStop, OneFadedBufferThenSilenceThenAbortAndClose) {
  for (unsigned n : {128u, 96u}) {
    SCOPED_TRACE(n);
    HostRig rig;
    auto& host = StartRunning(rig, n);
    WaitForCallbacks(rig, 6);
    host.StopAudioStream();
    EXPECT_EQ(rig.audio.Events(), (std::vector<std::string>{"open", "start", "abort", "close"}));
    EXPECT_EQ(rig.audio.CurrentState(), mv7::platform::AudioStreamState::kClosed);

    const auto out = rig.audio.Outputs();
    // The buffers before the faded one play at full level; the faded one ends at exactly 0.
    std::size_t faded = 0;
    std::int64_t frame = 0;
    for (std::size_t b = 1; b < out.size(); ++b) {
      frame += out[b - 1].frames;
      if (out[b].At(0, 0) != SinePlugin::Expected(frame, 48000.0)) {
        faded = b;
        break;
      }
    }
    ASSERT_GT(faded, 0u) << "no buffer was faded out";
    for (unsigned i = 0; i < n; ++i) {
      const double expected = SinePlugin::Expected(frame + i, 48000.0) * (n - 1 - i) / static_cast<double>(n);
      ASSERT_NEAR(out[faded].At(0, i), expected, 1e-15) << i;
    }
    EXPECT_EQ(out[faded].At(0, n - 1), 0.0);
    for (std::size_t b = faded + 1; b < out.size(); ++b) {
      for (unsigned i = 0; i < n; ++i) ASSERT_EQ(out[b].At(0, i), 0.0) << "buffer " << b << " frame " << i;
    }
    // Nothing was rendered after the faded buffer.
    EXPECT_EQ(host.SampleCounter(), (frame + n + 63) / 64 * 64);
    EXPECT_EQ(rig.audio.GuardViolations(), 0);
  }
}

TEST(AppStop, ADeviceThatStopsCallingBackIsAbortedAfterAboutHalfASecond) {
  HostRig rig;
  auto& host = StartRunning(rig, 64);
  WaitForCallbacks(rig, 3);
  rig.audio.SetStalled(true);
  const auto start = std::chrono::steady_clock::now();
  host.StopAudioStream();
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(450));
  EXPECT_LT(waited, std::chrono::milliseconds(2000));
  EXPECT_EQ(rig.audio.Events(), (std::vector<std::string>{"open", "start", "abort", "close"}));
  EXPECT_NE(LogText().find("StopAudioStream: no fade-out from the device"), std::string::npos);
}

TEST(AppStop, DestroyingTheHostStopsAudioAndClosesEveryMidiPort) {
  HostRig rig;
  rig.midi.SetInputPorts({"Keys A", "Keys B"});
  rig.midi.SetOutputPorts({"Synth"});
  rig.audio.SetAutoRun(300);
  rig.WriteIni("[audio]\nsr=48000\n[midi]\nindev=Keys A\tKeys B\noutdev=Synth\n");
  auto& host = rig.Make<SinePlugin>();
  ASSERT_TRUE(host.StartUp());
  ASSERT_TRUE(host.ReopenAudio());
  WaitForCallbacks(rig, 3);
  ASSERT_EQ(rig.midi.OpenInputs().size(), 2u);
  ASSERT_EQ(rig.midi.OpenOutputs(), std::vector<std::string>{"Synth"});

  rig.host.reset();
  EXPECT_EQ(rig.audio.Events(), (std::vector<std::string>{"open", "start", "abort", "close"}));
  EXPECT_EQ(rig.audio.LiveObjects(), 0);
  EXPECT_TRUE(rig.midi.OpenInputs().empty());
  EXPECT_TRUE(rig.midi.OpenOutputs().empty());
  EXPECT_EQ(rig.midi.LiveInputs(), 0);
  EXPECT_EQ(rig.midi.LiveOutputs(), 0);
  EXPECT_EQ(rig.midi.Deliver("Keys A", {0x90, 60, 100}), 0);
}

TEST(AppStop, MidiArrivingWhileTheHostShutsDownIsIgnoredSafely) {
  HostRig rig;
  rig.midi.SetInputPorts({"Keys"});
  rig.audio.SetAutoRun(200);
  rig.WriteIni("[audio]\nsr=48000\n[midi]\nindev=Keys\n");
  rig.Make<TestPlugin>();
  ASSERT_TRUE(rig.host->StartUp());
  ASSERT_TRUE(rig.host->ReopenAudio());
  std::atomic<bool> stop{false};
  std::thread keyboard([&] {
    for (int i = 0; !stop.load(); ++i) {
      rig.midi.Deliver("Keys", {0x90, static_cast<std::uint8_t>(i & 0x7F), 100});
      rig.midi.Deliver("Keys", {0xF0, 0x41, static_cast<std::uint8_t>(i & 0x7F), 0xF7});
    }
  });
  WaitForCallbacks(rig, 20);
  rig.host.reset();
  stop = true;
  keyboard.join();
  EXPECT_EQ(rig.midi.LiveInputs(), 0);
}
