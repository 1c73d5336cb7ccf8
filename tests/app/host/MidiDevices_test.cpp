// MIDI devices: merged inputs feeding one pair of rings, the choices and their fall-backs, the
// port lists (without this program's own ports), objects only while a port is chosen, the watch
// that opens a chosen port again when it comes back, and how the input callback turns bytes into
// MIDI and SysEx records.
#include <gtest/gtest.h>

#include "app/MidiDevices.h"

#include <initializer_list>
#include <vector>
#include "tests/app/host/HostRig.h"

using mv7::app::IPlugAPPHost;
using mv7::app::kMidiIn;
using mv7::app::kMidiOut;
using mv7::app::MidiDevices;
using mv7::test::HostRig;
using mv7::test::LogText;
using mv7::test::TestPlugin;

namespace {

// A started host with TestPlugin, its stream running on 64-frame buffers driven by the test.
IPlugAPPHost& Started(HostRig& rig, const std::string& midiSection) {
  rig.WriteIni("[audio]\nsr=48000\n[midi]\n" + midiSection);
  auto& host = rig.Make<TestPlugin>();
  EXPECT_TRUE(host.StartUp());
  rig.audio.SetGrantedFrames(64);
  EXPECT_TRUE(host.ReopenAudio());
  return host;
}

}  // namespace

TEST(MidiDevices, TwoMergedInputsFeedTheSameRings) {
  HostRig rig;
  rig.midi.SetInputPorts({"Keys A", "Keys B", "Pads"});
  auto& host = Started(rig, "indev=Keys A\tKeys B\n");
  EXPECT_EQ(rig.midi.OpenInputs(), (std::vector<std::string>{"Keys A", "Keys B"}));
  EXPECT_EQ(host.Midi().MergedInputNames(), (std::vector<std::string>{"Keys A", "Keys B"}));

  ASSERT_EQ(rig.midi.Deliver("Keys A", {0x90, 60, 100}), 1);
  ASSERT_EQ(rig.midi.Deliver("Keys B", {0x91, 64, 90}), 1);
  ASSERT_EQ(rig.midi.Deliver("Keys B", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}), 1);
  EXPECT_EQ(rig.midi.Deliver("Pads", {0x99, 36, 127}), 0) << "not chosen";
  ASSERT_TRUE(rig.audio.RunCallback(64));

  auto& plugin = rig.Plugin<TestPlugin>();
  EXPECT_EQ(plugin.midiReceived,
            (std::vector<MidiMsg>{MidiMsg::NoteOn(0, 60, 100), MidiMsg::NoteOn(1, 64, 90)}));
  ASSERT_EQ(plugin.sysExReceived.size(), 1u);
  EXPECT_EQ(plugin.sysExReceived[0].size(), 6u);
}

TEST(MidiDevices, ChoosingOneOfTheMergedInputsAgainClosesOnlyTheOther) {
  HostRig rig;
  rig.midi.SetInputPorts({"Keys A", "Keys B"});
  auto& host = Started(rig, "indev=Keys A\tKeys B\n");
  const int objects = rig.midi.LiveInputs();
  EXPECT_TRUE(host.Midi().SelectDevice(kMidiIn, "Keys B"));
  EXPECT_EQ(rig.midi.OpenInputs(), std::vector<std::string>{"Keys B"});
  EXPECT_EQ(rig.midi.LiveInputs(), objects - 1) << "Keys B kept its object and was not reopened";
  EXPECT_NE(LogText().find("SelectMIDIInputs: closed 'Keys A'"), std::string::npos);

  EXPECT_TRUE(host.Midi().SelectDevice(kMidiIn, "off"));
  EXPECT_TRUE(rig.midi.OpenInputs().empty());
  EXPECT_TRUE(host.Midi().MergedInputNames().empty());
}

