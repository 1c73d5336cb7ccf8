// Map files: what counts as a map, which entries a reader takes, the document a map is written
// as, the answers to the file requests, and a seeded run of mutated map texts that must never
// throw or give an assignment outside the learnable parameters and controllers.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "midilink/JsonMutator.h"
#include "midilink/MidiMapFile.h"
#include "support/JsonUtil.h"

namespace mv7::midilink {
namespace {

// A text that fails to parse is a non-fatal failure naming the text. The document is returned
// anyway, so the caller's own checks still run and report.
nlohmann::json Parse(const char* text) {
  nlohmann::json doc;
  EXPECT_TRUE(ParseJsonText(text, doc)) << text;
  return doc;
}

TEST(MidiMapFile, AMapIsNamedByItsFormatOrItsKind) {
  // map is what IsMidiMapDocument must answer and list is what HasMidiMapAssignmentList must
  // answer. The two are independent: the patch case has a list but is no map. "MIDI-MAP" shows the
  // kind is matched with its case, and non-objects give false to both.
  const struct {
    const char* text;
    bool map;
    bool list;
  } cases[] = {
      {R"({"format":"com.morva7.midi-map","assignments":[]})", true, true},
      {R"({"format":"something else","kind":"midi-map","assignments":{}})", true, false},
      {R"({"format":"com.morva7.midi-map"})", true, false},
      {R"({"format":"com.morva7.patch","kind":"patch","assignments":[]})", false, true},
      {R"({"format":["com.morva7.midi-map"],"kind":7})", false, false},
      {R"({"kind":"MIDI-MAP"})", false, false},
      {R"({})", false, false},
      {R"([{"format":"com.morva7.midi-map"}])", false, false},
      {R"("midi-map")", false, false},
      {R"(null)", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const nlohmann::json doc = Parse(c.text);
    EXPECT_EQ(IsMidiMapDocument(doc), c.map);
    EXPECT_EQ(HasMidiMapAssignmentList(doc), c.list);
  }
}

TEST(MidiMapFile, TheReaderTakesOnlyIntegerLearnableAssignments) {
  // Only entries whose paramIdx and cc are both JSON integers are taken, so 5.0, 10.0, "7" and
  // true are refused. Indices 17, 66, 189, -1 and the 64-bit maximum must be refused as
  // unlearnable, and cc must lie in 0..127. Arrays, numbers and null in the list are passed over,
  // and extra keys such as paramName are ignored.
  const nlohmann::json doc = Parse(R"({"format":"com.morva7.midi-map","assignments":[
      {"paramIdx": 40, "cc": 1, "paramName": "ignored"},
      {"paramIdx": 41, "cc": 1},
      {"paramIdx": 5.0, "cc": 10},
      {"paramIdx": 6, "cc": 10.0},
      {"paramIdx": "7", "cc": 10},
      {"paramIdx": 8, "cc": true},
      {"paramIdx": 17, "cc": 10},
      {"paramIdx": 66, "cc": 10},
      {"paramIdx": 189, "cc": 10},
      {"paramIdx": -1, "cc": 10},
      {"paramIdx": 9, "cc": 128},
      {"paramIdx": 9, "cc": -1},
      {"paramIdx": 18446744073709551615, "cc": 2},
      {"paramIdx": 10},
      {"cc": 10},
      [10, 11], 12, null,
      {"paramIdx": 188, "cc": 127},
      {"paramIdx": 0, "cc": 0},
      {"paramIdx": 40, "cc": 2}]})");
  // File order is kept and duplicates are not merged: parameter 40 appears twice and controller 1
  // three times.
  const std::vector<CcAssignment> expected = {{40, 1}, {41, 1}, {188, 127}, {0, 0}, {40, 2}};
  EXPECT_EQ(ParseMidiMapAssignments(doc), expected);

