// Choosing the link's ports and unit from the page, the list the page is told, and the choice
// surviving a restart: standalone-midi.json and the saved state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "plugin/link/LinkFixture.h"
#include "support/Folders.h"

namespace mv7::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

nlohmann::json SelectAndList(PluginHarness& h, const std::string& payload) {
  M(h).MidiPortSelect(payload);
  const auto lists = PortLists(h.TakeScripts());
  EXPECT_EQ(lists.size(), 1u) << payload;
  return lists.empty() ? nlohmann::json() : lists.back();
}

nlohmann::json ReadStandaloneMidiFile() {
  std::ifstream in(GetSettingsFolder() / "standalone-midi.json");
  return nlohmann::json::parse(in, nullptr, false);
}

TEST(LinkPorts, PageChoosesPortsAndUnitAndIsToldTheResult) {
  PluginHarness h = MakeMorvaHarness();
  h.MidiPorts().SetInputPorts({"USB MIDI 2", "USB MIDI 3", "Morva-7 link:link in"});
  h.MidiPorts().SetOutputPorts({"USB MIDI 4"});
  Ready(h);

  nlohmann::json list = SelectAndList(h, R"({"direction":"in","name":"USB MIDI 5"})");
  EXPECT_EQ(list["inputs"], nlohmann::json({"USB MIDI 2", "USB MIDI 3"}));  // our own port is left out
  EXPECT_EQ(list["selectedIn"], "");
  EXPECT_EQ(list["openFailed"], nlohmann::json({{"direction", "in"}, {"name", "USB MIDI 5"}}));
  EXPECT_NE(LogText().find("MidiPortSelect[in]: 'USB MIDI 5' -> open=0"), std::string::npos);

  list = SelectAndList(h, R"({"direction":"out","name":"USB MIDI 2"})");  // renumbered: found by base
  EXPECT_EQ(list["selectedOut"], "USB MIDI 4");
  EXPECT_FALSE(list.contains("openFailed"));
  EXPECT_EQ(h.MidiPorts().OpenOutputs(), std::vector<std::string>{"USB MIDI 4"});

  list = SelectAndList(h, R"({"direction":"in","name":"USB MIDI 3"})");
  EXPECT_EQ(list["selectedIn"], "USB MIDI 3");
  EXPECT_EQ(list["unit"], 0);

  list = SelectAndList(h, R"({"direction":"unit","unit":3})");
  EXPECT_EQ(list["unit"], 3);
  EXPECT_EQ(M(h).MksUnit(), 3);
  list = SelectAndList(h, R"({"direction":"unit","unit":16})");  // out of range: unchanged
  EXPECT_EQ(list["unit"], 3);

  nlohmann::json file = ReadStandaloneMidiFile();
  EXPECT_EQ(file, nlohmann::json({{"in", "USB MIDI 3"}, {"out", "USB MIDI 2"}, {"unit", 3}}));

  list = SelectAndList(h, R"({"direction":"out","name":""})");  // closes; not a failure
  EXPECT_EQ(list["selectedOut"], "");
  EXPECT_FALSE(list.contains("openFailed"));
  EXPECT_TRUE(h.MidiPorts().OpenOutputs().empty());
  SelectAndList(h, R"({"direction":"sideways"})");  // changes nothing, still answered
  EXPECT_EQ(h.MidiPorts().OpenInputs(), std::vector<std::string>{"USB MIDI 3"});
}