TEST(MidiDevices, AllInputsMergedSkipsBusyPortsAndThisProgramsOwnOutput) {
  HostRig rig;
  rig.midi.SetInputPorts(
      {"Keys", "Held Elsewhere", "Morva-7 MIDI out:out", "RtMidi Output Client:RtMidi Output", "Pads"});
  rig.midi.SetOutputPorts({"Synth"});
  rig.midi.SetBusy("Held Elsewhere", true);
  auto& host = Started(rig, "indev=all inputs (merged)\noutdev=Synth\n");
  // Chosen again now that the output's client (and so its port) is there: ours is left out by its
  // client; another program's port is merged whatever library named it.
  EXPECT_TRUE(host.Midi().SelectDevice(kMidiIn, "all inputs (merged)"));
  EXPECT_EQ(rig.midi.OpenInputs(),
            (std::vector<std::string>{"Keys", "RtMidi Output Client:RtMidi Output", "Pads"}));
  EXPECT_EQ(host.Settings().mMidiInDev, "all inputs (merged)");
  EXPECT_NE(LogText().find("SelectMIDIInputs: 'Held Elsewhere' FAILED"), std::string::npos);
}

TEST(MidiDevices, AllInputsMergedWithEveryPortBusyFallsBackToOff) {
  HostRig rig;
  rig.midi.SetInputPorts({"Keys"});
  rig.midi.SetBusy("Keys", true);
  auto& host = Started(rig, "indev=all inputs (merged)\n");
  EXPECT_FALSE(host.Midi().SelectDevice(kMidiIn, "all inputs (merged)"));
  EXPECT_EQ(host.Settings().mMidiInDev, "off");
  EXPECT_NE(rig.ReadIni().find("indev=off"), std::string::npos);
}

TEST(MidiDevices, AMissingInputIsSkippedAndItsSettingKept) {
  HostRig rig;
  rig.midi.SetInputPorts({"Keys"});
  auto& host = Started(rig, "indev=Gone\tKeys\n");
  EXPECT_EQ(rig.midi.OpenInputs(), std::vector<std::string>{"Keys"});
  EXPECT_FALSE(host.Midi().SelectDevice(kMidiIn, "Gone"));
  EXPECT_EQ(host.Settings().mMidiInDev, "Gone\tKeys") << "kept: the port may come back";
  EXPECT_NE(LogText().find("SelectMIDIInputs: 'Gone' not found (skipped)"), std::string::npos);
}

TEST(MidiDevices, TheOutputIsKeptWhenMissingAndFallsBackToOffWhenBusy) {
  HostRig rig;
  rig.midi.SetOutputPorts({"Synth", "Rack"});
  rig.midi.SetBusy("Rack", true);
  auto& host = Started(rig, "outdev=Gone\n");
  EXPECT_EQ(host.Settings().mMidiOutDev, "Gone") << "kept: the port may come back";
  EXPECT_EQ(rig.midi.LiveOutputs(), 0);
  EXPECT_NE(LogText().find("SelectMIDIDevice[out]: 'Gone' not found (kept"), std::string::npos);

  host.Settings().mMidiOutDev = "Rack";
  EXPECT_FALSE(host.Midi().SelectDevice(kMidiOut, "Rack"));
  EXPECT_EQ(host.Settings().mMidiOutDev, "off");
  EXPECT_TRUE(rig.midi.OpenOutputs().empty());

  host.Settings().mMidiOutDev = "Synth";
  EXPECT_TRUE(host.Midi().SelectDevice(kMidiOut, "Synth"));
  EXPECT_EQ(rig.midi.OpenOutputs(), std::vector<std::string>{"Synth"});
  EXPECT_TRUE(host.Midi().SelectDevice(kMidiOut, "off"));
  EXPECT_TRUE(rig.midi.OpenOutputs().empty());
}

