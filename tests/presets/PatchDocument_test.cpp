// Patch documents: the layout a save writes, save/load/save round trips of random states, and
// the embedded Init patch against a fresh instrument's defaults.
#include <random>

#include "PresetTestSupport.h"
#include "presets/EmbeddedInitPatch.h"
#include "presets/PatchDocument.h"
#include "support/FileIo.h"

namespace mv7::test {
namespace {

using nlohmann::json;
using plugin::Morva7;

bool CarriedByDocuments(int index) {
  return index != 0 && index != 115 && index != 116 && !(index >= 162 && index <= 167) && index < 189;
}

TEST(PatchDocument, ASaveIsSortedIndentedWithWholeNumbersAsDecimalsAndAFinalNewline) {
  PluginHarness h = MakeMorvaHarness();
  const std::filesystem::path file = MakeTempDir() / "x.mvp";
  std::string error;
  ASSERT_TRUE(WriteJsonFile(file, presets::BuildPatchDocument(h.Api()), error)) << error;
  const std::string text = ReadText(file);
  EXPECT_EQ(
      text.rfind("{\n  \"createdWith\": {\n    \"name\": \"Morva-7\",\n    \"version\": \"1.0.15\"\n  },\n"
                 "  \"format\": \"com.morva7.patch\",\n  \"formatVersion\": 1,\n  \"kind\": \"patch\",\n"
                 "  \"patch\": {\n    \"params\": {\n",
                 0),
      0u)
      << text.substr(0, 300);
  EXPECT_NE(text.find("\"patch.fx1.type\": 0.0,\n"), std::string::npos);
  EXPECT_NE(text.find("\"patch.splitPoint\": 0.4482758620689655,"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find("metadata"), std::string::npos);

  const json doc = json::parse(text);
  EXPECT_EQ(doc["patch"]["params"].size(), 78u);
  for (const char* tone : {"toneA", "toneB"}) {
    EXPECT_EQ(doc["patch"][tone]["params"].size(), 51u);
    EXPECT_EQ(doc["patch"][tone]["modelRevision"], "rev4");
  }
}

TEST(PatchDocument, SaveLoadSaveKeepsEveryCarriedValue) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    PluginHarness a = MakeMorvaHarness();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < a.Api().NParams(); ++i)
      if (CarriedByDocuments(i)) a.Api().SetParamValue(i, u(rng));

    const std::filesystem::path file = MakeTempDir() / "round.mvp";
    std::string error;
    ASSERT_TRUE(WriteJsonFile(file, presets::BuildPatchDocument(a.Api()), error)) << error;
    json read;
    ASSERT_TRUE(ReadJsonFile(file, read, error)) << error;

    PluginHarness b = MakeMorvaHarness();
    json changes = json::object();
    presets::ApplyPatchDocument(b.Api(), read, 78, changes);
    for (int i = 0; i < a.Api().NParams(); ++i) {
      if (!CarriedByDocuments(i)) continue;
      const iplug::IParam& pa = *a.Api().ParamAt(i);
      const double x = pa.NormalizedValue(), y = b.Api().ParamAt(i)->NormalizedValue();
      if (pa.Type() == iplug::kTypeFloat)
        EXPECT_NEAR(x, y, 1e-12) << "seed " << seed << " index " << i;
      else
        EXPECT_EQ(x, y) << "seed " << seed << " index " << i;
    }
  }
}

TEST(PatchDocument, ASaveAfterConstructionHoldsTheEmbeddedInitValuesWhichAreEveryDefault) {
  PluginHarness h = MakeMorvaHarness();
  const json saved = presets::BuildPatchDocument(h.Api());
  const json init = json::parse(presets::EmbeddedInitPatch);
  EXPECT_TRUE(presets::IsPatchDocument(init));
  EXPECT_EQ(init["metadata"]["comment"], "Morva-7 default patch (= Init)");
  for (const char* part : {"params", "toneA", "toneB"}) {
    const json& s = part == std::string("params") ? saved["patch"]["params"] : saved["patch"][part]["params"];
    const json& i = part == std::string("params") ? init["patch"]["params"] : init["patch"][part]["params"];
    ASSERT_EQ(s.size(), i.size()) << part;
    for (const auto& [key, value] : s.items()) {
      ASSERT_TRUE(i.contains(key)) << key;
      EXPECT_EQ(value.get<double>(), i[key].get<double>()) << part << " " << key;
    }
  }
  // A fresh instrument holds every default, so the Init values are the defaults.
  for (int i = 0; i < h.Api().NParams(); ++i)
    EXPECT_EQ(h.Api().ParamAt(i)->NormalizedValue(), h.Api().ParamAt(i)->DefaultValue(true)) << i;
}

}  // namespace
}  // namespace mv7::test