TEST(LinkPorts, StandaloneMidiFileRestoresOnTheFirstTick) {
  struct Case {
    const char* text;
    std::vector<std::string> openIn, openOut;
    int unit;
    bool restored;
  };
  const Case cases[] = {
      {R"({"in":5,"out":"Unit:in 1","unit":3})", {}, {kUnitIn}, 3, true},
      {R"({"in":"","out":"","unit":2})", {}, {}, 2, false},
      {R"({"in":"Unit:out 7","out":"Unit:in 1"})", {kUnitOut}, {kUnitIn}, 0, true},
      {R"(not json)", {}, {}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::filesystem::create_directories(GetSettingsFolder());
    std::ofstream(GetSettingsFolder() / "standalone-midi.json", std::ios::trunc) << c.text;
    PluginHarness h = MakeMorvaHarness();
    NameLinkPorts(h);
    h.OpenEditor();
    EXPECT_EQ(M(h).MksUnit(), c.unit);
    h.Tick();
    EXPECT_EQ(h.MidiPorts().OpenInputs(), c.openIn);
    EXPECT_EQ(h.MidiPorts().OpenOutputs(), c.openOut);
    EXPECT_EQ(PortLists(h.TakeScripts()).size(), c.restored ? 1u : 0u);
  }
  const std::string log = LogText();
  EXPECT_NE(log.find("StandaloneMidi: restore pending in='' out='Unit:in 1'"), std::string::npos);
  EXPECT_NE(log.find("MidiPortRestore: in='' -> open=0, out='Unit:in 1' -> open=1"), std::string::npos);
  EXPECT_NE(log.find("StandaloneMidi: load failed/invalid ("), std::string::npos);
}

// The remembered choice is the user's: a restore that finds the port renumbered opens it and
// leaves the file as it was, and so does one that finds nothing.
TEST(LinkPorts, RestoreOpensARenumberedPortAndKeepsTheSavedChoice) {
  std::filesystem::create_directories(GetSettingsFolder());
  const nlohmann::json saved = {{"in", "Unit:out 7"}, {"out", "Gone:in 1"}, {"unit", 4}};
  std::ofstream(GetSettingsFolder() / "standalone-midi.json") << saved.dump();
  PluginHarness h = MakeMorvaHarness();
  NameLinkPorts(h);
  h.Tick();
  EXPECT_EQ(h.MidiPorts().OpenInputs(), std::vector<std::string>{kUnitOut});
  EXPECT_TRUE(h.MidiPorts().OpenOutputs().empty());
  EXPECT_EQ(ReadStandaloneMidiFile(), saved);
}

// Ports that come and go while a start-up opens the remembered ones (the settings file, or the
// plug-in's state): the port recorded, shown and watched is the one opened, and a remembered port
// that went meanwhile is shown missing, not replaced by the port now in its place.
TEST(LinkPorts, AStartUpOpensTheRememberedPortsWhateverComesAndGoes) {
  ByteChunk state;
  {
    PluginHarness h = MakeMorvaHarness();
    Linked(h);
    ASSERT_TRUE(M(h).SaveState(state));
  }
  for (const bool fromState : {false, true}) {
    SCOPED_TRACE(fromState ? "saved state" : "settings file");
    std::filesystem::create_directories(GetSettingsFolder());
    std::ofstream(GetSettingsFolder() / "standalone-midi.json", std::ios::trunc)
        << (fromState ? "{}" : nlohmann::json({{"in", kUnitOut}, {"out", kUnitIn}, {"unit", 0}}).dump());
    PluginHarness h = MakeMorvaHarness();
    h.MidiPorts().SetInputPorts({kUnitOut, "Keyboard 1"});
    h.MidiPorts().SetOutputPorts({kUnitIn, "Synth 1"});
    if (fromState) {
      ASSERT_GT(M(h).LoadState(state, 0), 0);
    }
    h.OpenEditor();
    h.TakeScripts();
    // Another link's port comes in front of the unit's output; the unit's input goes.
    h.MidiPorts().ChangePortsAfterNextName(true, {"Morva-7 link-01:link out", kUnitOut, "Keyboard 1"});
    h.MidiPorts().ChangePortsAfterNextName(false, {"Synth 1"});
    h.Tick();
    EXPECT_EQ(h.MidiPorts().OpenInputs(), std::vector<std::string>{kUnitOut});
    EXPECT_TRUE(h.MidiPorts().OpenOutputs().empty());
    EXPECT_EQ(M(h).OpenLinkPortNames().in, kUnitOut);
    EXPECT_EQ(M(h).OpenLinkPortNames().out, "");
    const auto lists = PortLists(h.TakeScripts());
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]["selectedIn"], kUnitOut);
    EXPECT_EQ(lists[0]["selectedOut"], "");
    // The watch waits for the remembered output, not for the port that took its place.
    h.MidiPorts().SetOutputPorts({"Synth 1", kUnitIn});
    h.Tick(50);
    EXPECT_EQ(h.MidiPorts().OpenOutputs(), std::vector<std::string>{kUnitIn});
    EXPECT_EQ(h.MidiPorts().OpenInputs(), std::vector<std::string>{kUnitOut});
  }
}

