// Measures when the instrument's notes sound against when they were played, on a JACK server of
// the caller's own: a keyboard of the test's own (a plain JACK client with a MIDI output) sends a
// note-on at a chosen frame of a period, and an ear (a plain JACK client with an audio input fed
// by the program's first output) finds the first frame that is no longer silent. Both read the
// server's frame counter of the cycle they run in, so the difference is in frames, exact, and
// whatever the clock does under load.
//
// The program is the real host (app/AppHost) with its JACK audio stream and JACK MIDI inputs,
// made by PlayingHost. Header-only; link mv7_app, mv7_plugin_harness, mv7_platform_rtaudio and
// mv7_platform_rtmidi. Used by tests/app/jack/JackNoteTiming_test.cpp and bench/jack.
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/AppHost.h"
#include "common/JackServer.h"
#include "common/TestEnv.h"
#include "common/TestTime.h"
#include "platform/fakes/DialogsFake.h"
#include "platform/fakes/ManualUiLoop.h"
#include "platform/rtaudio/RtAudioDevices.h"
#include "platform/rtmidi/RtMidiPorts.h"

namespace mv7::test {

// A plain JACK client of the test's own, activated at construction, closed at destruction.
class JackTimingClient {
 public:
  JackTimingClient(const char* name, JackProcessCallback process, void* arg) {
    mClient = jack_client_open(name, JackNoStartServer, nullptr);
    if (!mClient) return;
    jack_set_process_callback(mClient, process, arg);
  }
  ~JackTimingClient() {
    if (!mClient) return;
    jack_deactivate(mClient);
    jack_client_close(mClient);
  }
  JackTimingClient(const JackTimingClient&) = delete;
  JackTimingClient& operator=(const JackTimingClient&) = delete;

  jack_port_t* Register(const char* port, const char* type, unsigned long flags) {
    return mClient ? jack_port_register(mClient, port, type, flags, 0) : nullptr;
  }
  bool Activate() { return mClient && jack_activate(mClient) == 0; }
  jack_client_t* Handle() const { return mClient; }

 private:
  jack_client_t* mClient = nullptr;
};

// Sends one short message at a chosen frame of the next period.
class TimingKeyboard {
 public:
  TimingKeyboard() : mClient("mv7-timing-keys", &TimingKeyboard::Process, this) {
    mPort = mClient.Register("out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    mOk = mPort && mClient.Activate();
  }
  bool Ok() const { return mOk; }
  static std::string Port() { return "mv7-timing-keys:out"; }

  // Sends at `frame` of the next period that holds it; the server's frame it went at, or nothing
  // when no period took it within `timeout`.
  std::optional<std::int64_t> Send(std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                                   unsigned frame,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    mSentAt.store(-1);
    mMessage.store(status | (data1 << 8) | (data2 << 16));
    mFrame.store(static_cast<int>(frame), std::memory_order_release);
    if (!WaitUntil([&] { return mSentAt.load() >= 0; }, timeout, std::chrono::milliseconds(1))) {
      mFrame.store(-1);
      return std::nullopt;
    }
    return mSentAt.load();
  }

 private:
  static int Process(jack_nframes_t frames, void* arg) {
    auto* me = static_cast<TimingKeyboard*>(arg);
    void* buffer = jack_port_get_buffer(me->mPort, frames);
    jack_midi_clear_buffer(buffer);
    const int frame = me->mFrame.load(std::memory_order_acquire);
    if (frame < 0 || frame >= static_cast<int>(frames)) return 0;
    const std::uint32_t m = me->mMessage.load();
    if (jack_midi_data_t* at = jack_midi_event_reserve(buffer, static_cast<jack_nframes_t>(frame), 3)) {
      at[0] = static_cast<jack_midi_data_t>(m & 0xFF);
      at[1] = static_cast<jack_midi_data_t>((m >> 8) & 0xFF);
      at[2] = static_cast<jack_midi_data_t>((m >> 16) & 0xFF);
      me->mFrame.store(-1);
      me->mSentAt.store(static_cast<std::int64_t>(jack_last_frame_time(me->mClient.Handle())) + frame);
    }
    return 0;
  }

  std::atomic<int> mFrame{-1};
  std::atomic<std::uint32_t> mMessage{0};
  std::atomic<std::int64_t> mSentAt{-1};
  jack_port_t* mPort = nullptr;
  bool mOk = false;
  JackTimingClient mClient;  // last: closed before the rest goes
};

// Finds the first frame whose sample rises above a threshold, and tells how long it has been
// silent. The threshold is low: the instrument's attack rises slowly enough that a higher one is
// crossed later or sooner with the phase its oscillators happen to start at (at 1e-4 the same
// note, alone, crossed 19 to 103 frames after its start; at 1e-6, 2 to 7).
class TimingEar {
 public:
  static constexpr float kThreshold = 1e-6f;

