// The link's ports over the fake MIDI system: finding a port again by its base name, failures
// that leave a direction closed, this program's own ports kept out of the lists, the
// process-wide busy names, and an unplugged port noticed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mkslink/MidiPortIo.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "support/Logger.h"

namespace mv7::mkslink {
namespace {

std::string LogText() {
  std::ifstream in(Logger::Instance().Path());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(MidiPortIo, PortBaseNameDropsOnlyATrailingNumber) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Interface 2x2 1", "Interface 2x2"},
      {"Interface 2x2 3", "Interface 2x2"},
      {"USB MIDI:USB MIDI MIDI 1 24:0", "USB MIDI:USB MIDI MIDI 1"},
      {"Interface 2x2", "Interface 2x2"},
      {"Port 1a", "Port 1a"},
      {"Port ", "Port "},
      {"Port 24:", "Port 24:"},
      {"Port :0", "Port :0"},
      {"12", "12"},
      {" 5", ""},
      {"", ""},
  };
  for (const auto& [name, base] : cases) EXPECT_EQ(PortBaseName(name), base) << name;
}

TEST(MidiPortIo, OpensByNameThenByTheOneBaseNameMatch) {
  platform::FakeMidiPorts system;
  system.SetInputPorts({"USB MIDI 4", "Morva-7 link:link in", "Morva-7 link-01:link in",
                        "Morva-7-FX link:link in", "RtMidi Output Client:RtMidi Output", "Other 1"});
  MidiPortIo io(&system);
  // Not our own client's ports; another program's are offered, whatever library named them.
  EXPECT_EQ(io.ListInputs(), (std::vector<std::string>{"USB MIDI 4", "Morva-7-FX link:link in",
                                                       "RtMidi Output Client:RtMidi Output", "Other 1"}));

  ASSERT_TRUE(io.OpenIn("USB MIDI 2"));
  EXPECT_EQ(io.InName(), "USB MIDI 4");
  EXPECT_EQ(system.OpenInputs().size(), 1u);
  EXPECT_EQ(LinkInPortInUse(), "USB MIDI 4");
  EXPECT_NE(LogText().find("MidiPortIo: 'USB MIDI 2' not found, matched by base name -> port 0"),
            std::string::npos);
  EXPECT_NE(LogText().find("MidiPortIo[in]: opened 'USB MIDI 4'"), std::string::npos);

  // The same name again: nothing closes or reopens.
  EXPECT_TRUE(io.OpenIn("USB MIDI 4"));
  EXPECT_EQ(LogText().find("MidiPortIo[in]: closed"), std::string::npos);
  EXPECT_EQ(system.OpenInputs().size(), 1u);

  // Two ports share the base: the one asked for is not guessed.
  system.SetInputPorts({"USB MIDI 2", "USB MIDI 3"});
  EXPECT_FALSE(io.OpenIn("USB MIDI 5"));
  EXPECT_FALSE(io.IsInOpen());
  EXPECT_EQ(LinkInPortInUse(), "");
  EXPECT_NE(LogText().find("MidiPortIo[in]: open 'USB MIDI 5' FAILED (port not found)"), std::string::npos);
  EXPECT_NE(LogText().find("MidiPortIo[in]: closed 'USB MIDI 4'"), std::string::npos);

  EXPECT_FALSE(io.OpenIn(""));  // closes
  EXPECT_FALSE(io.IsInOpen());
}

TEST(MidiPortIo, BusyPortsAndMissingObjectsLeaveTheDirectionClosed) {
  platform::FakeMidiPorts system;
  system.SetOutputPorts({"Synth Out"});
  system.SetBusy("Synth Out", true);
  system.FailCreate(true, false);
  MidiPortIo io(&system);
  EXPECT_EQ(system.LiveInputs() + system.LiveOutputs(), 0) << "no client before a port is chosen";
  EXPECT_FALSE(io.OpenIn("Anything"));
  EXPECT_FALSE(io.OpenOut("Synth Out"));
  EXPECT_FALSE(io.Send(reinterpret_cast<const std::uint8_t*>("\xF0\xF7"), 2));
  const std::string log = LogText();
  EXPECT_NE(log.find("MidiPortIo: RtMidiIn creation FAILED: cannot create"), std::string::npos);
  EXPECT_NE(log.find("MidiPortIo[in]: open 'Anything' skipped (RtMidiIn unavailable)"), std::string::npos);
  EXPECT_NE(
      log.find("MidiPortIo[out]: open 'Synth Out' FAILED: port 'Synth Out' is in use by another program "
               "(port busy? held by DAW/other app?)"),
      std::string::npos);

  EXPECT_EQ(system.LiveOutputs(), 0) << "a port that did not open keeps no client";

  // The MIDI system comes up: the next choice makes the object, which lives while its port is open.
  system.FailCreate(false, false);
  system.SetBusy("Synth Out", false);
  EXPECT_TRUE(io.ListOutputs() == std::vector<std::string>{"Synth Out"});
  EXPECT_EQ(system.LiveOutputs(), 0) << "the listing's object is gone";
  ASSERT_TRUE(io.OpenOut("Synth Out"));
  EXPECT_EQ(system.LiveOutputs(), 1);
  EXPECT_EQ(LinkOutPortInUse(), "Synth Out");
  const std::uint8_t msg[] = {0xF0, 0x41, 0x43, 0x00, 0x20, 0xF7};
  EXPECT_TRUE(io.Send(msg, 6));
  EXPECT_FALSE(io.Send(msg, 0));
  EXPECT_EQ(system.Sent("Synth Out").size(), 1u);
  io.CloseOut();
  EXPECT_EQ(system.LiveOutputs(), 0);
  EXPECT_FALSE(io.Send(msg, 6));

  MidiPortIo none(nullptr);  // no MIDI system at all
  EXPECT_FALSE(none.OpenOut("Synth Out"));
  EXPECT_TRUE(none.ListInputs().empty());
}

TEST(MidiPortIo, PollsWholeMessagesAndNoticesAnUnpluggedPort) {
  platform::FakeMidiPorts system;
  system.SetInputPorts({"Unit Out"});
  system.SetOutputPorts({"Unit In"});
  MidiPortIo io(&system);
  ASSERT_TRUE(io.OpenIn("Unit Out"));
  ASSERT_TRUE(io.OpenOut("Unit In"));
  EXPECT_EQ(system.Deliver("Unit Out", {0xF0, 0x41, 0x43, 0x00, 0x20, 0xF7}), 1);  // SysEx is not ignored
  EXPECT_EQ(system.Deliver("Unit Out", {0xF8}), 0);                                // timing is
  std::vector<std::uint8_t> buffer = {1, 2, 3};
  ASSERT_TRUE(io.PollIn(buffer));
  EXPECT_EQ(buffer.size(), 6u);
  EXPECT_FALSE(io.PollIn(buffer));
  EXPECT_TRUE(buffer.empty());

  EXPECT_FALSE(io.InPortGone());
  EXPECT_FALSE(io.OutPortGone());
  system.SetInputPorts({});
  EXPECT_TRUE(io.InPortGone());
  EXPECT_FALSE(io.OutPortGone());
  io.CloseIn();
  EXPECT_FALSE(io.InPortGone());  // a closed port is never gone
}

TEST(MidiPortIo, APollThatFailsIsLoggedOncePerOpening) {
  platform::FakeMidiPorts system;
  system.SetInputPorts({"Unit Out"});
  MidiPortIo io(&system);
  ASSERT_TRUE(io.OpenIn("Unit Out"));
  const std::string line = "MidiPortIo[in]: poll FAILED on 'Unit Out': the MIDI system failed (scripted)";
  auto count = [&] {
    const std::string log = LogText();
    int n = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  const int before = count();
  system.FailPoll("Unit Out", true);
  std::vector<std::uint8_t> buffer = {1};
  EXPECT_FALSE(io.PollIn(buffer));
  EXPECT_TRUE(buffer.empty());
  EXPECT_FALSE(io.PollIn(buffer));
  EXPECT_EQ(count(), before + 1) << "further failures are suppressed";
  // A message waiting behind the failure is taken once the system answers again.
  system.FailPoll("Unit Out", false);
  EXPECT_EQ(system.Deliver("Unit Out", {0xF0, 0x41, 0xF7}), 1);
  ASSERT_TRUE(io.PollIn(buffer));
  EXPECT_EQ(buffer, (std::vector<std::uint8_t>{0xF0, 0x41, 0xF7}));
  // A new opening logs its first failure again.
  system.FailPoll("Unit Out", true);
  io.CloseIn();
  ASSERT_TRUE(io.OpenIn("Unit Out"));
  EXPECT_FALSE(io.PollIn(buffer));
  EXPECT_EQ(count(), before + 2);
}

TEST(MidiPortIo, WhatAFullQueueDroppedIsLoggedOnceWithItsCountWhenItRunsEmpty) {
  platform::FakeMidiPorts system;
  system.SetInputPorts({"Unit Out"});
  MidiPortIo io(&system);
  ASSERT_TRUE(io.OpenIn("Unit Out"));
  const std::string line = "MidiPortIo[in]: 3 messages dropped on 'Unit Out' (its queue was full)";
  const std::size_t from = LogText().size();
  for (unsigned i = 0; i < kLinkQueueLimit + 3; ++i) system.Deliver("Unit Out", {0xF0, 0x41, 0xF7});
  std::vector<std::uint8_t> buffer;
  unsigned taken = 0;
  while (io.PollIn(buffer)) ++taken;
  EXPECT_EQ(taken, kLinkQueueLimit);
  EXPECT_FALSE(io.PollIn(buffer));
  const std::string log = LogText().substr(from);
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find("messages dropped", log.find(line) + line.size()), std::string::npos) << "once: " << log;
}

// Ports that come and go between reading the list and opening (an interface plugged in, another
// program's client starting): the port opened, recorded and shown is the one chosen, or none.
TEST(MidiPortIo, APortIsOpenedByItsNameWhateverComesAndGoes) {
  for (const bool input : {true, false}) {
    SCOPED_TRACE(input ? "input" : "output");
    platform::FakeMidiPorts system;
    const auto set = [&](std::vector<std::string> names) {
      input ? system.SetInputPorts(std::move(names)) : system.SetOutputPorts(std::move(names));
    };
    set({"MKS X2 1", "Keyboard 1"});
    MidiPortIo io(&system);
    const auto openPort = [&](const std::string& name) { return input ? io.OpenIn(name) : io.OpenOut(name); };
    const auto openName = [&] { return input ? io.InName() : io.OutName(); };
    const auto opened = [&] { return input ? system.OpenInputs() : system.OpenOutputs(); };

    // A port that came meanwhile takes the chosen one's place in the list.
    system.ChangePortsAfterNextName(input, {"Morva-7 link-01:link", "MKS X2 1", "Keyboard 1"});
    ASSERT_TRUE(openPort("MKS X2 1"));
    EXPECT_EQ(openName(), "MKS X2 1");
    EXPECT_EQ(opened(), std::vector<std::string>{"MKS X2 1"});

    // The chosen one went meanwhile: none is opened, rather than the one now in its place.
    input ? io.CloseIn() : io.CloseOut();
    system.ChangePortsAfterNextName(input, {"Keyboard 1"});
    EXPECT_FALSE(openPort("MKS X2 1"));
    EXPECT_EQ(openName(), "");
    EXPECT_TRUE(opened().empty());
  }
}

}  // namespace
}  // namespace mv7::mkslink
