// A seeded fuzz run, bounded in time: mutated patch documents on disk (bytes, truncation, types,
// deep nesting, huge numbers) loaded, read and listed, and mutated requests through every
// operation. Nothing may crash; every reply is one the actions give; every parameter stays
// finite and in range. Also run under AddressSanitizer (the asan preset).
#include <chrono>
#include <random>
#include <set>

#include <iostream>

#include "midilink/JsonMutator.h"
#include "presets/PatchDocument.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetTestSupport.h"

namespace mv7::test {
namespace {

using nlohmann::json;
using plugin::Morva7;

// Nested(3) is "[[[]]]": depth opening brackets followed by as many closing ones.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(PresetFuzz, MutatedDocumentsAndRequestsGetOnlyTheActionsReplies) {
  PluginHarness h = MakeMorvaHarness();
  OpenAndRun(h);
  const std::filesystem::path root = presets::GetPresetRoot();
  // The seed document holds the current parameters, written with indentation so that ": 0."
  // patterns exist for the number swaps.
  const std::string seedDoc = presets::BuildPatchDocument(h.Api()).dump(2);
  // These messages are compared whole; the messages that embed a path or folder are matched by
  // prefix below.
  const std::set<std::string> fixedMessages = {"Failed to parse preset action JSON",
                                               "Unsupported preset action", "Invalid patch path",
                                               "Not a Morva-7 patch file", "patchFolderPath is empty"};
  const std::string requests[] = {
      R"({"operation":"loadPatch","path":"F.mvp"})",
      R"({"operation":"loadTone","slot":"lower","source":"upper","path":"F.mvp"})",
      R"({"operation":"readPatchDocuments","paths":["F.mvp","builtin:init",5]})",
      R"({"operation":"bulkImportComplete","patchFolderPath":"ROOT","patches":[{"name":"X","document":{"format":"com.morva7.patch","kind":"patch"}}]})",
      R"({"operation":"refreshLibrary"})",
      R"({"operation":"savePatch","defaultName":"A"})",
      R"({"operation":"loadPatch","path":"builtin:init"})",
  };

  // A fixed seed, so a failing sequence of mutations can be replayed.
  std::mt19937 rng(20240611);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  int runs = 0;
  // The loop stops only once four seconds have passed and at least 50 runs are done.
  while (std::chrono::steady_clock::now() < deadline || runs < 50) {
    ++runs;
    // The file the loads read: mutated, truncated, deeply nested or with huge numbers.
    std::string doc = seedDoc;
    switch (rng() % 5) {
      case 0:
        doc = MutateJsonText(doc, rng);
        break;
      case 1:
        // The kept length is below the full size, so the document is always cut short.
        doc.resize(rng() % doc.size());
        break;
      case 2:
        // A "deep" key holding up to 100000 nested arrays is inserted just before "toneA".
        doc.replace(doc.find("\"toneA\""), 0,
                    "\"deep\": " + Nested(1 + static_cast<int>(rng() % 100000)) + ",");
        break;
      case 3: {
        const char* huge[] = {"1e308", "-1e308", "1e400", "18446744073709551616", "-0", "\"0.5\"",
                              "null",  "[]",     "{}"};
        // This searches from a random position for a value starting "0." and swaps its first three
        // characters (after ": ") for an extreme or wrongly typed value.
        const std::size_t at = doc.find(": 0.", rng() % doc.size());
        if (at != std::string::npos) doc.replace(at + 2, 3, huge[rng() % std::size(huge)]);
        break;
      }
      default:
        for (int k = 0; k < 5; ++k) doc = MutateJsonText(doc, rng);
        break;
    }
    WriteText(root / "F.mvp", doc);

    std::string request = requests[rng() % std::size(requests)];
    // The ROOT placeholder becomes the real preset folder, so the import may write there.
    if (const auto at = request.find("ROOT"); at != std::string::npos) request.replace(at, 4, root.string());
    if (rng() % 3 == 0) request = MutateJsonText(request, rng);
    // About one request in 50 is replaced by nesting 100000 deep.
    if (rng() % 50 == 0) request = Nested(100000);
    // About half of the save requests get a dialog answer; the rest go down the cancelled path.
    if (request.find("savePatch") != std::string::npos && rng() % 2)
      h.Dialogs().QueueFileAnswer(root / "Saved");

    h.TakeScripts();
    h.Plugin<Morva7>().HandlePresetAction(request);
    const PageReplies r = TakeReplies(h);
    // No reply is allowed, as with refreshLibrary; more than one is not.
    ASSERT_LE(r.results.size(), 1u) << request;
    for (const json& reply : r.results) {
      const std::string status = reply.value("status", "");
      ASSERT_TRUE(status == "ok" || status == "error" || status == "cancelled") << reply.dump();
      if (status == "error") {
        const std::string message = reply.value("message", "");
        const bool known = fixedMessages.count(message) || message.rfind("Failed to open file: ", 0) == 0 ||
                           message.rfind("Failed to parse JSON: ", 0) == 0 ||
                           message.rfind("patchFolderPath is not the preset folder", 0) == 0 ||
                           message.rfind("A different file already exists: ", 0) == 0;
        ASSERT_TRUE(known) << reply.dump();
      }
    }
    // Every 16th run, audio is rendered and every parameter must be finite and in 0..1.
    if (runs % 16 == 0) {
      h.RenderBlocks(2);
      for (int i = 0; i < h.Api().NParams(); ++i) {
        const double x = h.Api().ParamAt(i)->NormalizedValue();
        ASSERT_TRUE(std::isfinite(x) && x >= 0.0 && x <= 1.0) << i;
      }
      ASSERT_TRUE(AllFinite(h.Output(0)));
      h.ClearOutput();
    }
    // Every 64th run, the folder holding the mutated file is listed.
    if (runs % 64 == 0) presets::ListPresetFolder(root);
  }
  std::cout << "preset fuzz runs: " << runs << "\n";
}

}  // namespace
}  // namespace mv7::test
