// The hardware link end to end on a JACK server of the test's own: the plug-in object in the
// harness with the real RtMidi ports (JACK as RtMidi's API) and the simulated MKS-80 as another
// program. The unit's ports are chosen by name; a knob turned on the page reaches the unit's
// edit buffer, a knob turned on the unit reaches the page and goes no further; the unit number
// has to match; a unit that goes away is reported.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "common/JackServer.h"
#include "platform/rtmidi/RtMidiPorts.h"
#include "plugin/link/jack/JackLink.h"
#include "support/Folders.h"

namespace mv7::test {
namespace {

// Ticks until the page shows parameter `index` at `value`.
bool TickUntilShown(PluginHarness& h, int index, double value) {
  double shown = -1.0;
  const bool ok = TickUntil(h, [&] {
    for (const PageParamValue& v : ParamValuesIn(h.TakeScripts()))
      if (v.index == index) shown = v.normalized;
    return std::abs(shown - value) < 1e-9;
  });
  EXPECT_TRUE(ok) << "parameter " << index << " last shown at " << shown;
  return ok;
}

TEST(LinkJack, KnobsTravelBothWaysAndAGoneUnitIsReported) {
  ASSERT_TRUE(JackServer::Available()) << "jackd is missing: run tools/deps";
  JackServer jack;
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  Mks80SimRun sim(Mks80SimRun::For(MV7_MKS80SIM_PATH, "MKS-80 sim"));
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  platform::RtMidiPorts midi(platform::MidiApiChoice::kJack);
  PluginHarness h(MakeMorva(), &midi);
  Ready(h);
  SelectUnitPorts(h, sim);

  h.SetParamFromUI(params::VCFCutoff, 0.5);
  ASSERT_TRUE(sim.WaitFor("set tone 1 24 50")) << sim.Log();
  EXPECT_EQ(sim.Count("in F0 41 36 00 20 20 01 18 32 F7"), 1);

  sim.Command("ipr 0x20 2 24 64");  // tone parameter 24 of the lower tone
  ASSERT_TRUE(TickUntilShown(h, params::VCFCutoff + 49, 0.64));
  EXPECT_NEAR(h.Api().ParamAt(params::VCFCutoff + 49)->NormalizedValue(), 0.64, 1e-9);
  // A later knob on the page overtakes nothing: once it arrived, an echo would have too.
  h.SetParamFromUI(params::VCFResonance, 0.25);
  ASSERT_TRUE(sim.WaitFor("set tone 1 25 25")) << sim.Log();
  EXPECT_EQ(sim.Count("in F0 41 36 00 20 20 02"), 0) << "the unit's own change came back";

  EXPECT_EQ(sim.Stop(), 0);
  // One list for each side, in then out, each naming the port that went.
  std::vector<nlohmann::json> gone;
  nlohmann::json last = nlohmann::json::object();
  ASSERT_TRUE(TickUntil(h, [&] {
    for (const nlohmann::json& list : PortLists(h.TakeScripts())) {
      if (list.contains("openFailed")) gone.push_back(list["openFailed"]);
      last = list;
    }
    return gone.size() >= 2;
  }));
  EXPECT_EQ(gone, (std::vector<nlohmann::json>{
                      {{"direction", "in"}, {"name", sim.OutPort()}, {"reason", "unplugged"}},
                      {{"direction", "out"}, {"name", sim.InPort()}, {"reason", "unplugged"}}}));
  EXPECT_EQ(last["selectedIn"], "");
  EXPECT_EQ(last["selectedOut"], "");
  for (const nlohmann::json& port : last["inputs"]) EXPECT_NE(port, sim.OutPort());
  for (const nlohmann::json& port : last["outputs"]) EXPECT_NE(port, sim.InPort());
}

// Another Morva-7 on the same server holds link clients of its own ("Morva-7 link-01", the
// effect's "Morva-7-FX link"; here stood in for by programs of those names): their ports are
// never taken, and the remembered choice is left as the user made it while its unit is missing.
// When the unit comes, its ports are opened.
TEST(LinkJack, AnotherInstancesLinkIsNeverTakenAndTheSavedChoiceStays) {
  ASSERT_TRUE(JackServer::Available()) << "jackd is missing: run tools/deps";
  JackServer jack;
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  Mks80SimRun other(Mks80SimRun::For(MV7_MKS80SIM_PATH, "Morva-7 link-01"));
  ASSERT_TRUE(other.Ready()) << other.Log();
  Mks80SimRun otherFx(Mks80SimRun::For(MV7_MKS80SIM_PATH, "Morva-7-FX link"));
  ASSERT_TRUE(otherFx.Ready()) << otherFx.Log();
  const nlohmann::json saved = {{"in", "MKS-80 rack:out"}, {"out", "MKS-80 rack:in"}, {"unit", 0}};
  const std::filesystem::path file = GetSettingsFolder() / "standalone-midi.json";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << saved.dump();
  const auto readFile = [&] {
    std::ifstream in(file);
    return nlohmann::json::parse(in, nullptr, false);
  };

  platform::RtMidiPorts midi(platform::MidiApiChoice::kJack);
  PluginHarness h(MakeMorva(), &midi);
  h.Reset(48000.0, 64);
  h.OpenEditor();
  h.Tick();
  std::vector<nlohmann::json> lists = PortLists(h.TakeScripts());
  ASSERT_FALSE(lists.empty());
  for (const nlohmann::json& list : lists) {
    EXPECT_EQ(list["selectedIn"], "");
    EXPECT_EQ(list["selectedOut"], "");
  }
  EXPECT_EQ(other.Count("link: in connected") + otherFx.Count("link: in connected"), 0);
  EXPECT_EQ(readFile(), saved);

  Mks80SimRun rack(Mks80SimRun::For(MV7_MKS80SIM_PATH, "MKS-80 rack"));
  ASSERT_TRUE(rack.Ready()) << rack.Log();
  nlohmann::json last = nlohmann::json::object();
  ASSERT_TRUE(TickUntil(h, [&] {
    for (const nlohmann::json& list : PortLists(h.TakeScripts())) last = list;
    return last.value("selectedIn", "") == rack.OutPort() && last.value("selectedOut", "") == rack.InPort();
  })) << last.dump();
  ASSERT_TRUE(rack.WaitForLink()) << rack.Log();
  h.SetParamFromUI(params::VCFCutoff, 0.5);
  EXPECT_TRUE(rack.WaitFor("set tone 1 24 50")) << rack.Log();
  EXPECT_EQ(readFile(), saved);
  EXPECT_EQ(other.Count("link: in connected") + otherFx.Count("link: in connected"), 0);
}

// The server stops and answers again, with the unit on it, before the link's once-a-second look
// (no tick between): the unit's ports are listed under the same names, but the link's old ports
// went with the old server, so they are opened again.
TEST(LinkJack, AServerThatAnswersAgainBeforeTheNextLookStillGetsTheUnitsPortsOpenedAgain) {
  ASSERT_TRUE(JackServer::Available()) << "jackd is missing: run tools/deps";
  JackServer jack;
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  auto sim = std::make_unique<Mks80SimRun>(Mks80SimRun::For(MV7_MKS80SIM_PATH, "MKS-80 sim"));
  ASSERT_TRUE(sim->Ready()) << sim->Log();
  platform::RtMidiPorts midi(platform::MidiApiChoice::kJack);
  PluginHarness h(MakeMorva(), &midi);
  Ready(h);
  SelectUnitPorts(h, *sim);

  jack.Stop();
  sim.reset();
  ASSERT_TRUE(jack.Restart()) << jack.ServerLog();
  sim = std::make_unique<Mks80SimRun>(Mks80SimRun::For(MV7_MKS80SIM_PATH, "MKS-80 sim"));
  ASSERT_TRUE(sim->Ready()) << sim->Log();
  EXPECT_TRUE(TickUntil(h, [&] {
    return sim->Count("link: in connected") >= 1 && sim->Count("link: out connected") >= 1;
  })) << sim->Log();
  h.SetParamFromUI(params::VCFCutoff, 0.5);
  EXPECT_TRUE(sim->WaitFor("set tone 1 24 50")) << sim->Log();
}

TEST(LinkJack, TheUnitNumberHasToMatch) {
  ASSERT_TRUE(JackServer::Available()) << "jackd is missing: run tools/deps";
  JackServer jack;
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  Mks80SimRun sim(Mks80SimRun::For(MV7_MKS80SIM_PATH, "MKS-80 three", 3));
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  platform::RtMidiPorts midi(platform::MidiApiChoice::kJack);
  PluginHarness h(MakeMorva(), &midi);
  Ready(h);
  SelectUnitPorts(h, sim);

  h.SetParamFromUI(params::VCFCutoff, 0.3);  // unit 0 against unit 3
  ASSERT_TRUE(sim.WaitFor("ignored unit 0")) << sim.Log();
  EXPECT_EQ(sim.Count("set "), 0);

  M(h).MidiPortSelect(R"({"direction":"unit","unit":3})");
  h.SetParamFromUI(params::VCFCutoff, 0.7);
  ASSERT_TRUE(sim.WaitFor("set tone 1 24 70")) << sim.Log();
  sim.Command("ipr 0x20 1 24 20");
  TickUntilShown(h, params::VCFCutoff, 0.2);
}

}  // namespace
}  // namespace mv7::test
