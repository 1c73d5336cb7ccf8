// Patch documents: the layout a save writes, bit-exact save/load/save round trips of random
// patches, and the embedded Init patch against a fresh instrument's defaults.
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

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

// Random patches over every parameter shape: values set as the page sets them (random, at the
// tables' breakpoints and ends) and real values set directly (which a shape may not reach
// exactly). Read back, every value the document could carry comes back bit for bit, and the
// patch written again is the same file byte for byte.
TEST(PatchDocument, SaveLoadSaveGivesBackTheSameBits) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    PluginHarness a = MakeMorvaHarness();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<bool> setAsReal(a.Api().NParams(), false);
    for (int i = 0; i < a.Api().NParams(); ++i) {
      if (!CarriedByDocuments(i)) continue;
      const double pick = u(rng);
      if (pick < 0.2) {
        a.Api().SetParamValue(i, std::uniform_int_distribution<int>(0, 20)(rng) / 20.0);
      } else if (pick < 0.4) {
        iplug::IParam& p = *a.Api().ParamAt(i);
        p.Set(p.MinValue() + u(rng) * (p.MaxValue() - p.MinValue()));
        setAsReal[i] = true;
      } else {
        a.Api().SetParamValue(i, u(rng));
      }
    }

    const std::filesystem::path dir = MakeTempDir();
    std::string error;
    ASSERT_TRUE(WriteJsonFile(dir / "first.mvp", presets::BuildPatchDocument(a.Api()), error)) << error;
    json read;
    ASSERT_TRUE(ReadJsonFile(dir / "first.mvp", read, error)) << error;

    PluginHarness b = MakeMorvaHarness();
    json changes = json::object();
    presets::ApplyPatchDocument(b.Api(), read, 78, changes);
    ASSERT_TRUE(WriteJsonFile(dir / "second.mvp", presets::BuildPatchDocument(b.Api()), error)) << error;
    EXPECT_EQ(ReadText(dir / "first.mvp"), ReadText(dir / "second.mvp")) << "seed " << seed;
    for (int i = 0; i < a.Api().NParams(); ++i) {
      if (!CarriedByDocuments(i) || setAsReal[i]) continue;
      const double x = a.Api().ParamAt(i)->Value(), y = b.Api().ParamAt(i)->Value();
      EXPECT_EQ(std::bit_cast<std::uint64_t>(x), std::bit_cast<std::uint64_t>(y))
          << "seed " << seed << " index " << i << " (" << a.Api().ParamAt(i)->Name() << "): " << x << " -> "
          << y;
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
