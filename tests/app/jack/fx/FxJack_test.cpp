// The effect as a program that plays, end to end on a JACK server of the test's own: the host
// opens a duplex stream through RtAudio's JACK API, a player of the test's own feeds its two
// inputs a 1 kHz tone and a recorder of the test's own records its two outputs: the tone comes
// out at its level and pitch without gaps; with a delay set in slot 1, a click comes out again
// at the delay's time. The dummy driver may drop a period under load, so levels, pitch, gaps
// and times are checked, never exact samples.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <thread>

#include "app/AppHost.h"
#include "common/JackPlayer.h"
#include "common/JackRecorder.h"
#include "common/JackServer.h"
#include "common/TestEnv.h"
#include "common/TestTime.h"
#include "params/ParamId.h"
#include "platform/fakes/DialogsFake.h"
#include "platform/fakes/ManualUiLoop.h"
#include "platform/rtaudio/RtAudioDevices.h"
#include "plugin/Morva7Fixture.h"

using mv7::test::JackPlayer;
using mv7::test::JackRecorder;
using mv7::test::JackServer;
using mv7::test::Rms;
using mv7::test::StrongestFrequency;
namespace params = mv7::params;

namespace {

constexpr double kRate = 48000.0;

double Tone(int channel, std::int64_t frame) {
  const double ph = 2.0 * std::numbers::pi * 1000.0 * static_cast<double>(frame) / kRate;
  return channel == 0 ? 0.5 * std::sin(ph) : 0.25 * std::sin(ph);
}
double Silence(int, std::int64_t) { return 0.0; }
// 5 ms of the tone at full level, then silence.
double Click(int, std::int64_t frame) {
  return frame < 240 ? std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(frame) / kRate) : 0.0;
}

