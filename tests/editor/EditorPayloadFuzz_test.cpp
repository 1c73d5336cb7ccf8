// Seeded runs of mutated page payloads and window-state files: the key record, the preferences
// payload and the window-state reader must never throw, and whatever they accept stays in its
// ranges (a virtual key in 1..65535, a held preference text that is a JSON object, a seeded size
// within the limits).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "editor/KeyForward.h"
#include "editor/UIPrefs.h"
#include "editor/WindowState.h"
#include "midilink/JsonMutator.h"
#include "support/JsonUtil.h"

namespace mv7::editor {
namespace {

TEST(EditorPayloadFuzz, MutatedPayloadsAndFilesAreReadSafely) {
  const std::string keys[] = {
      R"({"type":"keydown","key":"s","code":"KeyS","keyCode":83,"repeat":false,"ctrlKey":true})",
      R"({"type":"keyup","code":"ArrowLeft","keyCode":37})", R"({"type":"keydown","code":"F13"})"};
  const std::string prefs[] = {R"({"knobMode":"pickup","lang":"en"})",
                               R"({"tour":{"done":[1,2,3]},"lang":"ja"})"};
  const std::string sizes[] = {R"({"editorHeight":760,"editorWidth":1180})",
                               R"({"editorHeight":-1,"editorWidth":5e9})"};
  const unsigned seed = 0x212u;
  std::cout << "fuzz seed " << seed << "\n";
  std::mt19937 rng(seed);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  const auto file = WindowState::FilePath();
  std::filesystem::create_directories(file.parent_path());
  int runs = 0;
  for (; runs < 3000 && std::chrono::steady_clock::now() < deadline; ++runs) {
    const std::string key = test::MutateJsonText(keys[runs % 3], rng);
    if (const auto record = ParseKeyRecord(key)) {
      if (const auto forwarded = MakeForwardedKey(*record)) {
        EXPECT_GT(forwarded->virtualKey, 0) << key;
        EXPECT_LE(forwarded->virtualKey, 0xFFFF) << key;
      }
    }
    UIPrefs p;
    p.Save(test::MutateJsonText(prefs[runs % 2], rng));
    nlohmann::json held;
    if (!p.Text().empty()) EXPECT_TRUE(ParseJsonText(p.Text(), held) && held.is_object()) << p.Text();
    const int mode = p.ReadKnobMode();
    EXPECT_TRUE(mode >= 0 && mode <= 2);

    std::ofstream(file, std::ios::binary) << test::MutateJsonText(sizes[runs % 2], rng);
    WindowState state([] { return std::int64_t(0); });
    if (const auto size = state.Load()) {
      EXPECT_TRUE(size->width >= 910 && size->width <= 100000);
      EXPECT_TRUE(size->height >= 650 && size->height <= 100000);
    }
  }
  EXPECT_GT(runs, 100);
}

}  // namespace
}  // namespace mv7::editor
