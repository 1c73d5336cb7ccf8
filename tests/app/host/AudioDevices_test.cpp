// Choosing the audio devices: names as shown and stored, the fall-back to the default devices
// (whose names are then saved), JACK's one device for both directions, and the ways the audio
// cannot open, each of which leaves the program running and says so (kept for the window and the
// Preferences dialog, never a box that waits), and a server's own rate and period.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/app/host/HostRig.h"

using mv7::test::HostRig;
using mv7::test::SinePlugin;
using mv7::test::TestPlugin;

TEST(AudioDevices, ShownNamesAreTheTextAfterTheFirstColon) {
  HostRig rig;
  auto& host = rig.Make<SinePlugin>();
  ASSERT_TRUE(host.StartUp());
  EXPECT_EQ(host.AudioDeviceName(0), "Speakers");
  EXPECT_EQ(host.AudioDeviceName(2), " Studio Out") << "the leading space stays";
  EXPECT_EQ(host.FindAudioDevice(" Studio Out"), 2u);
  EXPECT_EQ(host.FindAudioDevice("Studio Out"), std::nullopt);
  EXPECT_EQ(host.FindAudioDevice("Fake:Speakers"), std::nullopt);
  EXPECT_EQ(host.InputDeviceIds(), (std::vector<unsigned>{1, 2}));
  EXPECT_EQ(host.OutputDeviceIds(), (std::vector<unsigned>{0, 2}));
  EXPECT_EQ(host.DefaultInputDevice(), 1u);
  EXPECT_EQ(host.DefaultOutputDevice(), 0u);

  // A device chosen by its shown name is found again after a save and a load.
  host.Settings().mAudioOutDev = " Studio Out";
  host.SaveSettingsIni();
  rig.Make<SinePlugin>();
  ASSERT_TRUE(rig.host->StartUp());
  ASSERT_TRUE(rig.host->ReopenAudio());
  ASSERT_EQ(rig.audio.OpenedRequests().size(), 1u);
  EXPECT_EQ(rig.audio.OpenedRequests()[0].output->deviceId, 2u);
}

TEST(AudioDevices, MissingSavedDevicesFallBackToTheDefaultsWhoseNamesAreSaved) {
  HostRig rig;
  rig.WriteIni("[audio]\ndriver=0\nindev=Gone In\noutdev=Gone Out\nsr=48000\nbuffer=256\n");
  auto& host = rig.Make<SinePlugin>();
  ASSERT_TRUE(host.StartUp());
  ASSERT_TRUE(host.ReopenAudio());

  const auto requests = rig.audio.OpenedRequests();
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_TRUE(requests[0].output);
  EXPECT_EQ(requests[0].output->deviceId, 0u);
  EXPECT_EQ(requests[0].output->channels, 2u);
  EXPECT_EQ(requests[0].output->firstChannel, 0u);
  EXPECT_FALSE(requests[0].input) << "an instrument opens an output-only stream";
  EXPECT_EQ(requests[0].sampleRate, 48000u);
  EXPECT_EQ(requests[0].bufferFrames, 256u);

  EXPECT_EQ(host.Settings().mAudioInDev, "Microphone");
  EXPECT_EQ(host.Settings().mAudioOutDev, "Speakers");
  const std::string ini = rig.ReadIni();
  EXPECT_NE(ini.find("indev=Microphone"), std::string::npos) << ini;
  EXPECT_NE(ini.find("outdev=Speakers"), std::string::npos) << ini;
  EXPECT_TRUE(host.ActiveSettings().Equals(host.Settings()));
  EXPECT_TRUE(rig.dialogs.Messages().empty());
}

TEST(AudioDevices, FirstRunUsesTheDefaultDevicesOfAFreshSettingsFile) {
  HostRig rig;
  rig.ini.clear();  // the product's own settings.ini under this test's configuration folder
  auto& host = rig.Make<SinePlugin>();
  ASSERT_TRUE(host.StartUp());
  EXPECT_EQ(host.SettingsIniPath().filename(), "settings.ini");
  EXPECT_EQ(host.SettingsIniPath().parent_path().filename(), "Morva-7");
  // 44100 Hz and 512 frames, the defaults, on the default output.
  ASSERT_TRUE(host.ReopenAudio());
  EXPECT_EQ(rig.audio.OpenedRequests().at(0).sampleRate, 44100u);
  EXPECT_EQ(rig.audio.OpenedRequests().at(0).bufferFrames, 512u);
  EXPECT_EQ(host.SampleRate(), 44100.0);
  EXPECT_EQ(host.Processor().SampleRate(), 44100.0);
  EXPECT_EQ(host.Processor().BlockSize(), 64);
}

