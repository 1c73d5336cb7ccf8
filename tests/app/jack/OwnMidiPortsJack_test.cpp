// The program's MIDI clients on a real JACK server: named after the program, present only while a
// port is chosen, and left out of the device lists and the hardware link's lists by what they are
// (this process's clients), while another program's ports are offered whatever library named them.
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AppHost.h"
#include "common/JackServer.h"
#include "common/TestEnv.h"
#include "mkslink/MidiPortIo.h"
#include "platform/fakes/DialogsFake.h"
#include "platform/fakes/ManualUiLoop.h"
#include "platform/rtaudio/RtAudioDevices.h"
#include "platform/rtmidi/RtMidiPorts.h"

using mv7::test::JackServer;

namespace {

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

TEST(OwnMidiPortsJack, TheProgramsPortsCarryItsNameAndNoListOffersThem) {
  if (!JackServer::Available()) GTEST_SKIP() << "jackd is not installed";
  JackServer jack(48000, 256);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();

  // Another program whose clients carry the library's own default names.
  RtMidiOut otherOut(RtMidi::UNIX_JACK);
  otherOut.openVirtualPort("RtMidi Output");
  RtMidiIn otherIn(RtMidi::UNIX_JACK);
  otherIn.openVirtualPort("RtMidi Input");
  ASSERT_TRUE(jack.WaitForPort("RtMidi Output Client:RtMidi Output"));
  ASSERT_TRUE(jack.WaitForPort("RtMidi Input Client:RtMidi Input"));

  const std::filesystem::path ini = mv7::test::MakeTempDir("config") / "settings.ini";
  std::ofstream(ini) << "[audio]\ndriver=1\nuserdriver=1\n[midi]\nindev=RtMidi Output Client:RtMidi Output\n"
                        "outdev=RtMidi Input Client:RtMidi Input\n";
  mv7::platform::ManualUiLoop loop;
  mv7::platform::RtMidiPorts midi(mv7::platform::MidiApiChoice::kJack);
  mv7::platform::DialogsFake dialogs;
  mv7::app::AppServices services;
  services.uiLoop = &loop;
  services.makeAudio = &mv7::platform::MakeRtAudioDevices;
  services.midi = &midi;
  services.dialogs = &dialogs;
  services.settingsIniPath = ini;
  auto host = std::make_unique<mv7::app::IPlugAPPHost>(services);
  ASSERT_TRUE(host->StartUp());
  ASSERT_TRUE(jack.WaitForPort("Morva-7 MIDI in:in"));
  ASSERT_TRUE(jack.WaitForPort("Morva-7 MIDI out:out"));

  // The link opens a port of its own: its client is the program's too.
  mv7::mkslink::MidiPortIo link(&midi);
  ASSERT_TRUE(link.OpenOut("RtMidi Input Client:RtMidi Input"));
  ASSERT_TRUE(jack.WaitForPort("Morva-7 link:link out"));

  host->Midi().ProbePorts();
  const auto deviceIns = host->Midi().InputNames();
  const auto deviceOuts = host->Midi().OutputNames();
  const auto linkIns = link.ListInputs();
  const auto linkOuts = link.ListOutputs();
  for (const auto* list : {&deviceIns, &linkIns}) {
    EXPECT_TRUE(Has(*list, "RtMidi Output Client:RtMidi Output"));
    EXPECT_FALSE(Has(*list, "Morva-7 MIDI out:out"));
    EXPECT_FALSE(Has(*list, "Morva-7 link:link out"));
  }
  for (const auto* list : {&deviceOuts, &linkOuts}) {
    EXPECT_TRUE(Has(*list, "RtMidi Input Client:RtMidi Input"));
    EXPECT_FALSE(Has(*list, "Morva-7 MIDI in:in"));
  }

  // Nothing chosen: the program's MIDI ports go with their clients.
  link.CloseOut();
  host->Midi().SelectDevice(mv7::app::kMidiIn, "off");
  host->Midi().SelectDevice(mv7::app::kMidiOut, "off");
  const auto ours = [&jack] {
    std::vector<std::string> found;
    for (const auto& port : jack.Ports()) {
      if (port.rfind("Morva-7 MIDI", 0) == 0 || port.rfind("Morva-7 link", 0) == 0) found.push_back(port);
    }
    return found;
  };
  std::vector<std::string> left = ours();
  for (int tries = 0; tries < 100 && !left.empty(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    left = ours();
  }
  EXPECT_TRUE(left.empty()) << left.front();
  host.reset();
}
