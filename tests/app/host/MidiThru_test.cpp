// MIDI out: thru from the audio thread sends as many bytes as the status byte defines, never
// waits while the user-interface thread holds the port (the message follows later, in order),
// SysEx goes out whole from the user-interface thread, and sends on the one port never overlap.
// The editor's resize requests size the main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/fakes/AppWindowFake.h"
#include "tests/app/host/HostRig.h"

using iplug::ShortMessageLength;
using mv7::test::HostRig;
using mv7::test::TestPlugin;

namespace {

mv7::app::IPlugAPPHost& StartedWithOutput(HostRig& rig) {
  rig.midi.SetInputPorts({"Keys"});
  rig.midi.SetOutputPorts({"Synth"});
  rig.WriteIni("[audio]\nsr=48000\n[midi]\nindev=Keys\noutdev=Synth\n");
  auto& host = rig.Make<TestPlugin>();
  EXPECT_TRUE(host.StartUp());
  rig.audio.SetGrantedFrames(64);
  EXPECT_TRUE(host.ReopenAudio());
  return host;
}

using Bytes = std::vector<std::uint8_t>;

}  // namespace

TEST(MidiThru, ShortMessagesHaveTheLengthTheirStatusDefines) {
  struct Case {
    int status;
    int length;
  };
  for (const Case c :
       {Case{0x00, 0}, Case{0x7F, 0}, Case{0x80, 3}, Case{0x9F, 3}, Case{0xA0, 3}, Case{0xB5, 3},
        Case{0xC0, 2}, Case{0xCF, 2}, Case{0xD0, 2}, Case{0xE0, 3}, Case{0xEF, 3}, Case{0xF0, 0},
        Case{0xF1, 2}, Case{0xF2, 3}, Case{0xF3, 2}, Case{0xF6, 1}, Case{0xF7, 0}, Case{0xF8, 1},
        Case{0xFA, 1}, Case{0xFE, 1}, Case{0xFF, 1}}) {
    EXPECT_EQ(ShortMessageLength(static_cast<std::uint8_t>(c.status)), c.length) << std::hex << c.status;
  }
}

TEST(MidiThru, IncomingMessagesLeaveWithTheirOwnLength) {
  HostRig rig;
  StartedWithOutput(rig);
  ASSERT_EQ(rig.midi.Deliver("Keys", {0xC0, 5}), 1);
  ASSERT_EQ(rig.midi.Deliver("Keys", {0x90, 60, 100}), 1);
  ASSERT_EQ(rig.midi.Deliver("Keys", {0xD2, 77}), 1);
  ASSERT_EQ(rig.midi.Deliver("Keys", {0xFE}), 1);
  ASSERT_TRUE(rig.audio.RunCallback(64));
  EXPECT_EQ(rig.midi.Sent("Synth"), (std::vector<Bytes>{{0xC0, 5}, {0x90, 60, 100}, {0xD2, 77}, {0xFE}}));
}

TEST(MidiThru, TheAudioThreadNeverWaitsForThePortAndItsMessagesFollowInOrder) {
  HostRig rig;
  auto& host = StartedWithOutput(rig);
  // The user-interface thread holds the port (as while reopening it); meanwhile a block runs.
  host.App().MidiOutput().WithPort([&](mv7::platform::MidiOut*) {
    rig.midi.Deliver("Keys", {0x90, 60, 100});
    rig.midi.Deliver("Keys", {0x80, 60, 0});
    EXPECT_TRUE(rig.audio.RunCallback(64));  // returns: the thru messages wait in the ring
    EXPECT_EQ(host.App().MidiOutput().PendingFromAudio(), 2);
    return 0;
  });
  EXPECT_TRUE(rig.midi.Sent("Synth").empty());
  rig.midi.Deliver("Keys", {0x90, 62, 90});
  ASSERT_TRUE(rig.audio.RunCallback(64));
  EXPECT_EQ(rig.midi.Sent("Synth"), (std::vector<Bytes>{{0x90, 60, 100}, {0x80, 60, 0}, {0x90, 62, 90}}));
  EXPECT_EQ(host.App().MidiOutput().PendingFromAudio(), 0);

  // Waiting messages also leave at the start of the next block when nothing new comes.
  host.App().MidiOutput().WithPort([&](mv7::platform::MidiOut*) {
    rig.midi.Deliver("Keys", {0xB0, 1, 64});
    return rig.audio.RunCallback(64);
  });
  ASSERT_TRUE(rig.audio.RunCallback(64));
  EXPECT_EQ(rig.midi.Sent("Synth").back(), (Bytes{0xB0, 1, 64}));
}

