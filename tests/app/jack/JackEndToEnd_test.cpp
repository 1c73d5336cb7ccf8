// The instrument as a program that plays, end to end on a JACK server of the test's own: the
// host opens its stream through RtAudio's JACK API and two merged MIDI inputs through RtMidi's,
// two keyboards of other programs play a note each, and a recorder of the test's own records
// the program's output: each note sounds at its pitch, without gaps, silence before the first.
// The dummy driver may drop a period under load, so levels, pitch and gaps are checked, never
// exact samples.
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "app/AppHost.h"
#include "common/JackRecorder.h"
#include "common/JackServer.h"
#include "common/TestEnv.h"
#include "common/TestTime.h"
#include "platform/fakes/DialogsFake.h"
#include "platform/fakes/ManualUiLoop.h"
#include "platform/rtaudio/RtAudioDevices.h"
#include "platform/rtmidi/RtMidiPorts.h"
#include "plugin/Morva7Fixture.h"

using mv7::test::JackRecorder;
using mv7::test::JackServer;
using mv7::test::Rms;
using mv7::test::StrongestFrequency;

namespace {

double NoteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// The longest run of samples with no signal in them (a missing block shows as one).
std::size_t LongestSilentRun(const std::vector<double>& x, std::size_t from, std::size_t to) {
  std::size_t longest = 0, run = 0;
  for (std::size_t i = from; i < std::min(to, x.size()); ++i) {
    run = std::abs(x[i]) < 1e-7 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

void Play(RtMidiOut& keyboard, std::vector<unsigned char> message) { keyboard.sendMessage(&message); }

}  // namespace

TEST(JackEndToEnd, NotesFromTwoMergedKeyboardsSoundAtTheirPitchWithoutGaps) {
  if (!JackServer::Available()) GTEST_SKIP() << "jackd is not installed";
  JackServer jack(48000, 64);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();

  // Two keyboards of other programs, there before the program starts.
  RtMidiOut keysA(RtMidi::UNIX_JACK, "mv7-keys-a");
  keysA.openVirtualPort("out");
  RtMidiOut keysB(RtMidi::UNIX_JACK, "mv7-keys-b");
  keysB.openVirtualPort("out");

  const std::filesystem::path ini = mv7::test::MakeTempDir("config") / "settings.ini";
  std::ofstream(ini) << "[audio]\ndriver=1\nuserdriver=1\noutdev=Default Device\nsr=48000\nbuffer=64\n"
                        "[midi]\nindev=mv7-keys-a:out\tmv7-keys-b:out\n";

  mv7::platform::ManualUiLoop loop;
  mv7::platform::RtMidiPorts midi(mv7::platform::MidiApiChoice::kJack);
  mv7::platform::DialogsFake dialogs;
  mv7::app::AppServices services;
  services.uiLoop = &loop;
  services.makeAudio = &mv7::platform::MakeRtAudioDevices;
  services.midi = &midi;
  services.dialogs = &dialogs;
  services.settingsIniPath = ini;
  auto host = std::make_unique<mv7::app::IPlugAPPHost>(services);  // the instrument itself
  ASSERT_TRUE(host->StartUp());
  EXPECT_EQ(host->Midi().MergedInputNames(), (std::vector<std::string>{"mv7-keys-a:out", "mv7-keys-b:out"}));
  ASSERT_TRUE(host->ReopenAudio()) << (dialogs.Messages().empty() ? "" : dialogs.Messages()[0].text) << "\n"
                                   << jack.ServerLog();
  EXPECT_EQ(host->Settings().mAudioOutDev, "system") << "the default device's name is saved";
  ASSERT_TRUE(jack.WaitForConnection("mv7-keys-a:out"));
  ASSERT_TRUE(jack.WaitForConnection("mv7-keys-b:out"));

  JackRecorder recorder("mv7-recorder", 30.0);  // waits for connections eat into it
  std::string error;
  ASSERT_TRUE(recorder.Start(error)) << error;
  ASSERT_TRUE(jack.Connect("Morva-7:outport 0", recorder.InputPort(0)));
  ASSERT_TRUE(jack.Connect("Morva-7:outport 1", recorder.InputPort(1)));

  // Times are counted in recorded frames, not on the clock: a loaded machine may deliver them late.
  const double rate = 48000.0;
  const auto recordFor = [&recorder, rate](double seconds, const char* step) {
    const auto until = recorder.Frames() + static_cast<std::int64_t>(seconds * rate);
    EXPECT_TRUE(mv7::test::WaitUntil([&] { return recorder.Frames() >= until; }, std::chrono::seconds(20),
                                     std::chrono::milliseconds(5)))
        << step << ": " << recorder.Frames() << " frames recorded, waiting for " << until;
  };
  recordFor(0.3, "silence before the first note");  // the connections carry sound from here on
  const std::int64_t startA = recorder.Frames();
  Play(keysA, {0x90, 69, 100});
  recordFor(0.7, "the first note");
  Play(keysA, {0x80, 69, 0});
  recordFor(0.7, "the first note's release");
  const std::int64_t startB = recorder.Frames();
  Play(keysB, {0x90, 76, 100});
  recordFor(0.7, "the second note");
  Play(keysB, {0x80, 76, 0});
  recordFor(0.1, "the second note's release");
  recorder.Stop();
  host.reset();

  const std::vector<double> left = recorder.Channel(0);
  const std::vector<double> right = recorder.Channel(1);
  ASSERT_GT(left.size(), static_cast<std::size_t>(startB + 0.6 * rate)) << jack.ServerLog();

  EXPECT_LT(Rms(left, 0, static_cast<std::size_t>(startA)), 1e-4) << "silence before the first note";
  struct Note {
    std::int64_t start;
    int note;
  };
  for (const Note n : {Note{startA, 69}, Note{startB, 76}}) {
    SCOPED_TRACE(n.note);
    // From 100 ms after the key (MIDI and the attack have arrived) to 600 ms.
    const auto from = static_cast<std::size_t>(n.start + 0.1 * rate);
    const auto to = static_cast<std::size_t>(n.start + 0.6 * rate);
    EXPECT_GT(Rms(left, from, to), 0.02) << "audible";
    EXPECT_GT(Rms(right, from, to), 0.02);
    const double hz = StrongestFrequency(left, from, to, rate, 100.0, 2000.0);
    EXPECT_NEAR(hz, NoteHz(n.note), NoteHz(n.note) * 0.005);
    EXPECT_LT(LongestSilentRun(left, from, to), 32u) << "a gap in the sound";
  }
}
