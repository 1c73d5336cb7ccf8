// Map files through the whole plug-in object with scripted file choosers: the text a save
// writes, the extension rules, loading (what it replaces, what it refuses and keeps), the
// default map in the settings folder with its log lines, and a host's state replacing it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Morva7Fixture.h"
#include "common/TestEnv.h"
#include "midilink/JsonMutator.h"
#include "platform/fakes/DialogsFake.h"
#include "support/Folders.h"
#include "support/Logger.h"

namespace mv7::test {
namespace {

namespace fs = std::filesystem;
using plugin::Morva7;
using namespace params;

constexpr int kMod = VCFCutoff;
constexpr int kReso = VCFResonance;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

fs::path DefaultMapPath() { return GetSettingsFolder() / "default-midi-map.mvm"; }

// A plug-in whose file choosers are the fake's; the fake outlives the plug-in.
struct MapRig {
  platform::DialogsFake dialogs;
  PluginHarness h{[this](const iplug::InstanceInfo& info) {
    iplug::InstanceInfo withDialogs = info;
    withDialogs.dialogs = &dialogs;
    return plugin::CreatePluginInstance(withDialogs);
  }};

  MapRig() {
    h.Reset(48000.0, 64);
    h.OpenEditor();
    h.Tick();
    h.TakeScripts();
  }
  Morva7& M() { return h.Plugin<Morva7>(); }
  // Runs a learn request and returns what the page got: the learn states and the one result.
  struct Answer {
    int states = 0;
    bool stateBeforeResult = false;
    nlohmann::json result;
  };
  Answer Request(const char* op) {
    EXPECT_TRUE(M().HandleMidiLearnRequest(std::string(R"({"op":")") + op + "\"}"));
    Answer a;
    for (const PageMessage& m : MessagesIn(h.TakeScripts())) {
      if (m.msgTag == Morva7::kMidiLearnStateTag) ++a.states;
      if (m.msgTag != Morva7::kMidiLearnActionResultTag) continue;
      EXPECT_TRUE(a.result.is_null()) << "one result per request";
      a.result = nlohmann::json::parse(m.Text());
      a.stateBeforeResult = a.states > 0;
    }
    return a;
  }
  std::vector<int> Map() {
    std::vector<int> out;
    for (int i = 0; i < kNumSynthParams; ++i) out.push_back(M().CcCacheEntry(i));
    return out;
  }
};

class MidiMapFiles : public ::testing::Test {
 protected:
  void SetUp() override { fs::remove_all(DefaultMapPath()); }
  void TearDown() override { fs::remove_all(DefaultMapPath()); }
};

std::string Entry(Morva7& m, int index, int cc) {
  return "    {\n      \"cc\": " + std::to_string(cc) + ",\n      \"paramIdx\": " + std::to_string(index) +
         ",\n      \"paramName\": \"" + m.ParamAt(index)->Name() + "\"\n    }";
}

TEST_F(MidiMapFiles, SaveWritesTheMapAndLoadBringsItBack) {
  MapRig r;
  r.M().AssignCc(5, 20);
  r.M().AssignCc(kReso, 1);
  r.M().AssignCc(kMod, 1);
  r.M().AssignCc(RevSelect, 4);  // held from elsewhere, but not learnable: not written
  const fs::path folder = MakeTempDir("maps");

  r.dialogs.QueueFileAnswer(folder / "Mine");
  MapRig::Answer a = r.Request("save");
  const fs::path saved = folder / "Mine.mvm";
  EXPECT_EQ(a.result, nlohmann::json({{"op", "save"}, {"status", "ok"}, {"filePath", saved.string()}}));
  const std::string expected = "{\n  \"assignments\": [\n" + Entry(r.M(), 5, 20) + ",\n" +
                               Entry(r.M(), kMod, 1) + ",\n" + Entry(r.M(), kReso, 1) +
                               "\n  ],\n  \"format\": \"com.morva7.midi-map\",\n  \"kind\": \"midi-map\",\n"
                               "  \"pluginVersion\": \"1.0.15\",\n  \"version\": 1\n}\n";
  EXPECT_EQ(ReadText(saved), expected);
  ASSERT_EQ(r.dialogs.FileRequests().size(), 1u);
  const platform::FileDialogRequest& request = r.dialogs.FileRequests()[0];
  EXPECT_EQ(request.kind, platform::FileDialogKind::kSaveFile);
  EXPECT_EQ(request.fileName, "MidiMap.mvm");
  EXPECT_EQ(request.defaultExtension, "mvm");
  EXPECT_EQ(request.filters.at(0).name, "Morva7 MIDI Map (*.mvm)");
  EXPECT_EQ(request.initialFolder, GetDocumentsFolder() / "Morva-7");

  // Another extension is kept; a cancelled chooser writes nothing.
  r.dialogs.QueueFileAnswer(folder / "shared.json");
  EXPECT_EQ(r.Request("save").result.at("filePath"), (folder / "shared.json").string());
  EXPECT_EQ(ReadText(folder / "shared.json"), expected);
  EXPECT_FALSE(fs::exists(folder / "shared.json.mvm"));
  r.dialogs.QueueFileAnswer(std::nullopt);
  EXPECT_EQ(r.Request("save").result, nlohmann::json({{"op", "save"}, {"status", "cancel"}}));

  // Loading replaces the whole map: both parameters on controller 1 come back, others go.
  const std::vector<int> before = r.Map();
  r.M().ClearAllCcAssignments();
  r.M().AssignCc(100, 9);
  r.dialogs.QueueFileAnswer(saved);
  a = r.Request("load");
  EXPECT_EQ(a.result, nlohmann::json({{"op", "load"}, {"status", "ok"}, {"filePath", saved.string()}}));
  EXPECT_EQ(a.states, 1);
  EXPECT_TRUE(a.stateBeforeResult);
  std::vector<int> want = before;
  want[RevSelect] = -1;
  EXPECT_EQ(r.Map(), want);
  EXPECT_EQ(r.dialogs.FileRequests().back().kind, platform::FileDialogKind::kOpenFile);
  // The host holds the loaded map in its parameters.
  EXPECT_EQ(r.h.Api().ParamAt(CcAssignIndex(kMod))->Value(), 1.0);
  EXPECT_EQ(r.h.Api().ParamAt(CcAssignIndex(100))->Value(), -1.0);
}

TEST_F(MidiMapFiles, LoadAppliesValidEntriesAndRefusesWhatIsNotAMap) {
  MapRig r;
  const fs::path folder = MakeTempDir("load");
  struct Case {
    const char* name;
    const char* text;  // nullptr: no such file
    const char* status;
    std::string message;
    std::vector<std::pair<int, int>> map;  // the assignments afterwards
  };
  const std::vector<std::pair<int, int>> kept = {{kMod, 7}, {40, 8}};
  const Case cases[] = {
      {"kind.mvm",
       R"({"format":"other","kind":"midi-map","assignments":[{"paramIdx":5.0,"cc":10},{"paramIdx":6,"cc":11},)"
       R"({"paramIdx":17,"cc":12},{"paramIdx":6,"cc":13},{"paramIdx":9,"cc":200}]})",
       "ok",
       "",
       {{6, 13}}},
      {"empty.mvm", R"({"format":"com.morva7.midi-map","assignments":[]})", "ok", "", {}},
      {"patch.mvp", R"({"format":"com.morva7.patch","kind":"patch","assignments":[{"paramIdx":6,"cc":11}]})",
       "error", "Not a Morva7 MIDI map file (.mvm)", kept},
      {"array.mvm", R"([{"kind":"midi-map"}])", "error", "Not a Morva7 MIDI map file (.mvm)", kept},
      {"nolist.mvm", R"({"kind":"midi-map","assignments":{"6":11}})", "error",
       "The MIDI map file has no list of assignments (\"assignments\")", kept},
      {"broken.mvm", R"({"kind":"midi-map","assignments":[)", "error",
       "Failed to parse JSON: " + (folder / "broken.mvm").string(), kept},
      {"missing.mvm", nullptr, "error", "Failed to open file: " + (folder / "missing.mvm").string(), kept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r.M().ClearAllCcAssignments();
    for (auto [index, cc] : kept) r.M().AssignCc(index, cc);
    const fs::path path = folder / c.name;
    if (c.text) WriteText(path, c.text);
    r.dialogs.QueueFileAnswer(path);
    const MapRig::Answer a = r.Request("load");
    EXPECT_EQ(a.result.at("status"), c.status);
    EXPECT_EQ(a.result.value("message", ""), c.message);
    EXPECT_EQ(a.result.contains("filePath"), std::string(c.status) == "ok");
    EXPECT_EQ(a.states, std::string(c.status) == "ok" ? 1 : 0);
    std::vector<int> want(kNumSynthParams, -1);
    for (auto [index, cc] : c.map) want[static_cast<std::size_t>(index)] = cc;
    EXPECT_EQ(r.Map(), want);
  }
  r.dialogs.QueueFileAnswer(std::nullopt);
  EXPECT_EQ(r.Request("load").result, nlohmann::json({{"op", "load"}, {"status", "cancel"}}));
  EXPECT_EQ(r.M().CcCacheEntry(kMod), 7);
}

TEST_F(MidiMapFiles, AFailedWriteIsAnErrorWithTheWritersText) {
  MapRig r;
  r.M().AssignCc(kMod, 3);
  const fs::path blocker = MakeTempDir("blocked") / "file";
  WriteText(blocker, "x");
  r.dialogs.QueueFileAnswer(blocker / "map.mvm");
  const nlohmann::json result = r.Request("save").result;
  EXPECT_EQ(result.at("status"), "error");
  EXPECT_NE(result.at("message").get<std::string>().find(blocker.string()), std::string::npos);
  EXPECT_FALSE(result.contains("filePath"));

  // A folder where the default map belongs: the default map is not saved either.
  fs::create_directories(DefaultMapPath());
  const nlohmann::json failed = r.Request("setDefault").result;
  EXPECT_EQ(failed.at("op"), "setDefault");
  EXPECT_EQ(failed.at("status"), "error");
  EXPECT_FALSE(failed.value("message", "").empty());
  // The writer's reason is logged with the map's path (the page says it in the player's language).
  const std::string log = ReadText(Logger::Instance().Path());
  EXPECT_NE(log.find("MidiMap: the default map was not saved to " + DefaultMapPath().string() + " (" +
                     failed.at("message").get<std::string>() + ")"),
            std::string::npos);
}

std::string LogText() { return ReadText(Logger::Instance().Path()); }

TEST_F(MidiMapFiles, TheDefaultMapIsAppliedToNewInstrumentsUntilAStateReplacesIt) {
  ByteChunk withoutMap;
  {
    MapRig plain;  // made before a default exists
    ASSERT_TRUE(plain.M().SaveState(withoutMap));

    plain.M().AssignCc(kMod, 1);
    plain.M().AssignCc(kReso, 1);
    plain.M().AssignCc(188, 127);
    const nlohmann::json result = plain.Request("setDefault").result;
    EXPECT_EQ(result, nlohmann::json(
                          {{"op", "setDefault"}, {"status", "ok"}, {"filePath", DefaultMapPath().string()}}));
    EXPECT_NE(LogText().find("MidiMap: saved default map to " + DefaultMapPath().string()),
              std::string::npos);
  }
  ASSERT_TRUE(fs::exists(DefaultMapPath()));

  MapRig made;
  EXPECT_NE(LogText().find("MidiMap: applied default map (3 assignments) from " + DefaultMapPath().string()),
            std::string::npos);
  EXPECT_EQ(made.M().CcCacheEntry(kMod), 1);
  EXPECT_EQ(made.M().CcCacheEntry(kReso), 1);
  EXPECT_EQ(made.M().CcCacheEntry(188), 127);
  EXPECT_EQ(made.h.Api().ParamAt(CcAssignIndex(188))->Value(), 127.0);
  // The map drives its parameters from the first controller message.
  made.M().SetKnobMode(midilink::kKnobJump);
  made.h.PushMidi(MidiMsg::ControlChange(0, 1, 64));
  made.h.RenderBlocks(1);
  EXPECT_NEAR(made.h.Api().ParamAt(kMod)->NormalizedValue(), 64 / 127.0, 1e-9);

  // A host restoring its own state replaces the default map.
  EXPECT_EQ(made.M().LoadState(withoutMap, 0), withoutMap.Size());
  EXPECT_EQ(made.Map(), std::vector<int>(kNumSynthParams, -1));
}

TEST_F(MidiMapFiles, AFaultyDefaultMapIsLoggedAndChangesNothing) {
  const struct {
    const char* text;
    std::string log;
  } cases[] = {
      {R"({"format":"com.morva7.patch","assignments":[{"paramIdx":6,"cc":11}]})",
       "MidiMap: " + DefaultMapPath().string() + " is not a MIDI map file, ignoring"},
      {R"({"kind":"midi-map","assignments":[)",
       "MidiMap: default map load failed (Failed to parse JSON: " + DefaultMapPath().string() + ")"},
      {R"({"kind":"midi-map","assignments":[{"paramIdx":17,"cc":11},{"paramIdx":6.0,"cc":11}]})",
       "MidiMap: applied default map (0 assignments) from " + DefaultMapPath().string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WriteText(DefaultMapPath(), c.text);
    const std::size_t logBefore = LogText().size();
    MapRig r;
    EXPECT_NE(LogText().find(c.log, logBefore), std::string::npos);
    EXPECT_EQ(r.Map(), std::vector<int>(kNumSynthParams, -1));
  }
}

TEST_F(MidiMapFiles, MutatedMapFilesNeverLoadOutsideTheLearnableSet) {
  MapRig r;
  const fs::path path = MakeTempDir("fuzz") / "map.mvm";
  const std::string seed =
      R"({"assignments":[{"cc":1,"paramIdx":40},{"cc":2,"paramIdx":16},{"cc":3,"paramIdx":18},)"
      R"({"cc":4,"paramIdx":65},{"cc":5,"paramIdx":67},{"cc":127,"paramIdx":188}],"kind":"midi-map"})";
  const unsigned fuzzSeed = 0x2182u;
  std::cout << "fuzz seed " << fuzzSeed << "\n";
  std::mt19937 rng(fuzzSeed);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int runs = 0, loaded = 0;
  for (; runs < 400 && std::chrono::steady_clock::now() < deadline; ++runs) {
    const std::string text = MutateJsonText(seed, rng);
    WriteText(path, text);
    r.dialogs.QueueFileAnswer(path);
    MapRig::Answer a;
    ASSERT_NO_THROW(a = r.Request("load")) << text;
    ASSERT_TRUE(a.result.is_object()) << text;
    if (a.result.at("status") == "ok") ++loaded;
    ASSERT_EQ(r.M().CcCacheEntry(RevSelect), -1) << text;
    ASSERT_EQ(r.M().CcCacheEntry(kLowerToneBase), -1) << text;
    for (int i = 0; i < kNumSynthParams; ++i)
      ASSERT_TRUE(midilink::IsController(r.M().CcCacheEntry(i)) || r.M().CcCacheEntry(i) == -1);
  }
  EXPECT_GT(runs, 50);
  EXPECT_GT(loaded, 5);  // mutations that still parse reach the loader
}

}  // namespace
}  // namespace mv7::test