TEST(MidiDevices, PortListsAndPortNumbers) {
  HostRig rig;
  rig.midi.SetInputPorts({"Keys A", "Broken", "Keys B"});
  rig.midi.SetOutputPorts({"Synth"});
  rig.midi.FailName("Broken", true);
  auto& host = Started(rig, "");
  EXPECT_EQ(host.Midi().InputNames(),
            (std::vector<std::string>{"off", "all inputs (merged)", "Keys A", "Keys B"}));
  EXPECT_EQ(host.Midi().OutputNames(), (std::vector<std::string>{"off", "Synth"}));
  EXPECT_EQ(host.Midi().PortNumber(kMidiIn, "off"), 0);
  EXPECT_EQ(host.Midi().PortNumber(kMidiOut, "Synth"), 1);
  EXPECT_EQ(host.Midi().PortNumber(kMidiOut, "Gone"), -1);
  rig.midi.FailName("Broken", false);
  EXPECT_EQ(host.Midi().PortNumber(kMidiIn, "Keys B"), 3);
}

TEST(MidiDevices, WithoutMidiObjectsEverySelectionFailsAndAudioStillRuns) {
  HostRig rig;
  rig.midi.SetInputPorts({"Keys"});
  rig.midi.FailCreate(true, false);
  auto& host = Started(rig, "indev=Keys\n");
  EXPECT_FALSE(host.Midi().HasObjects());
  EXPECT_FALSE(host.Midi().SelectDevice(kMidiIn, "Keys"));
  EXPECT_FALSE(host.Midi().SelectDevice(kMidiOut, "Synth"));
  EXPECT_NE(LogText().find("ProbeMidiIO: RtMidiIn creation FAILED"), std::string::npos);
  EXPECT_TRUE(rig.audio.RunCallback(64));
}

TEST(MidiDevices, NoObjectLivesWhileNoPortIsChosenAndTheListsLeaveOutOurOwnPorts) {
  HostRig rig;
  // Another program's ports and this program's, as the MIDI system lists them while ours exist.
  rig.midi.SetInputPorts({"Keys", "Morva-7 MIDI out:out", "RtMidi Output Client:RtMidi Output"});
  rig.midi.SetOutputPorts({"Synth", "Morva-7 MIDI in:in", "RtMidi Input Client:RtMidi Input"});
  auto& host = Started(rig, "");
  EXPECT_EQ(rig.midi.LiveInputs(), 0);
  EXPECT_EQ(rig.midi.LiveOutputs(), 0);
  EXPECT_TRUE(host.Midi().HasObjects());
  EXPECT_EQ(host.Midi().InputNames(), (std::vector<std::string>{"off", "all inputs (merged)", "Keys",
                                                                "RtMidi Output Client:RtMidi Output"}));
  EXPECT_EQ(host.Midi().OutputNames(),
            (std::vector<std::string>{"off", "Synth", "RtMidi Input Client:RtMidi Input"}));

  EXPECT_TRUE(host.Midi().SelectDevice(kMidiOut, "Synth"));
  EXPECT_EQ(rig.midi.LiveOutputs(), 1);
  EXPECT_TRUE(host.Midi().SelectDevice(kMidiIn, "Keys"));
  EXPECT_EQ(rig.midi.LiveInputs(), 1);
  EXPECT_FALSE(host.Midi().SelectDevice(kMidiOut, "Morva-7 MIDI in:in")) << "never ours, even by name";
  EXPECT_TRUE(host.Midi().SelectDevice(kMidiOut, "Synth"));
  host.Midi().ProbePorts();  // the dialog opening lists through the output's own object
  EXPECT_EQ(rig.midi.LiveOutputs(), 1);
  EXPECT_EQ(rig.midi.LiveInputs(), 1);

  EXPECT_TRUE(host.Midi().SelectDevice(kMidiOut, "off"));
  EXPECT_TRUE(host.Midi().SelectDevice(kMidiIn, "off"));
  EXPECT_EQ(rig.midi.LiveInputs(), 0);
  EXPECT_EQ(rig.midi.LiveOutputs(), 0);
}