std::size_t LongestSilentRun(const std::vector<double>& x, std::size_t from, std::size_t to) {
  std::size_t longest = 0, run = 0;
  for (std::size_t i = from; i < std::min(to, x.size()); ++i) {
    run = std::abs(x[i]) < 1e-7 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// The first frame at or after `from` whose level reaches `threshold`, or -1.
std::int64_t FirstAbove(const std::vector<double>& x, std::size_t from, double threshold) {
  for (std::size_t i = from; i < x.size(); ++i) {
    if (std::fabs(x[i]) >= threshold) return static_cast<std::int64_t>(i);
  }
  return -1;
}

}  // namespace

TEST(FxJack, ATonePassesAtItsLevelAndPitchAndADelayEchoesAClick) {
  if (!JackServer::Available()) GTEST_SKIP() << "jackd is not installed";
  JackServer jack(48000, 64);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();

  JackPlayer player("mv7-player", &Tone);
  std::string error;
  ASSERT_TRUE(player.Start(error)) << error;

  const std::filesystem::path ini = mv7::test::MakeTempDir("config") / "settings.ini";
  std::ofstream(ini) << "[audio]\ndriver=1\nuserdriver=1\noutdev=Default Device\nsr=48000\nbuffer=64\n";

  mv7::platform::ManualUiLoop loop;
  mv7::platform::DialogsFake dialogs;
  mv7::app::AppServices services;
  services.uiLoop = &loop;
  services.makeAudio = &mv7::platform::MakeRtAudioDevices;
  services.dialogs = &dialogs;
  services.settingsIniPath = ini;
  auto host = std::make_unique<mv7::app::IPlugAPPHost>(services);  // the effect itself
  auto& plugin = host->Plugin();
  ASSERT_EQ(plugin.ProductName(), "Morva-7 FX");
  // 0 dB master and patch volume: the tone should come out as it went in.
  plugin.ParamAt(params::MasterVolume)->Set(0.0);
  plugin.ParamAt(params::PatchVolume)->Set(0.0);
  ASSERT_TRUE(host->StartUp());
  ASSERT_TRUE(host->ReopenAudio()) << (dialogs.Messages().empty() ? "" : dialogs.Messages()[0].text) << "\n"
                                   << jack.ServerLog();
  // Connect waits until the server lists both ports: the program's come after ReopenAudio.
  ASSERT_TRUE(jack.Connect(player.OutputPort(0), "Morva-7 FX:inport 0"));
  ASSERT_TRUE(jack.Connect(player.OutputPort(1), "Morva-7 FX:inport 1"));

  JackRecorder recorder("mv7-recorder", 30.0);
  ASSERT_TRUE(recorder.Start(error)) << error;
  ASSERT_TRUE(jack.Connect("Morva-7 FX:outport 0", recorder.InputPort(0)));
  ASSERT_TRUE(jack.Connect("Morva-7 FX:outport 1", recorder.InputPort(1)));
  // Times are counted in recorded frames, not on the clock: a loaded machine may deliver them late.
  const auto recordFor = [&recorder](double seconds) {
    const auto until = recorder.Frames() + static_cast<std::int64_t>(seconds * kRate);
    EXPECT_TRUE(mv7::test::WaitUntil([&] { return recorder.Frames() >= until; }, std::chrono::seconds(20),
                                     std::chrono::milliseconds(10)))
        << recorder.Frames() << " frames recorded, waiting for " << until;
  };
  recordFor(1.0);
  const std::int64_t toneEnd = recorder.Frames();
  ASSERT_GE(toneEnd, static_cast<std::int64_t>(0.5 * kRate)) << jack.ServerLog();

  // Slot 1 becomes a 250 ms delay (free time, one echo, half wet), as the page sets it.
  player.Switch(&Silence);
  const std::pair<int, double> delay[] = {{params::SlotValueIndex(0, 0), 1.0},
                                          {params::SlotValueIndex(0, 2), std::log(250.0) / std::log(2000.0)},
                                          {params::SlotValueIndex(0, 3), 0.0},
                                          {params::SlotValueIndex(0, 4), 0.0},
                                          {params::SlotValueIndex(0, 6), 0.5},
                                          {params::SlotValueIndex(0, 7), 0.5},
                                          {params::SlotTypeIndex(0), 4.0 / 15.0}};
  for (const auto& [index, value] : delay) plugin.SetParamFromUI(index, value);
  recordFor(0.3);
  const std::int64_t clickFrom = recorder.Frames();
  player.Switch(&Click);
  recordFor(0.7);
  recorder.Stop();
  player.Stop();
  host.reset();

  const std::vector<double> left = recorder.Channel(0);
  const std::vector<double> right = recorder.Channel(1);
  ASSERT_GT(left.size(), static_cast<std::size_t>(clickFrom + 0.5 * kRate)) << jack.ServerLog();

  // The tone: its last half second before the switch.
  const auto from = static_cast<std::size_t>(toneEnd - 0.5 * kRate);
  const auto to = static_cast<std::size_t>(toneEnd);
  EXPECT_NEAR(Rms(left, from, to), 0.5 / std::sqrt(2.0), 0.01);
  EXPECT_NEAR(Rms(right, from, to), 0.25 / std::sqrt(2.0), 0.005);
  EXPECT_NEAR(StrongestFrequency(left, from, to, kRate, 500.0, 2000.0), 1000.0, 2.0);
  EXPECT_LT(LongestSilentRun(left, from, to), 32u) << "a gap in the sound";

  // The click (at 0.707 dry) and its echo 250 ms later.
  const std::int64_t dry = FirstAbove(left, static_cast<std::size_t>(clickFrom), 0.3);
  ASSERT_GE(dry, 0) << "the click did not come through";
  const std::int64_t echo = FirstAbove(left, static_cast<std::size_t>(dry + 0.05 * kRate), 0.3);
  ASSERT_GE(echo, 0) << "no echo";
  EXPECT_NEAR(static_cast<double>(echo - dry), 0.25 * kRate, 64.0 * 2) << "within a period or two";
  EXPECT_NEAR(Rms(left, static_cast<std::size_t>(echo), static_cast<std::size_t>(echo + 200)),
              Rms(left, static_cast<std::size_t>(dry), static_cast<std::size_t>(dry + 200)), 0.05)
      << "the echo at the click's level";
}