  TimingEar() : mClient("mv7-timing-ear", &TimingEar::Process, this) {
    mPort = mClient.Register("in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
    mOk = mPort && mClient.Activate();
  }
  bool Ok() const { return mOk; }
  static std::string Port() { return "mv7-timing-ear:in"; }

  // From the next period on, the first loud frame is kept.
  void Arm() {
    mOnset.store(-1);
    mArmed.store(true, std::memory_order_release);
  }
  // The server's frame the sound began at, once it did.
  std::optional<std::int64_t> WaitForOnset(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    if (!WaitUntil([&] { return mOnset.load() >= 0; }, timeout, std::chrono::milliseconds(1)))
      return std::nullopt;
    return mOnset.load();
  }
  // Waits until `periods` whole periods in a row were silent.
  bool WaitForSilence(int periods, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return WaitUntil([&] { return mSilentPeriods.load() >= periods; }, timeout, std::chrono::milliseconds(2));
  }

 private:
  static int Process(jack_nframes_t frames, void* arg) {
    auto* me = static_cast<TimingEar*>(arg);
    const auto* in = static_cast<const float*>(jack_port_get_buffer(me->mPort, frames));
    const std::int64_t base = jack_last_frame_time(me->mClient.Handle());
    const bool armed = me->mArmed.load(std::memory_order_acquire);
    bool loud = false;
    for (jack_nframes_t i = 0; i < frames; ++i) {
      if (std::fabs(in[i]) <= kThreshold) continue;
      if (armed && !loud) {
        me->mOnset.store(base + i);
        me->mArmed.store(false);
      }
      loud = true;
    }
    me->mSilentPeriods.store(loud ? 0 : me->mSilentPeriods.load() + 1);
    return 0;
  }

  std::atomic<bool> mArmed{false};
  std::atomic<std::int64_t> mOnset{-1};
  std::atomic<int> mSilentPeriods{0};
  jack_port_t* mPort = nullptr;
  bool mOk = false;
  JackTimingClient mClient;
};

// The instrument's host on the caller's server (JACK audio and MIDI) with the settings.ini text
// given; by default its MIDI input is the timing keyboard (and its first output is for the ear).
class PlayingHost {
 public:
  explicit PlayingHost(int period, const std::string& midi = "indev=" + TimingKeyboard::Port() + "\n") {
    const std::filesystem::path ini = MakeTempDir("config") / "settings.ini";
    std::ofstream(ini) << "[audio]\ndriver=1\noutdev=Default Device\nsr=48000\nbuffer=" << period
                       << "\n[midi]\n"
                       << midi;
    mServices.uiLoop = &mLoop;
    mServices.makeAudio = &platform::MakeRtAudioDevices;
    mServices.midi = &mMidi;
    mServices.dialogs = &mDialogs;
    mServices.settingsIniPath = ini;
    mHost = std::make_unique<app::IPlugAPPHost>(mServices);
  }
  ~PlayingHost() { mHost.reset(); }

  // Starts the program; its reason when it could not.
  std::string Start() {
    if (!mHost->StartUp()) return "the host did not start";
    if (!mHost->ReopenAudio()) return mDialogs.Messages().empty() ? "no stream" : mDialogs.Messages()[0].text;
    return {};
  }
  app::IPlugAPPHost& Host() { return *mHost; }

 private:
  platform::ManualUiLoop mLoop;
  platform::RtMidiPorts mMidi{platform::MidiApiChoice::kJack};
  platform::DialogsFake mDialogs;
  app::AppServices mServices;
  std::unique_ptr<app::IPlugAPPHost> mHost;
};

// Plays note 84 at frame `frames[i % frames.size()]` of a period, `notes` times, each after a
// silence, and returns each onset minus its send (frames); a note that did not sound is left out
// and counted in `missed`.
inline std::vector<std::int64_t> PlayTimedNotes(TimingKeyboard& keys, TimingEar& ear,
                                                const std::vector<unsigned>& frames, int notes, int& missed) {
  std::vector<std::int64_t> latencies;
  missed = 0;
  for (int i = 0; i < notes; ++i) {
    if (!ear.WaitForSilence(4)) {
      ++missed;
      continue;
    }
    ear.Arm();
    const std::optional<std::int64_t> sent =
        keys.Send(0x90, 84, 100, frames[static_cast<std::size_t>(i) % frames.size()]);
    const std::optional<std::int64_t> onset = sent ? ear.WaitForOnset() : std::nullopt;
    keys.Send(0x80, 84, 0, 0);
    if (!sent || !onset) {
      ++missed;
      continue;
    }
    latencies.push_back(*onset - *sent);
  }
  return latencies;
}

}  // namespace mv7::test