TEST(MidiDevices, ChosenPortsThatLeaveAndComeBackAreOpenedAgainByTheWatch) {
  HostRig rig;
  rig.midi.SetInputPorts({"Keys", "Pads"});
  rig.midi.SetOutputPorts({"Synth"});
  auto& host = Started(rig, "indev=Keys\tPads\noutdev=Synth\n");
  ASSERT_EQ(rig.midi.OpenInputs(), (std::vector<std::string>{"Keys", "Pads"}));
  EXPECT_FALSE(host.Midi().WatchChosenPorts()) << "all there: nothing to do";

  // Keys and the synth are unplugged.
  rig.midi.SetInputPorts({"Pads"});
  rig.midi.SetOutputPorts({});
  rig.loop.Advance(mv7::app::IPlugAPPHost::kMidiWatchMs);  // the host's watch runs once a second
  EXPECT_EQ(rig.midi.OpenInputs(), std::vector<std::string>{"Pads"});
  EXPECT_TRUE(rig.midi.OpenOutputs().empty());
  EXPECT_EQ(host.Midi().MissingInputs(), std::vector<std::string>{"Keys"});
  EXPECT_EQ(host.Midi().MissingOutput(), "Synth");
  EXPECT_EQ(host.Settings().mMidiInDev, "Keys\tPads") << "the choice stays";
  EXPECT_EQ(host.Settings().mMidiOutDev, "Synth");

  // Plugged in again under the same names: both open and play.
  rig.midi.SetInputPorts({"Pads", "Keys"});
  rig.midi.SetOutputPorts({"Synth"});
  rig.loop.Advance(mv7::app::IPlugAPPHost::kMidiWatchMs);
  EXPECT_EQ(rig.midi.OpenInputs(), (std::vector<std::string>{"Pads", "Keys"}));
  EXPECT_EQ(rig.midi.OpenOutputs(), std::vector<std::string>{"Synth"});
  EXPECT_TRUE(host.Midi().MissingInputs().empty());
  EXPECT_EQ(host.Midi().MissingOutput(), "");
  EXPECT_EQ(rig.midi.Deliver("Keys", {0x90, 60, 100}), 1);
  EXPECT_NE(LogText().find("WatchMIDI: input 'Keys' is there again"), std::string::npos);

  // Pads comes back held by another program (or by a server too busy to take the client in time):
  // asked again 2, then 4 checks later, not every second; opened at the next ask once it is free.
  rig.midi.SetInputPorts({"Keys"});
  rig.loop.Advance(mv7::app::IPlugAPPHost::kMidiWatchMs);
  rig.midi.SetBusy("Pads", true);
  rig.midi.SetInputPorts({"Keys", "Pads"});
  const auto count = [](const std::string& text) {
    const std::string log = LogText();
    int n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  std::vector<int> asks;
  for (int check = 0; check < 8; ++check) {
    rig.loop.Advance(mv7::app::IPlugAPPHost::kMidiWatchMs);
    asks.push_back(count("SelectMIDIInputs: 'Pads' FAILED"));
  }
  EXPECT_EQ(asks, (std::vector<int>{1, 1, 2, 2, 2, 2, 3, 3}));
  EXPECT_EQ(rig.midi.OpenInputs(), std::vector<std::string>{"Keys"}) << "Keys stays open meanwhile";
  rig.midi.SetBusy("Pads", false);
  for (int check = 0; check < 8 && rig.midi.OpenInputs().size() < 2; ++check)
    rig.loop.Advance(mv7::app::IPlugAPPHost::kMidiWatchMs);
  EXPECT_EQ(rig.midi.OpenInputs(), (std::vector<std::string>{"Keys", "Pads"}));
  EXPECT_EQ(rig.midi.Deliver("Pads", {0x90, 62, 100}), 1);
  EXPECT_EQ(host.Settings().mMidiInDev, "Keys\tPads");

  // Nothing chosen: the watch opens and keeps nothing.
  host.Midi().SelectDevice(kMidiIn, "off");
  host.Midi().SelectDevice(kMidiOut, "off");
  host.Settings().mMidiInDev = "off";
  host.Settings().mMidiOutDev = "off";
  rig.loop.Advance(mv7::app::IPlugAPPHost::kMidiWatchMs);
  EXPECT_EQ(rig.midi.LiveInputs() + rig.midi.LiveOutputs(), 0);
}

// What the input callback makes of a message of each length.
struct InputCase {
  std::vector<std::uint8_t> bytes;
  bool isMidi;
  bool isSysEx;
};

class InputMessages : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputMessages, BecomeMidiSysExOrNothing) {
  const InputCase& c = GetParam();
  HostRig rig;
  auto& host = Started(rig, "");
  MidiDevices::OnInput(0.0, c.bytes.data(), c.bytes.size(), &host.Midi());
  ASSERT_TRUE(rig.audio.RunCallback(64));
  auto& plugin = rig.Plugin<TestPlugin>();
  ASSERT_EQ(plugin.midiReceived.size(), c.isMidi ? 1u : 0u);
  ASSERT_EQ(plugin.sysExReceived.size(), c.isSysEx ? 1u : 0u);
  if (c.isMidi) {
    const MidiMsg& m = plugin.midiReceived[0];
    EXPECT_EQ(m.offset, 0);
    EXPECT_EQ(m.status, c.bytes[0]);
    EXPECT_EQ(m.data1, c.bytes.size() > 1 ? c.bytes[1] : 0);
    EXPECT_EQ(m.data2, c.bytes.size() > 2 ? c.bytes[2] : 0);
  }
  if (c.isSysEx) {
    EXPECT_EQ(plugin.sysExReceived[0], c.bytes);
  }
}