// Another instance's link (of either program, in another process) is never the unit: no saved
// choice finds its ports by base name, and the choice stays as the user made it.
TEST(LinkPorts, AnotherInstancesLinkPortsAreNeverChosenByBaseName) {
  std::filesystem::create_directories(GetSettingsFolder());
  const nlohmann::json saved = {
      {"in", "Morva-7-FX link:link out 2"}, {"out", "Morva-7-FX link-01:link in 2"}, {"unit", 0}};
  std::ofstream(GetSettingsFolder() / "standalone-midi.json") << saved.dump();
  PluginHarness h = MakeMorvaHarness();
  h.MidiPorts().SetInputPorts({"Keyboard 1", "Morva-7-FX link:link out 3"});
  h.MidiPorts().SetOutputPorts({"Synth 1", "Morva-7-FX link-01:link in 3"});
  h.OpenEditor();
  h.Tick(60);  // the restore, and the watch once
  EXPECT_TRUE(h.MidiPorts().OpenInputs().empty());
  EXPECT_TRUE(h.MidiPorts().OpenOutputs().empty());
  const auto lists = PortLists(h.TakeScripts());
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]["selectedIn"], "");
  EXPECT_EQ(lists[0]["selectedOut"], "");
  EXPECT_EQ(ReadStandaloneMidiFile(), saved);
}

TEST(LinkPorts, SavedStateKeepsOpenPortsAndTheUnit) {
  ByteChunk chunk;
  {
    PluginHarness h = MakeMorvaHarness();
    NameLinkPorts(h);
    Ready(h);
    M(h).MidiPortSelect(std::string(R"({"direction":"in","name":")") + kUnitOut + "\"}");
    M(h).MidiPortSelect(R"({"direction":"unit","unit":9})");
    ASSERT_TRUE(M(h).SaveState(chunk));  // the output stays closed
  }
  PluginHarness h = MakeMorvaHarness();
  NameLinkPorts(h);
  h.MidiPorts().SetOutputPorts({kUnitIn});
  M(h).MidiPortSelect(std::string(R"({"direction":"out","name":")") + kUnitIn + "\"}");
  ASSERT_GT(M(h).LoadState(chunk, 0), 0);
  EXPECT_EQ(M(h).MksUnit(), 9);
  h.Tick();
  EXPECT_EQ(h.MidiPorts().OpenInputs(), std::vector<std::string>{kUnitOut});
  EXPECT_TRUE(h.MidiPorts().OpenOutputs().empty());  // restored closed

  // A state without the unit (an older tail) is unit 0.
  M(h).ApplyStateJsonTail(R"({"params":{},"v":1})");
  EXPECT_EQ(M(h).MksUnit(), 0);
}

TEST(LinkPorts, KnobTurnReachesTheUnitsOwnUnitNumber) {
  PluginHarness h = MakeMorvaHarness();
  NameLinkPorts(h);
  Ready(h);
  M(h).MidiPortSelect(std::string(R"({"direction":"out","name":")") + kUnitIn + "\"}");
  M(h).MidiPortSelect(R"({"direction":"unit","unit":3})");
  h.SetParamFromUI(params::VCFCutoff, 0.5);
  const auto sent = h.MidiPorts().TakeSent(kUnitIn);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (Bytes{0xF0, 0x41, 0x36, 0x03, 0x20, 0x20, 0x01, 0x18, 0x32, 0xF7}));
}

