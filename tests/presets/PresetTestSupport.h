// Shared helpers of the patch tests: a plug-in in the harness with its editor open, the preset
// actions' replies and library messages read back from the page's scripts, and patch files
// written into the preset folder of the test's own HOME.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/TestEnv.h"
#include "plugin/Morva7.h"
#include "plugin/Morva7Fixture.h"
#include "presets/PresetActions.h"
#include "presets/PresetPaths.h"

namespace mv7::test {

struct PageReplies {
  std::vector<nlohmann::json> results;    // PresetActionResult (203)
  std::vector<nlohmann::json> libraries;  // PresetLibrary (204)
};

inline PageReplies TakeReplies(PluginHarness& h) {
  PageReplies out;
  for (const PageMessage& m : MessagesIn(h.TakeScripts())) {
    if (m.msgTag == presets::kPresetActionResultTag) out.results.push_back(nlohmann::json::parse(m.Text()));
    if (m.msgTag == presets::kPresetLibraryTag) out.libraries.push_back(nlohmann::json::parse(m.Text()));
  }
  return out;
}

// Runs one request and returns its one reply (a failed expectation when there is not exactly one).
inline nlohmann::json Action(PluginHarness& h, const std::string& payload) {
  h.TakeScripts();
  h.Plugin<plugin::Morva7>().HandlePresetAction(payload);
  PageReplies r = TakeReplies(h);
  EXPECT_EQ(r.results.size(), 1u) << payload;
  return r.results.empty() ? nlohmann::json() : r.results.front();
}

inline nlohmann::json Action(PluginHarness& h, const char* payload) {
  return Action(h, std::string(payload));
}
inline nlohmann::json Action(PluginHarness& h, const nlohmann::json& request) {
  return Action(h, request.dump());
}

// The editor open and processing at 48 kHz in 64-frame blocks.
inline void OpenAndRun(PluginHarness& h) {
  h.Reset(48000.0, 64);
  h.OpenEditor();
  h.Tick();
  h.TakeScripts();
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<double> AllNormalized(PluginHarness& h) {
  std::vector<double> v;
  for (int i = 0; i < h.Api().NParams(); ++i) v.push_back(h.Api().ParamAt(i)->NormalizedValue());
  return v;
}

}  // namespace mv7::test
