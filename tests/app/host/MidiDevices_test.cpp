// MIDI devices: merged inputs feeding one pair of rings, the choices and their fall-backs, the
// port lists, and how the input callback turns bytes into MIDI and SysEx records.
#include <gtest/gtest.h>

#include "app/MidiDevices.h"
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
  rig.midi.SetInputPorts({"Keys", "Held Elsewhere", "RtMidi Output Client:RtMidi Output", "Pads"});
  rig.midi.SetBusy("Held Elsewhere", true);
  auto& host = Started(rig, "indev=all inputs (merged)\n");
  EXPECT_EQ(rig.midi.OpenInputs(), (std::vector<std::string>{"Keys", "Pads"}));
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

TEST(MidiDevices, TheOutputFallsBackToOffWhenMissingOrBusy) {
  HostRig rig;
  rig.midi.SetOutputPorts({"Synth", "Rack"});
  rig.midi.SetBusy("Rack", true);
  auto& host = Started(rig, "outdev=Gone\n");
  EXPECT_EQ(host.Settings().mMidiOutDev, "off");
  EXPECT_NE(rig.ReadIni().find("outdev=off"), std::string::npos);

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
  EXPECT_NE(LogText().find("InitMidi: RtMidiIn creation FAILED"), std::string::npos);
  EXPECT_TRUE(rig.audio.RunCallback(64));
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
                      InputCase{
                          {0x01, 0x02, 0x03, 0x04}, false, true},  // four bytes: SysEx, whatever the first
                      InputCase{SysEx(6), false, true}, InputCase{SysEx(512), false, true},
                      InputCase{SysEx(513), false, false}, InputCase{SysEx(600), false, false}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(MidiDevices, AFullRingDropsWhatDoesNotFit) {
  HostRig rig;
  auto& host = Started(rig, "");
  for (int i = 0; i < 40; ++i) {
    const std::uint8_t note[3] = {0x90, static_cast<std::uint8_t>(i), 100};
    MidiDevices::OnInput(0.0, note, 3, &host.Midi());
  }
  for (int i = 0; i < 6; ++i) {
    const auto sx = SysEx(8);
    MidiDevices::OnInput(0.0, sx.data(), sx.size(), &host.Midi());
  }
  ASSERT_TRUE(rig.audio.RunCallback(64));
  auto& plugin = rig.Plugin<TestPlugin>();
  ASSERT_EQ(plugin.midiReceived.size(), 32u);
  EXPECT_EQ(plugin.midiReceived.back().data1, 31) << "the first 32 are kept, in order";
  EXPECT_EQ(plugin.sysExReceived.size(), 4u);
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