TEST(LinkPorts, AnUnpluggedPortIsClosedAndReported) {
  PluginHarness h = MakeMorvaHarness();
  NameLinkPorts(h);
  Ready(h);
  M(h).MidiPortSelect(std::string(R"({"direction":"in","name":")") + kUnitOut + "\"}");
  M(h).MidiPortSelect(std::string(R"({"direction":"out","name":")") + kUnitIn + "\"}");
  h.TakeScripts();
  h.MidiPorts().SetInputPorts({"Keyboard 1"});
  h.Tick(50);  // checked once a second
  const auto lists = PortLists(h.TakeScripts());
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]["selectedIn"], "");
  EXPECT_EQ(lists[0]["selectedOut"], kUnitIn);
  EXPECT_EQ(lists[0]["openFailed"],
            nlohmann::json({{"direction", "in"}, {"name", kUnitOut}, {"reason", "unplugged"}}));
  EXPECT_TRUE(h.MidiPorts().OpenInputs().empty());
  EXPECT_NE(LogText().find("MidiPortIo[in]: 'Unit:out 1' is gone (no longer listed: unplugged?); closed"),
            std::string::npos);
  ByteChunk chunk;
  ASSERT_TRUE(M(h).SaveState(chunk));
  EXPECT_EQ(M(h).OpenLinkPortNames().in, "");

  // Plugged in again (renumbered by the system): opened within a second, and the page is told.
  h.Tick(50);
  EXPECT_TRUE(PortLists(h.TakeScripts()).empty());
  h.MidiPorts().SetInputPorts({"Keyboard 1", "Unit:out 2"});
  h.Tick(50);
  const auto back = PortLists(h.TakeScripts());
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0]["selectedIn"], "Unit:out 2");
  EXPECT_FALSE(back[0].contains("openFailed"));
  EXPECT_EQ(h.MidiPorts().OpenInputs(), std::vector<std::string>{"Unit:out 2"});
  EXPECT_EQ(M(h).OpenLinkPortNames().in, "Unit:out 2");
  // The user's closing ends the watch.
  M(h).MidiPortSelect(R"({"direction":"in","name":""})");
  h.MidiPorts().SetInputPorts({"Keyboard 1"});
  h.Tick(50);
  h.MidiPorts().SetInputPorts({"Keyboard 1", "Unit:out 1"});
  h.Tick(100);
  EXPECT_TRUE(h.MidiPorts().OpenInputs().empty());
}

// A port that comes back but would not open (held elsewhere, or a JACK server too busy to take the
// client in time) is asked again 2, then 4 seconds later, not every second; it opens at the next
// ask once it is free, and the page hears of the refusal once and of the opening once.
TEST(LinkPorts, AListedPortThatWouldNotOpenIsAskedAgainLaterUntilItOpens) {
  PluginHarness h = MakeMorvaHarness();
  NameLinkPorts(h);
  Ready(h);
  M(h).MidiPortSelect(std::string(R"({"direction":"out","name":")") + kUnitIn + "\"}");
  h.MidiPorts().SetOutputPorts({});
  h.Tick(50);
  h.TakeScripts();
  h.MidiPorts().SetBusy(kUnitIn, true);
  h.MidiPorts().SetOutputPorts({kUnitIn});
  const auto asks = [] {
    const std::string log = LogText();
    int n = 0;
    for (auto at = log.find("MidiPortIo[out]: 'Unit:in 1'"); at != std::string::npos;
         at = log.find("MidiPortIo[out]: 'Unit:in 1'", at + 1))
      ++n;
    return n;
  };
  const int before = asks();  // its going
  std::vector<int> seen;
  for (int second = 0; second < 8; ++second) {
    h.Tick(50);
    seen.push_back(asks() - before);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 2, 2, 2, 2, 3, 3})) << LogText();
  const auto refusals = PortLists(h.TakeScripts());
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0]["openFailed"], nlohmann::json({{"direction", "out"}, {"name", kUnitIn}}));

  h.MidiPorts().SetBusy(kUnitIn, false);
  for (int second = 0; second < 8 && h.MidiPorts().OpenOutputs().empty(); ++second) h.Tick(50);
  EXPECT_EQ(h.MidiPorts().OpenOutputs(), std::vector<std::string>{kUnitIn});
  EXPECT_EQ(M(h).OpenLinkPortNames().out, kUnitIn);
  const auto opened = PortLists(h.TakeScripts());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_FALSE(opened[0].contains("openFailed"));
}

}  // namespace
}  // namespace mv7::test