TEST(AudioDevices, JackOpensItsOneDeviceForInputAndOutput) {
  HostRig rig;
  rig.WriteIni("[audio]\ndriver=1\nindev=Whatever\noutdev=system\nsr=48000\nbuffer=128\n");
  auto& host = rig.Make<TestPlugin>(false);  // the effect opens a duplex stream
  ASSERT_TRUE(host.StartUp());
  ASSERT_TRUE(host.ReopenAudio());
  const auto requests = rig.audio.OpenedRequests();
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_TRUE(requests[0].input);
  EXPECT_EQ(requests[0].input->deviceId, 0u);
  EXPECT_EQ(requests[0].input->channels, 2u);
  EXPECT_EQ(requests[0].output->deviceId, 0u);
  EXPECT_EQ(host.Settings().mAudioInDev, "Whatever") << "the input name is not used and not rewritten";
}

TEST(AudioDevices, ADriverWithoutABackEndOpensNothingAndSaysSo) {
  HostRig rig;
  rig.WriteIni("[audio]\ndriver=7\n");
  auto& host = rig.Make<SinePlugin>();
  ASSERT_TRUE(host.StartUp());
  EXPECT_EQ(host.AudioApi(), nullptr);
  EXPECT_TRUE(host.InputDeviceIds().empty());
  EXPECT_FALSE(host.ReopenAudio());
  EXPECT_TRUE(rig.audio.Events().empty());
  EXPECT_EQ(host.AudioProblem(), "No audio back-end for driver 7.");
  EXPECT_TRUE(rig.dialogs.Messages().empty());
}

TEST(AudioDevices, NoIoAndScreenshotModesOpenNoDevice) {
  for (bool screenshot : {false, true}) {
    HostRig rig;
    rig.midi.SetInputPorts({"Keys"});
    rig.WriteIni("[midi]\nindev=Keys\n");
    auto& host = rig.Make<SinePlugin>();
    if (screenshot) {
      host.SetScreenshotPath("/tmp/shot.png");
    } else {
      host.SetNoIO(true);
    }
    ASSERT_TRUE(host.StartUp());
    EXPECT_EQ(host.AudioApi(), nullptr);
    EXPECT_TRUE(host.ReopenAudio());
    EXPECT_EQ(rig.audio.LiveObjects(), 0);
    EXPECT_EQ(rig.midi.LiveInputs(), 0);
    EXPECT_EQ(rig.midi.LiveOutputs(), 0);
    EXPECT_TRUE(rig.dialogs.Messages().empty());
  }
}

TEST(AudioDevices, ADeviceThatCannotOpenLeavesTheProgramRunningAndSaysSo) {
  HostRig rig;
  rig.WriteIni("[audio]\nsr=22050\n");  // a rate the device does not offer
  auto& host = rig.Make<SinePlugin>();
  ASSERT_TRUE(host.StartUp());
  const mv7::app::StandaloneSettings before = host.ActiveSettings();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(host.ReopenAudio());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "") << "the failure is the notice's and the log's, not the terminal's";
  EXPECT_TRUE(host.ActiveSettings().Equals(before));
  EXPECT_EQ(rig.Plugin<SinePlugin>().resetCount, 1) << "reset for the rate even though it did not open";
  EXPECT_EQ(
      host.AudioProblem(),
      "Fake 0: the audio device could not be opened (sample rate 22050 not supported by Fake:Speakers).");
  EXPECT_TRUE(rig.dialogs.Messages().empty());

  // The start can fail too; then the stream is closed again.
  host.Settings().mAudioSR = 48000;
  rig.audio.FailNextStart("device busy");
  EXPECT_FALSE(host.ReopenAudio());
  EXPECT_EQ(rig.audio.CurrentState(), mv7::platform::AudioStreamState::kClosed);
  EXPECT_NE(host.AudioProblem().find("(device busy)"), std::string::npos) << host.AudioProblem();

  // The program goes on and opens once the settings are right; the problem is gone.
  EXPECT_TRUE(host.ReopenAudio());
  EXPECT_EQ(host.ActiveSettings().mAudioSR, 48000);
  EXPECT_EQ(host.AudioProblem(), "");
}

