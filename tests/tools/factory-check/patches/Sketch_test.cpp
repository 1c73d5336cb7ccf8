// Patch documents from real-unit sketches: values go through the parameters' own shapes and
// choice texts, tone keys reach both tones or the one named, and an unknown key or choice is
// refused with its name.
#include <gtest/gtest.h>

#include "params/ParamId.h"
#include "plugin/PluginInstance.h"
#include "tools/factory-check/PatchSketch.h"

namespace mv7::factorycheck {
namespace {

using nlohmann::json;

TEST(Sketch, RealValuesBecomeTheParametersNormalisedValues) {
  std::string error;
  // SketchDocument returns the document as JSON text, so it is parsed to read each tone's and the
  // patch's params by key. The sketch mixes a key without a tone prefix, a toneB-only key, two
  // choice texts and patch keys.
  const json doc = json::parse(SketchDocument({{"vcf.cutoff", 1200.0},
                                               {"toneB.env2.release", 1800.0},
                                               {"vco1.wave", "Pulse"},
                                               {"patch.keyMode", "Dual"},
                                               {"patch.fx2.type", "Delay"}},
                                              error));
  ASSERT_TRUE(error.empty()) << error;
  auto p = plugin::CreatePluginInstance({});
  // Expected values come from the plug-in's own parameter at that index, so they follow that
  // parameter's shape rather than a hand-worked figure.
  const auto norm = [&](int index, double real) { return p->ParamAt(index)->NormalizeValue(real); };
  const json& a = doc["patch"]["toneA"]["params"];
  const json& b = doc["patch"]["toneB"]["params"];
  EXPECT_EQ(a["vcf.cutoff"], norm(params::VCFCutoff, 1200.0));
  EXPECT_EQ(b["vcf.cutoff"], a["vcf.cutoff"]) << "a tone key without a prefix: both tones";
  EXPECT_EQ(b["env2.release"], norm(params::Env2Release, 1800.0));
  EXPECT_EQ(a["env2.release"], p->ParamAt(params::Env2Release)->DefaultValue(true)) << "toneB only";
  // A choice text is stored as its choice's normalised position, here 2/3.
  EXPECT_EQ(a["vco1.wave"], 2.0 / 3.0);
  EXPECT_EQ(doc["patch"]["params"]["patch.keyMode"], 1.0);
  // "Delay" goes in as effect type 4 through the second slot's type parameter, since slots are
  // counted from 0.
  EXPECT_EQ(doc["patch"]["params"]["patch.fx2.type"], norm(params::SlotTypeIndex(1), 4.0));
  EXPECT_EQ(doc["patch"]["params"]["patch.volume"], 0.5) << "everything else Init's";
  EXPECT_EQ(doc["format"], "com.morva7.patch");

  // Each refusal pairs a sketch with its exact message: a misspelt key, an unknown tone prefix, an
  // unknown choice text, a non-string choice (printed as JSON, so without quotes) and a sketch
  // that is not an object.
  const std::pair<json, std::string> refusals[] = {
      {{{"vcf.cutof", 1.0}}, "unknown key \"vcf.cutof\""},
      {{{"toneC.vcf.cutoff", 1.0}}, "unknown key \"toneC.vcf.cutoff\""},
      {{{"vco1.wave", "Sine"}}, "\"vco1.wave\" has no choice \"Sine\""},
      {{{"vco1.wave", true}}, "\"vco1.wave\" has no choice true"},
      {json::array(), "a sketch is an object of parameter keys"},
  };
  for (const auto& [sketch, message] : refusals) {
    // A refusal returns an empty string and writes the message into error, which is shared across
    // the cases, so each message is checked straight after its own call.
    EXPECT_EQ(SketchDocument(sketch, error), "") << sketch;
    EXPECT_EQ(error, message);
  }
}

}  // namespace
}  // namespace mv7::factorycheck