TEST(MidiThru, SysExLeavesWholeFromTheUserInterfaceThread) {
  HostRig rig;
  auto& host = StartedWithOutput(rig);
  const Bytes sysex = {0xF0, 0x41, 0x10, 0x00, 0x01, 0x02, 0xF7};
  EXPECT_TRUE(
      host.Plugin().SendSysExFromUI(SysExMsg{0, static_cast<std::int32_t>(sysex.size()), sysex.data()}));
  EXPECT_EQ(rig.midi.Sent("Synth"), std::vector<Bytes>{sysex});
  EXPECT_FALSE(host.Plugin().SendSysExFromUI(SysExMsg{0, 0, sysex.data()})) << "an empty message";

  ASSERT_TRUE(host.Midi().SelectDevice(mv7::app::kMidiOut, "off"));
  EXPECT_FALSE(
      host.Plugin().SendSysExFromUI(SysExMsg{0, static_cast<std::int32_t>(sysex.size()), sysex.data()}));
  EXPECT_EQ(rig.midi.Sent("Synth").size(), 1u);
}

TEST(MidiThru, SendsFromBothThreadsNeverOverlap) {
  HostRig rig;
  auto& host = StartedWithOutput(rig);
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    for (int i = 0; !stop.load(); ++i) {
      rig.midi.Deliver("Keys", {0x90, static_cast<std::uint8_t>(i & 0x7F), 100});
      rig.audio.RunCallback(64);
      ++blocks;
    }
  });
  while (blocks.load() == 0) std::this_thread::yield();
  const Bytes sysex = {0xF0, 0x7D, 0x01, 0xF7};
  for (int i = 0; i < 300; ++i) {
    host.Plugin().SendSysExFromUI(SysExMsg{0, static_cast<std::int32_t>(sysex.size()), sysex.data()});
    if (i % 50 == 0) host.Midi().SelectDevice(mv7::app::kMidiOut, "Synth");  // reopening the port
  }
  // A few more blocks, so that thru held back while the port was busy leaves too.
  const int target = std::max(300, blocks.load() + 3);
  while (blocks.load() < target) std::this_thread::yield();
  stop = true;
  audio.join();
  EXPECT_EQ(rig.midi.OverlappingSends(), 0);
  // Every SysEx left; thru left too, but a flood from the other side may cost it messages
  // (a full waiting ring drops, the audio thread never waits).
  const auto sent = rig.midi.Sent("Synth");
  EXPECT_EQ(std::count(sent.begin(), sent.end(), sysex), 300);
  EXPECT_GT(sent.size(), 300u);
}

TEST(MidiThru, EditorResizeRequestsSizeTheMainWindow) {
  HostRig rig;
  auto& host = rig.Make<TestPlugin>();
  mv7::platform::AppWindowFake window;
  host.SetMainWindow(&window);
  ASSERT_EQ(host.Plugin().EditorWidth(), 400);
  EXPECT_FALSE(host.Plugin().RequestEditorResize(400, 300, true)) << "the same size";
  EXPECT_EQ(window.SizeRequests(), 0);
  EXPECT_TRUE(host.Plugin().RequestEditorResize(500, 350, true));
  EXPECT_EQ(window.EditorAreaSize(), (mv7::platform::LogicalSize{500, 350}));
  EXPECT_EQ(host.Plugin().EditorWidth(), 500);
  EXPECT_EQ(host.Plugin().EditorHeight(), 350);
  host.SetMainWindow(nullptr);
}