std::vector<std::uint8_t> SysEx(std::size_t size) {
  std::vector<std::uint8_t> b(size, 0x11);
  b.front() = 0xF0;
  b.back() = 0xF7;
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    MidiDevices, InputMessages,
    ::testing::Values(InputCase{{0x90, 60, 100}, true, false},  // note-on
                      InputCase{{0xC3, 5}, true, false},        // program change: two bytes
                      InputCase{{0xFE}, true, false},           // active sensing: one byte
                      InputCase{{}, false, false},              // nothing
                      InputCase{{0x90, 60}, false, false},      // shorter than its status defines
                      InputCase{{0xC3, 5, 6}, false, false},    // longer than its status defines
                      InputCase{{0x40}, false, false},          // no status
                      InputCase{
                          {0x01, 0x02, 0x03, 0x04}, false, true},  // four bytes: SysEx, whatever the first
                      InputCase{SysEx(6), false, true}, InputCase{SysEx(512), false, true},
                      InputCase{SysEx(513), false, false}, InputCase{SysEx(600), false, false}),
    [](const auto& info) { return std::to_string(info.index); });

void Deliver(IPlugAPPHost& host, std::initializer_list<std::uint8_t> bytes) {
  const std::vector<std::uint8_t> b(bytes);
  MidiDevices::OnInput(0.0, b.data(), b.size(), &host.Midi());
}

