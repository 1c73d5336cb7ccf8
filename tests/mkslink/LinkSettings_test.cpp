// The page's port choice, the port list it is told and standalone-midi.json: every key missing,
// mistyped or out of range, and a seeded run of mutated files and choices.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "midilink/JsonMutator.h"
#include "mkslink/LinkSettings.h"
#include "support/Folders.h"

namespace mv7::mkslink {
namespace {

TEST(LinkSettings, PortChoicesFromThePage) {
  using K = PortSelectRequest;
  // kind, name and unit are what ParsePortSelect must return. Any refusal, malformed JSON
  // included, gives kNone with an empty name and unit 0.
  const struct {
    const char* payload;
    K::Kind kind;
    std::string name;
    int unit;
  } cases[] = {
      {R"({"direction":"in","name":"Unit Out"})", K::kIn, "Unit Out", 0},
      {R"({"direction":"out","name":""})", K::kOut, "", 0},
      {R"({"direction":"unit","unit":15})", K::kUnit, "", 15},
      {R"({"direction":"unit","unit":16})", K::kNone, "", 0},
      {R"({"direction":"unit","unit":-1})", K::kNone, "", 0},
      {R"({"direction":"unit","unit":3.0})", K::kNone, "", 0},
      {R"({"direction":"unit","unit":"3"})", K::kNone, "", 0},
      {R"({"direction":"unit"})", K::kNone, "", 0},
      {R"({"direction":"in","name":5})", K::kNone, "", 0},
      {R"({"direction":"in"})", K::kNone, "", 0},
      {R"({"direction":"both","name":"x"})", K::kNone, "", 0},
      {R"(["in","x"])", K::kNone, "", 0},
      {R"({"direction":"in","name":"x")", K::kNone, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    const PortSelectRequest r = ParsePortSelect(c.payload);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.unit, c.unit);
  }
}

TEST(LinkSettings, PortListCarriesOpenFailedOnlyWithBothParts) {
  // Fields in order: inputs, outputs, selectedIn, selectedOut, unit, the failed direction, the
  // failed name and the failed reason. The reason is empty here, so openFailed has no reason key.
  PortListState s{{"A", "B"}, {"C"}, "A", "", 4, "out", "Z"};
  EXPECT_EQ(
      BuildPortList(s).dump(),
      R"({"inputs":["A","B"],"openFailed":{"direction":"out","name":"Z"},"outputs":["C"],"selectedIn":"A",)"
      R"("selectedOut":"","unit":4})");
  s.failedReason = "server";
  EXPECT_EQ(BuildPortList(s)["openFailed"]["reason"], "server");
  s.failedName.clear();
  // Without a failed name the whole openFailed object is left out.
  EXPECT_FALSE(BuildPortList(s).contains("openFailed"));
}

TEST(LinkSettings, StandaloneMidiFileKeysAndRoundTrip) {
  const auto dir = std::filesystem::path(GetSettingsFolder());
  std::filesystem::create_directories(dir);
  const auto path = dir / kStandaloneMidiFile;
  // Each case is written to the real settings file. A wrongly typed "in" becomes "" while "out" is
  // kept, units 99 and -3 become 0, and extra keys are ignored.
  const struct {
    const char* text;
    bool ok;
    StandaloneMidi want;
  } cases[] = {
      {R"({"in":"A","out":"B","unit":7,"extra":1})", true, {"A", "B", 7}},
      {R"({"in":5,"out":"B"})", true, {"", "B", 0}},
      {R"({"in":"","out":"","unit":99})", true, {"", "", 0}},
      {R"({"unit":-3})", true, {"", "", 0}},
      {R"(["in"])", false, {}},
      {R"({"in":)", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream(path) << c.text;
    // got starts filled with other values, so each case shows that a successful read sets every
    // field even when its key is absent.
    StandaloneMidi got{"x", "y", 9};
    std::string error;
    EXPECT_EQ(ReadStandaloneMidi(path, got, error), c.ok);
    if (c.ok) {
      EXPECT_EQ(got.in, c.want.in);
      EXPECT_EQ(got.out, c.want.out);
      EXPECT_EQ(got.unit, c.want.unit);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
  std::string error;
  ASSERT_TRUE(WriteStandaloneMidi(path, {"In 1", "Out 2", 11}, error));
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The writer indents by two spaces, sorts the keys and ends with a newline.
  EXPECT_EQ(text, "{\n  \"in\": \"In 1\",\n  \"out\": \"Out 2\",\n  \"unit\": 11\n}\n");
}

TEST(LinkSettings, MutatedChoicesAndFilesNeverThrowOrLeaveRange) {
  // A fixed seed gives the same 3000 mutated choices and files on every run. Even choices mutate
  // the "in" request and odd ones the "unit" request.
  std::mt19937 rng(2080);
  const auto path = std::filesystem::path(GetSettingsFolder()) / kStandaloneMidiFile;
  std::filesystem::create_directories(path.parent_path());
  for (int i = 0; i < 3000; ++i) {
    const std::string choice = test::MutateJsonText(
        i % 2 ? R"({"direction":"unit","unit":3})" : R"({"direction":"in","name":"A 1"})", rng);
    PortSelectRequest r;
    ASSERT_NO_THROW(r = ParsePortSelect(choice));
    ASSERT_GE(r.unit, 0);
    ASSERT_LE(r.unit, kMaxMksUnit);
    std::ofstream(path, std::ios::trunc) << test::MutateJsonText(R"({"in":"A","out":"B","unit":2})", rng);
    StandaloneMidi m;
    std::string error;
    // The read may fail, but unit must still end within 0..kMaxMksUnit either way.
    ASSERT_NO_THROW(ReadStandaloneMidi(path, m, error));
    ASSERT_GE(m.unit, 0);
    ASSERT_LE(m.unit, kMaxMksUnit);
  }
}

}  // namespace
}  // namespace mv7::mkslink
