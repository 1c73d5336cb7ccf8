// The application host on fakes: a fake audio system with two drivers (0: a desktop with a
// speaker and a microphone; 1: one duplex "system" device at 48 kHz, as JACK shows it), a fake
// MIDI system, recorded dialogs, a manual UI loop and settings.ini in the test's own folder.
// The plug-ins are the harness's TestPlugin and SinePlugin below, which plays a steady sine and
// counts its blocks, so the cutting of device buffers into blocks can be seen in the output.
#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "app/AppHost.h"
#include "common/TestEnv.h"
#include "platform/fakes/DialogsFake.h"
#include "platform/fakes/FakeAudioDevices.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/ManualUiLoop.h"
#include "plugin/harness/TestPlugin.h"
#include "support/Logger.h"

namespace mv7::test {

// An instrument that always plays a sine of kHz at amplitude 0.5 (starting at phase 1 rad, so
// its first sample is not 0), one sample at a time, and counts the blocks it renders.
class SinePlugin : public TestPlugin {
 public:
  static constexpr double kHz = 997.0;
  static constexpr double kAmplitude = 0.5;

  explicit SinePlugin(const iplug::InstanceInfo& info) : TestPlugin(info, true) {}

  void RenderBlock(double** inputs, double** outputs, int frames) override {
    ++blocks;
    if (frames != 64) ++oddBlocks;
    for (int i = 0; i < frames; ++i) {
      const double v = Expected(rendered++, SampleRate());
      outputs[0][i] = v;
      outputs[1][i] = -v;
    }
  }
  void OnReset() override {
    TestPlugin::OnReset();
    rendered = 0;
    blocks = 0;
  }
  static double Expected(std::int64_t frame, double rate) {
    return kAmplitude * std::sin(2.0 * std::numbers::pi * kHz * static_cast<double>(frame) / rate + 1.0);
  }

  std::int64_t rendered = 0;
  int blocks = 0;
  int oddBlocks = 0;
};

template <class P>
iplug::IPlugAPP::Factory FactoryOf(bool instrument = true) {
  return [instrument](const iplug::InstanceInfo& info,
                      iplug::IPlugAPP& app) -> std::unique_ptr<iplug::IPlugAPIBase> {
    if constexpr (std::is_same_v<P, TestPlugin>) {
      return std::make_unique<iplug::AppPlugin<TestPlugin>>(app, info, instrument);
    } else {
      return std::make_unique<iplug::AppPlugin<P>>(app, info);
    }
  };
}

struct HostRig {
  platform::ManualUiLoop loop;
  platform::FakeAudioSystem audio;
  platform::FakeMidiPorts midi;
  platform::DialogsFake dialogs;
  std::filesystem::path ini = MakeTempDir("config") / "settings.ini";
  std::unique_ptr<app::IPlugAPPHost> host;

  HostRig() {
    audio.SetDevices(0, {{"Fake:Speakers", 0, 2, false, true, {44100, 48000}},
                         {"Fake:Microphone", 2, 0, true, false, {44100, 48000}},
                         {"Card: Studio Out", 2, 2, false, false, {44100, 48000, 96000}}});
    audio.SetDevices(1, {{"system", 2, 2, true, true, {48000}}});
    audio.SetUnknownDriver(7);
  }
  ~HostRig() { host.reset(); }

  app::AppServices Services() {
    app::AppServices s;
    s.uiLoop = &loop;
    s.makeAudio = [this](int driver) { return audio.MakeDevices(driver); };
    s.midi = &midi;
    s.dialogs = &dialogs;
    s.settingsIniPath = ini;
    // The test drives the buffers at its own pace: device MIDI goes at each buffer's start.
    s.midiClock = [] { return std::int64_t{0}; };
    return s;
  }

  // A host with plug-in P (TestPlugin: `instrument` chooses the kind).
  template <class P = SinePlugin>
  app::IPlugAPPHost& Make(bool instrument = true) {
    host = std::make_unique<app::IPlugAPPHost>(Services(), FactoryOf<P>(instrument));
    return *host;
  }
  template <class P>
  P& Plugin() {
    return host->App().Plugin<iplug::AppPlugin<P>>();
  }

  void WriteIni(const std::string& text) {
    std::filesystem::create_directories(ini.parent_path());
    std::ofstream(ini) << text;
  }
  std::string ReadIni() const {
    std::ifstream in(ini);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// The process's log so far (every test process has its own temporary folder).
inline std::string LogText() {
  const std::string path = Logger::Instance().Path();
  if (path.empty()) return {};
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace mv7::test