  // An absent list, an object, a string holding a list, or a top-level array all give an empty
  // result rather than an error.
  for (const char* text : {R"({"kind":"midi-map"})", R"({"kind":"midi-map","assignments":{"5":10}})",
                           R"({"kind":"midi-map","assignments":"[]"})", R"([])"}) {
    EXPECT_TRUE(ParseMidiMapAssignments(Parse(text)).empty()) << text;
  }
}

TEST(MidiMapFile, TheDocumentListsLearnableAssignmentsInParameterOrder) {
  // The writer drops parameter 17 as unlearnable and the entries whose cc is -1 or 128, then sorts
  // by parameter. Input 41, 17, 40, 50, 7, 0 leaves 0, 40, 41.
  const nlohmann::json doc = BuildMidiMapDocument({{41, 1, "B"},
                                                   {17, 3, "not learnable"},
                                                   {40, 1, "A"},
                                                   {50, -1, "none"},
                                                   {7, 128, "bad"},
                                                   {0, 0, "Zero"}},
                                                  "1.0.15");
  // nlohmann::json keeps object keys sorted by default, so this text is fixed whatever order the
  // writer inserts them in.
  EXPECT_EQ(
      doc.dump(),
      R"({"assignments":[{"cc":0,"paramIdx":0,"paramName":"Zero"},{"cc":1,"paramIdx":40,"paramName":"A"},)"
      R"({"cc":1,"paramIdx":41,"paramName":"B"}],"format":"com.morva7.midi-map","kind":"midi-map",)"
      R"("pluginVersion":"1.0.15","version":1})");
  // What the writer makes, the reader takes back.
  EXPECT_TRUE(IsMidiMapDocument(doc));
  // Names are not part of CcAssignment, so only index and controller come back.
  EXPECT_EQ(ParseMidiMapAssignments(doc), (std::vector<CcAssignment>{{0, 0}, {40, 1}, {41, 1}}));
}

TEST(MidiMapFile, AResultCarriesItsMessageOnlyWhenThereIsOne) {
  EXPECT_EQ(MakeMidiLearnResult("save", "cancel").dump(), R"({"op":"save","status":"cancel"})");
  EXPECT_EQ(MakeMidiLearnResult("load", "error", "Failed to read file").dump(),
            R"({"message":"Failed to read file","op":"load","status":"error"})");
}

TEST(MidiMapFile, MutatedMapsNeverThrowOrGiveUnlearnableAssignments) {
  const std::string seeds[] = {
      R"({"assignments":[{"cc":1,"paramIdx":40,"paramName":"A"},{"cc":127,"paramIdx":188}],)"
      R"("format":"com.morva7.midi-map","kind":"midi-map","pluginVersion":"1.0.15","version":1})",
      R"({"kind":"midi-map","assignments":[{"paramIdx":16,"cc":0},{"paramIdx":18,"cc":119}]})",
      R"({"format":"com.morva7.midi-map","assignments":[{"paramIdx":67,"cc":64},[1,2],{"cc":5}]})"};
  // A fixed seed makes every run mutate the same texts, and it is printed so a failure's log shows
  // it.
  const unsigned seed = 0x2181u;
  std::cout << "fuzz seed " << seed << "\n";
  std::mt19937 rng(seed);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int runs = 0, maps = 0;
  // The loop ends at 30000 runs or after three seconds, whichever comes first. The checks after it
  // catch a run cut too short.
  for (; runs < 30000 && std::chrono::steady_clock::now() < deadline; ++runs) {
    // runs % 3 picks both the seed text and the number of rounds. Run 4 takes the second seed and
    // mutates it twice, so each seed always gets the same count.
    std::string text = seeds[runs % 3];
    for (int rounds = 1 + runs % 3; rounds > 0; --rounds) text = test::MutateJsonText(std::move(text), rng);
    nlohmann::json doc;
    // Texts that the mutations turned into invalid JSON still count as runs, but they never reach
    // the map functions.
    if (!ParseJsonText(text, doc)) continue;
    std::vector<CcAssignment> list;
    ASSERT_NO_THROW({
      if (IsMidiMapDocument(doc)) ++maps;
      (void)HasMidiMapAssignmentList(doc);
      list = ParseMidiMapAssignments(doc);
    }) << text;
    // Every returned entry must name a learnable parameter and a controller, whatever the mutation
    // did.
    for (const CcAssignment& a : list) {
      ASSERT_TRUE(IsLearnableParam(a.paramIdx)) << text;
      ASSERT_TRUE(IsController(a.cc)) << text;
    }
  }
  EXPECT_GT(runs, 500);
  EXPECT_GT(maps, 50);  // the run reached the reader, not only the JSON parser
}

}  // namespace
}  // namespace mv7::midilink