TEST(AudioDevices, NoDeviceAndNoDefaultShowsTheMessageAndOpensNothing) {
  HostRig rig;
  rig.audio.SetDevices(0, {{"Card:Out", 0, 2, false, false, {44100}}});
  rig.WriteIni("[audio]\noutdev=Gone\n");
  auto& host = rig.Make<SinePlugin>();
  ASSERT_TRUE(host.StartUp());
  EXPECT_FALSE(host.ReopenAudio());
  EXPECT_TRUE(rig.audio.OpenedRequests().empty());
  EXPECT_EQ(host.AudioProblem(), "Fake 0: no audio device 'Gone' was found.");
  EXPECT_TRUE(rig.dialogs.Messages().empty());
  EXPECT_EQ(host.Settings().mAudioOutDev, "Gone");
}

TEST(AudioDevices, AServerRunsAtItsOwnRateAndPeriodWhichBecomeTheSettings) {
  // A first start: the defaults ask 44,100 Hz and 512 frames; the server runs 48,000 and 256.
  HostRig rig;
  rig.audio.SetDevices(1, {{"system", 2, 2, true, true, {48000}, 256}});
  rig.WriteIni("[audio]\ndriver=1\n");
  auto& host = rig.Make<SinePlugin>();
  ASSERT_TRUE(host.StartUp());
  ASSERT_TRUE(host.ReopenAudio()) << host.AudioProblem();
  ASSERT_EQ(rig.audio.OpenedRequests().size(), 1u);
  EXPECT_EQ(rig.audio.OpenedRequests()[0].sampleRate, 48000u);
  EXPECT_EQ(rig.audio.OpenedRequests()[0].bufferFrames, 256u);
  EXPECT_EQ(host.SampleRate(), 48000.0);
  EXPECT_EQ(host.BufferFrames(), 256u);
  EXPECT_EQ(host.Settings().mAudioSR, 48000);
  EXPECT_EQ(host.Settings().mBufferSize, 256);
  EXPECT_TRUE(host.ActiveSettings().Equals(host.Settings())) << "OK with nothing changed keeps the stream";
  const std::string ini = rig.ReadIni();
  EXPECT_NE(ini.find("sr=48000"), std::string::npos) << ini;
  EXPECT_NE(ini.find("buffer=256"), std::string::npos) << ini;
}

TEST(AudioDevices, AServerThatRefusesTheStartIsAskedAgainWithAFreshClientAFewTimes) {
  // A busy JACK server can refuse a client its activation; the user is told only when it keeps
  // refusing. (A desktop device's refusal is told at once: see ADeviceThatCannotOpen... above.)
  HostRig rig;
  rig.audio.SetDevices(1, {{"system", 2, 2, true, true, {48000}, 256}});
  rig.WriteIni("[audio]\ndriver=1\n");
  auto& host = rig.Make<SinePlugin>();
  ASSERT_TRUE(host.StartUp());
  rig.audio.FailNextStart("unable to activate JACK client!", 2);
  EXPECT_TRUE(host.ReopenAudio()) << host.AudioProblem();
  EXPECT_EQ(rig.audio.Events(), (std::vector<std::string>{"open", "start refused", "close", "open",
                                                          "start refused", "close", "open", "start"}));
  EXPECT_EQ(rig.audio.CurrentState(), mv7::platform::AudioStreamState::kRunning);
  EXPECT_EQ(host.AudioProblem(), "");

  rig.audio.FailNextStart("unable to activate JACK client!", mv7::app::IPlugAPPHost::kServerStartAttempts);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(host.ReopenAudio());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rig.audio.CurrentState(), mv7::platform::AudioStreamState::kClosed);
  EXPECT_NE(host.AudioProblem().find("(unable to activate JACK client!)"), std::string::npos)
      << host.AudioProblem();
  const std::vector<std::string> events = rig.audio.Events();
  const auto opens = std::count(events.begin(), events.end(), "open");
  EXPECT_EQ(opens, 3 + mv7::app::IPlugAPPHost::kServerStartAttempts) << "three, then one for each attempt";
}
