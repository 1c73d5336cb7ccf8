// RtAudio through the AudioDevices seam, against a JACK server of the test's own: the device
// list, a refused sample rate reported as an error (never a throw), and a running stream whose
// callback gets the server's period, its ports named after the stream, stopped by an abort that
// unlinks its ports some periods before the client stops (a JACK library crash under load), and
// a server that stops under a running stream, again and again.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <rtaudio/RtAudio.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "common/JackGraphWatcher.h"
#include "common/JackServer.h"
#include "common/TestTime.h"
#include "platform/rtaudio/RtAudioDevices.h"

using mv7::platform::AudioStreamRequest;
using mv7::platform::AudioStreamSide;
using mv7::platform::AudioStreamState;
using mv7::test::JackServer;

namespace {

struct Counter {
  std::atomic<int> calls{0};
  std::atomic<unsigned> lastFrames{0};
  std::atomic<bool> inputSeen{false};
};

int CountingCallback(double* output, double* input, unsigned frames, double, unsigned, void* user) {
  auto* c = static_cast<Counter*>(user);
  for (unsigned i = 0; i < 2 * frames; ++i) output[i] = 0.25 * std::sin(0.05 * i);
  if (input) c->inputSeen = true;
  c->lastFrames = frames;
  ++c->calls;
  return 0;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + mv7::test::Within(timeout);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

TEST(RtAudioDevices, DriverNumbersMapToTheLinuxBackEnds) {
  EXPECT_EQ(mv7::platform::RtAudioDriverName(1), "JACK");
  EXPECT_EQ(mv7::platform::RtAudioDriverName(0),
            mv7::platform::PulseServerAvailable() ? "PulseAudio" : "ALSA");
  EXPECT_EQ(mv7::platform::RtAudioDriverName(2), "");
  EXPECT_EQ(mv7::platform::MakeRtAudioDevices(7), nullptr);
  EXPECT_EQ(mv7::platform::MakeRtAudioDevices(-1), nullptr);
  auto desktop = mv7::platform::MakeRtAudioDevices(0);
  ASSERT_NE(desktop, nullptr);
  EXPECT_EQ(desktop->StreamState(), AudioStreamState::kClosed);
}

TEST(RtAudioDevices, JackStreamRunsAtTheServersPeriodAndStopsOnAbort) {
  if (!JackServer::Available()) GTEST_SKIP() << "jackd is not installed";
  JackServer jack(48000, 64);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();

  auto devices = mv7::platform::MakeRtAudioDevices(1);
  ASSERT_NE(devices, nullptr);
  EXPECT_EQ(devices->ApiName(), "JACK");
  const auto ids = devices->DeviceIds();
  ASSERT_EQ(ids.size(), 1u);
  const auto info = devices->DeviceInfo(ids[0]);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, "system");
  EXPECT_EQ(info->inputChannels, 2u);
  EXPECT_EQ(info->outputChannels, 2u);
  EXPECT_EQ(info->sampleRates, std::vector<unsigned>{48000});
  EXPECT_TRUE(info->isDefaultOutput);
  EXPECT_EQ(devices->DeviceInfo(5), std::nullopt);

  Counter counter;
  AudioStreamRequest request;
  request.output = AudioStreamSide{0, 2, 0};
  request.sampleRate = 44100;  // not the server's rate
  request.bufferFrames = 512;
  request.streamName = "mv7-rtaudio-test";
  unsigned granted = 0;
  std::string error;
  EXPECT_FALSE(devices->OpenStream(request, &CountingCallback, &counter, granted, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(devices->StreamState(), AudioStreamState::kClosed);

  request.sampleRate = 48000;
  ASSERT_TRUE(devices->OpenStream(request, &CountingCallback, &counter, granted, error)) << error;
  EXPECT_EQ(devices->StreamState(), AudioStreamState::kStopped);
  ASSERT_TRUE(devices->StartStream(error)) << error;
  EXPECT_EQ(devices->StreamState(), AudioStreamState::kRunning);
  ASSERT_TRUE(WaitFor([&] { return counter.calls.load() >= 20; }, std::chrono::seconds(20)));
  EXPECT_EQ(counter.lastFrames.load(), 64u) << "JACK imposes its period";
  EXPECT_FALSE(counter.inputSeen.load()) << "an output-only stream";
  EXPECT_TRUE(jack.WaitForPort("mv7-rtaudio-test:outport 0"));
  ASSERT_TRUE(WaitFor([&] { return jack.IsConnected("mv7-rtaudio-test:outport 0", "system:playback_1"); },
                      std::chrono::seconds(20)));
  mv7::test::JackGraphWatcher watcher;
  ASSERT_TRUE(watcher.Ready());
  const void* port = watcher.PortOf("mv7-rtaudio-test:outport 0");

  // The abort unlinks the ports some periods before it stops the client. Seen through the
  // watcher's notifications, which a loaded machine can deliver late: one of three aborts has to
  // show it (a restart connects the ports again).
  std::vector<double> gapsMs;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) {
      ASSERT_TRUE(devices->StartStream(error)) << error;
      ASSERT_TRUE(WaitFor([&] { return jack.IsConnected("mv7-rtaudio-test:outport 0", "system:playback_1"); },
                          std::chrono::seconds(20)));
    }
    watcher.Forget();
    devices->AbortStream();
    const auto aborted = mv7::test::JackGraphWatcher::Clock::now();
    ASSERT_TRUE(WaitFor([&] { return watcher.Unlinked(port).has_value(); }, std::chrono::seconds(20)));
    gapsMs.push_back(std::chrono::duration<double, std::milli>(aborted - *watcher.Unlinked(port)).count());
    if (gapsMs.back() >= 8.0) break;
  }
  EXPECT_GE(gapsMs.back(), 8.0) << "gaps seen (ms): " << ::testing::PrintToString(gapsMs);
  EXPECT_EQ(devices->StreamState(), AudioStreamState::kStopped);
  const int calls = counter.calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(counter.calls.load(), calls) << "no callback after the abort";
  devices->CloseStream();
  EXPECT_EQ(devices->StreamState(), AudioStreamState::kClosed);
}

// Under JACK the devices are listed through the process's one question client, never through a
// client per device: the list must be the library's own, numbered alike (a device's number opens
// the same client in the library), with clients whose names hold another's as a part.
TEST(RtAudioDevices, TheJackListIsTheLibrarysOwnNumberedAlike) {
  if (!JackServer::Available()) GTEST_SKIP() << "jackd is not installed";
  JackServer jack(48000, 64);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  // Other programs with audio ports: one that only plays, one that records, and one whose name
  // contains the system's.
  struct Peer {
    jack_client_t* client = nullptr;
    ~Peer() {
      if (client) jack_client_close(client);
    }
  };
  Peer player, recorder, lookalike;
  player.client = jack_client_open("mv7-player", JackNoStartServer, nullptr);
  recorder.client = jack_client_open("mv7-recorder", JackNoStartServer, nullptr);
  lookalike.client = jack_client_open("mv7-system-bus", JackNoStartServer, nullptr);
  ASSERT_TRUE(player.client && recorder.client && lookalike.client);
  for (const char* name : {"out_l", "out_r", "out_c"})
    jack_port_register(player.client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  jack_port_register(recorder.client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  jack_port_register(lookalike.client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  jack_port_register(lookalike.client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  jack_port_register(lookalike.client, "midi", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  ASSERT_TRUE(jack.WaitForPort("mv7-system-bus:out"));

  RtAudio library(RtAudio::UNIX_JACK);
  library.showWarnings(false);
  auto devices = mv7::platform::MakeRtAudioDevices(1);
  const auto ids = devices->DeviceIds();
  ASSERT_EQ(ids.size(), library.getDeviceCount());
  ASSERT_EQ(ids.size(), 4u);
  for (unsigned id : ids) {
    const RtAudio::DeviceInfo theirs = library.getDeviceInfo(id);
    const auto ours = devices->DeviceInfo(id);
    ASSERT_TRUE(ours);
    SCOPED_TRACE(theirs.name);
    EXPECT_EQ(ours->name, theirs.name);
    EXPECT_EQ(ours->inputChannels, theirs.inputChannels);
    EXPECT_EQ(ours->outputChannels, theirs.outputChannels);
    EXPECT_EQ(ours->isDefaultInput, theirs.isDefaultInput);
    EXPECT_EQ(ours->isDefaultOutput, theirs.isDefaultOutput);
    EXPECT_EQ(ours->sampleRates, theirs.sampleRates);
    EXPECT_EQ(ours->serverBufferFrames, 64u);
  }
}

// A server that stops under a running stream leaves it closed, and the process alive: the audio
// library's own JACK stream ended the program (std::terminate) on a loaded machine, its shutdown
// hook's print cancelled by a close on another thread. Each time the stream opens again on the
// server that came back, and the callback runs.
TEST(RtAudioDevices, AServerThatStopsUnderARunningStreamLeavesItClosedAgainAndAgain) {
  if (!JackServer::Available()) GTEST_SKIP() << "jackd is not installed";
  JackServer jack(48000, 64);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  auto devices = mv7::platform::MakeRtAudioDevices(1);
  ASSERT_NE(devices, nullptr);
  AudioStreamRequest request;
  request.output = AudioStreamSide{0, 2, 0};
  request.sampleRate = 48000;
  request.streamName = "mv7-stop-test";
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (round > 0) {
      ASSERT_TRUE(jack.Restart()) << jack.ServerLog();
    }
    devices->DeviceIds();
    Counter counter;
    unsigned granted = 0;
    std::string error;
    ASSERT_TRUE(devices->OpenStream(request, &CountingCallback, &counter, granted, error)) << error;
    EXPECT_EQ(granted, 64u);
    ASSERT_TRUE(devices->StartStream(error)) << error;
    ASSERT_TRUE(WaitFor([&] { return counter.calls.load() >= 10; }, std::chrono::seconds(20)));
    // Kept connections outlive a reopen, so only the first reading differs from what was kept.
    EXPECT_EQ(devices->NoteConnections(), round == 0) << "the running stream's connections are read";
    jack.Stop();
    ASSERT_TRUE(WaitFor([&] { return devices->StreamState() == AudioStreamState::kClosed; },
                        std::chrono::seconds(20)));
    devices->CloseStream();
    EXPECT_FALSE(devices->StartStream(error)) << "nothing is open after the close";
  }
}