int CountIn(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Per channel and key, whether the last message the plug-in received left the note on.
std::vector<int> HangingNotes(const std::vector<MidiMsg>& received) {
  std::vector<bool> on(16 * 128, false);
  for (const MidiMsg& m : received) {
    const int key = m.Channel() * 128 + m.data1;
    if (m.Kind() == 0x90 && m.data2 > 0) on[key] = true;
    if (m.Kind() == 0x80 || (m.Kind() == 0x90 && m.data2 == 0)) on[key] = false;
  }
  std::vector<int> hanging;
  for (int k = 0; k < 16 * 128; ++k)
    if (on[k]) hanging.push_back(k);
  return hanging;
}

TEST(MidiDevices, AChordBurstBetweenTwoCallbacksArrivesWhole) {
  for (const unsigned frames : {64u, 512u}) {
    HostRig rig;
    auto& host = Started(rig, "");
    rig.audio.SetGrantedFrames(frames);
    ASSERT_TRUE(host.ReopenAudio());
    for (int i = 0; i < 20; ++i) Deliver(host, {0x90, static_cast<std::uint8_t>(40 + i), 100});
    for (int i = 0; i < 20; ++i) Deliver(host, {0x80, static_cast<std::uint8_t>(40 + i), 0});
    ASSERT_TRUE(rig.audio.RunCallback(frames));
    auto& plugin = rig.Plugin<TestPlugin>();
    ASSERT_EQ(plugin.midiReceived.size(), 40u) << frames;
    EXPECT_TRUE(HangingNotes(plugin.midiReceived).empty()) << frames;
  }
}

TEST(MidiDevices, AFloodDropsOtherMessagesButNeverANoteOffAndLogsTheDropsOnce) {
  const std::size_t from = LogText().size();  // the process's log: earlier tests' lines before
  HostRig rig;
  auto& host = Started(rig, "");
  int delivered = 0;
  const auto deliver = [&](std::initializer_list<std::uint8_t> bytes) {
    Deliver(host, bytes);
    ++delivered;
  };
  // Far more than the ring holds: note-ons and controllers on every channel, then all the offs.
  for (int round = 0; round < 2; ++round) {
    for (int ch = 0; ch < 16; ++ch) {
      for (int key = 0; key < 128; key += 2) {
        deliver({static_cast<std::uint8_t>(0x90 | ch), static_cast<std::uint8_t>(key), 90});
        deliver({static_cast<std::uint8_t>(0xB0 | ch), 1, static_cast<std::uint8_t>(key)});
      }
    }
  }
  deliver({0xB3, 64, 127});  // the sustain pedal goes down ...
  for (int ch = 0; ch < 16; ++ch) {
    for (int key = 0; key < 128; key += 2) {
      // Both spellings of a note-off.
      if (key % 4 == 0)
        deliver({static_cast<std::uint8_t>(0x80 | ch), static_cast<std::uint8_t>(key), 0});
      else
        deliver({static_cast<std::uint8_t>(0x90 | ch), static_cast<std::uint8_t>(key), 0});
    }
  }
  deliver({0xB3, 64, 0});  // ... and up again, after the ring filled
  ASSERT_TRUE(rig.audio.RunCallback(64));
  auto& plugin = rig.Plugin<TestPlugin>();
  ASSERT_GT(plugin.midiReceived.size(), 512u);
  ASSERT_LE(plugin.midiReceived.size(),
            static_cast<std::size_t>(iplug::DeviceMidiRing::kCapacity) + 16 * 64 + 16);
  EXPECT_TRUE(HangingNotes(plugin.midiReceived).empty());
  const MidiMsg& last = plugin.midiReceived.back();
  EXPECT_EQ(last, MidiMsg::ControlChange(3, 64, 0)) << "the pedal release is kept too";
  const std::size_t received = plugin.midiReceived.size();

  // The ring is empty again: the next burst goes through in order.
  plugin.midiReceived.clear();
  deliver({0x91, 60, 100});
  deliver({0x81, 60, 0});
  ASSERT_TRUE(rig.audio.RunCallback(64));
  EXPECT_EQ(plugin.midiReceived,
            (std::vector<MidiMsg>{MidiMsg::NoteOn(1, 60, 100), MidiMsg::NoteOff(1, 60)}));

  // The watch tells the drops once, with their number.
  const std::size_t dropped = static_cast<std::size_t>(delivered - 2) - received;
  rig.loop.Advance(IPlugAPPHost::kMidiWatchMs);
  EXPECT_EQ(CountIn(LogText().substr(from),
                    "MidiInput: " + std::to_string(dropped) + " messages dropped (the device ring was full)"),
            1)
      << LogText().substr(from);
  rig.loop.Advance(IPlugAPPHost::kMidiWatchMs);
  EXPECT_EQ(CountIn(LogText().substr(from), "messages dropped"), 1) << "nothing more was dropped";
}

// Every way a message can be lost on its way in is counted where it happens (the audio thread's
// too) and told by the watch: one line per reason, with its count, once.
TEST(MidiDevices, EveryDropIsLoggedOnceWithItsCountByTheWatch) {
  const std::size_t from = LogText().size();  // the process's log: earlier tests' lines before
  HostRig rig;
  rig.midi.SetInputPorts({"Keys"});
  auto& host = Started(rig, "indev=Keys\n");
  ASSERT_EQ(rig.midi.OpenInputs(), (std::vector<std::string>{"Keys"}));
  auto& plugin = rig.Plugin<TestPlugin>();

  // A device: two SysEx too long to queue, then three more than the SysEx queue holds.
  for (int i = 0; i < 2; ++i) MidiDevices::OnInput(0.0, SysEx(513).data(), 513, &host.Midi());
  const std::vector<std::uint8_t> small = SysEx(6);
  for (int i = 0; i < iplug::IPlugAPP::kSysExFromDeviceSize + 3; ++i)
    MidiDevices::OnInput(0.0, small.data(), small.size(), &host.Midi());
  // The input's own queue (a JACK port's) overflowed, and a SysEx reached it cut short.
  rig.midi.CountDrops("Keys", mv7::platform::MidiIn::Drop::kQueueFull, 7);
  rig.midi.CountDrops("Keys", mv7::platform::MidiIn::Drop::kSysExCut, 1);

  // The stream's own MIDI: a SysEx in three pieces arrives whole; one cut short by a note and one
  // whole event too long do not; five notes more than the time line holds.
  iplug::IPlugAPP& app = host.App();
  const std::vector<std::vector<std::uint8_t>> pieces = {{0xF0, 0x41, 1}, {2, 3}, {4, 0xF7}};
  for (const auto& p : pieces) app.PushMidiFromStream(0, p.data(), p.size());
  const std::vector<std::uint8_t> cutStart = {0xF0, 0x41, 9}, note = {0x90, 60, 1};
  app.PushMidiFromStream(1, cutStart.data(), cutStart.size());
  app.PushMidiFromStream(1, note.data(), note.size());
  app.PushMidiFromStream(2, SysEx(600).data(), 600);
  for (int i = 0; i < mv7::app::MidiTimeline::kCapacity + 4; ++i) app.PushMidiFromStream(3, note.data(), 3);
  ASSERT_TRUE(rig.audio.RunCallback(64));
  ASSERT_EQ(plugin.sysExReceived.size(), static_cast<std::size_t>(iplug::IPlugAPP::kSysExFromDeviceSize + 1));
  EXPECT_EQ(plugin.sysExReceived.back(), (std::vector<std::uint8_t>{0xF0, 0x41, 1, 2, 3, 4, 0xF7}));

  rig.loop.Advance(IPlugAPPHost::kMidiWatchMs);
  const std::string log = LogText().substr(from);
  for (const auto& [line, count] : std::vector<std::pair<std::string, int>>{
           {"MidiInput: 3 messages dropped (SysEx too long)", 1},
           {"MidiInput: 3 messages dropped (the SysEx queue was full)", 1},
           {"MidiInput: 7 messages dropped (an input's queue was full)", 1},
           {"MidiInput: 2 messages dropped (SysEx cut short)", 1},
           {"MidiInput: 5 messages dropped (the time line was full)", 1},
           {"(the device ring was full)", 0}}) {
    EXPECT_EQ(CountIn(log, line), count) << line << "\n" << log;
  }
  // Told once: the next look finds nothing new.
  rig.loop.Advance(IPlugAPPHost::kMidiWatchMs);
  EXPECT_EQ(CountIn(LogText().substr(from), "messages dropped"), 5);
}

TEST(MidiDevices, PortNamesJoinAndSplitAtTabs) {
  using mv7::app::JoinPortNames;
  using mv7::app::SplitPortNames;
  EXPECT_EQ(JoinPortNames({}), "off");
  EXPECT_EQ(JoinPortNames({"A"}), "A");
  EXPECT_EQ(JoinPortNames({"A", "B c"}), "A\tB c");
  EXPECT_TRUE(SplitPortNames("").empty());
  EXPECT_TRUE(SplitPortNames("off").empty());
  EXPECT_EQ(SplitPortNames("A"), std::vector<std::string>{"A"});
  EXPECT_EQ(SplitPortNames("\tA\t\tB c\t"), (std::vector<std::string>{"A", "B c"}));
  EXPECT_EQ(SplitPortNames(JoinPortNames({"x:1", "y 2"})), (std::vector<std::string>{"x:1", "y 2"}));
}
