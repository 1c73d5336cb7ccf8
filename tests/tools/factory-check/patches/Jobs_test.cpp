// The jobs file: a whole list read with its defaults, each kind of fault refused whole with the
// entry and field named, and a seeded run of damaged lists that never gets past the checks.
#include <gtest/gtest.h>

#include <random>

#include "presets/PresetPaths.h"
#include "tools/factory-check/Jobs.h"

namespace mv7::factorycheck {
namespace {

using nlohmann::json;

// The second entry leaves out expectedNote, previous and pitched, so the checks on it show the
// defaults that apply: note 60 where none is given, while the first entry shows velocitySensitive
// false and arpStepBeats 0.0 when those are absent.
TEST(Jobs, AListIsReadWithItsDefaults) {
  const json list = json::parse(R"([
    {"path": "Bass/Acid Bass.mvp", "phrase": "bassLine", "kind": "sustained", "pitched": true,
     "expectedNote": 24, "previous": "builtin:init"},
    {"path": "builtin:init", "phrase": "arpChord", "kind": "percussive", "arpStepBeats": 0.25,
     "velocitySensitive": true}])");
  std::vector<RenderJob> jobs;
  std::string error;
  ASSERT_TRUE(JobsFromJson(list, jobs, error)) << error;
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].path, "Bass/Acid Bass.mvp");
  EXPECT_EQ(jobs[0].kind, Kind::Sustained);
  EXPECT_TRUE(jobs[0].pitched);
  EXPECT_EQ(jobs[0].expectedNote, 24);
  EXPECT_FALSE(jobs[0].velocitySensitive);
  EXPECT_EQ(jobs[0].arpStepBeats, 0.0);
  EXPECT_EQ(jobs[0].previous, "builtin:init");
  EXPECT_EQ(jobs[1].kind, Kind::Percussive);
  EXPECT_EQ(jobs[1].expectedNote, 60);
  EXPECT_EQ(jobs[1].arpStepBeats, 0.25);
  EXPECT_TRUE(jobs[1].velocitySensitive);
}

// Each case breaks one field of an entry placed second after a valid one, so the message must
// carry the zero-based index "job 1" and that field's name.
TEST(Jobs, AFaultRefusesTheWholeListAndIsNamed) {
  const json good = {{"path", "Lead/A.mvp"}, {"phrase", "leadLine"}, {"kind", "sustained"}};
  struct Case {
    const char* field;
    json value;  // null: the field removed
  } cases[] = {
      {"path", nullptr},        {"path", "../x.mvp"},  {"path", "/etc/passwd"},  {"path", 5},
      {"phrase", "HeldChord"},  {"phrase", nullptr},   {"kind", "loud"},         {"kind", nullptr},
      {"pitched", "yes"},       {"expectedNote", 128}, {"expectedNote", 60.5},   {"expectedNote", -1},
      {"arpStepBeats", -0.25},  {"arpStepBeats", 9.0}, {"arpStepBeats", "1/16"}, {"previous", "../x.mvp"},
      {"velocitySensitive", 1},
  };
  for (const Case& c : cases) {
    json bad = good;
    if (c.value.is_null())
      bad.erase(c.field);
    else
      bad[c.field] = c.value;
    // The output starts with one entry so the size check below shows a refused list leaves it as
    // it was, neither cleared nor partly appended.
    std::vector<RenderJob> jobs = {RenderJob{}};
    std::string error;
    EXPECT_FALSE(JobsFromJson(json::array({good, bad}), jobs, error)) << c.field << " " << c.value;
    EXPECT_EQ(error, std::string("job 1: \"") + c.field + "\" is missing or wrong") << c.value;
    EXPECT_EQ(jobs.size(), 1u) << "unchanged";
  }
  std::vector<RenderJob> jobs;
  std::string error;
  // Faults in the list's own shape are named without a field: a top level that is not an array,
  // and an entry that is not an object.
  EXPECT_FALSE(JobsFromJson(json::object(), jobs, error));
  EXPECT_EQ(error, "the jobs are not an array");
  EXPECT_FALSE(JobsFromJson(json::array({good, 3}), jobs, error));
  EXPECT_EQ(error, "job 1: not an object");
}

TEST(Jobs, DamagedListsAreReadOrRefusedNeverHalfRead) {
  const std::string text =
      R"([{"path":"Bass/A.mvp","phrase":"bassLine","kind":"sustained","pitched":true,"expectedNote":36,)"
      R"("arpStepBeats":0.5,"previous":"Bass/B.mvp"},{"path":"builtin:init","phrase":"oneNote","kind":"percussive"}])";
  // A fixed seed makes the 4000 damaged lists the same on every run, so any failure can be
  // reproduced.
  std::mt19937 rng(20261213);
  const std::string alphabet = "{}[]\",:.0123456789-eE abcdnultrue/\\";
  int read = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string damaged = text;
    // One to four edits per round, each a replacement, a deletion of one to eight characters, or
    // an insertion, all drawn from JSON-like characters.
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = rng() % damaged.size();
      switch (rng() % 3) {
        case 0:
          damaged[at] = alphabet[rng() % alphabet.size()];
          break;
        case 1:
          damaged.erase(at, 1 + rng() % 8);
          break;
        default:
          damaged.insert(at, 1, alphabet[rng() % alphabet.size()]);
          break;
      }
      // An erase can empty the text, and the next edit takes a remainder by its size, so it is
      // refilled with a single bracket.
      if (damaged.empty()) damaged = "[";
    }
    // Parsing without exceptions turns unreadable text into a discarded value, which must also be
    // refused.
    const json list = json::parse(damaged, nullptr, false);
    std::vector<RenderJob> jobs;
    std::string error;
    // An accepted list must be whole: one job per entry, each with a known phrase, a MIDI note
    // from 0 to 127, and either Init or a path that resolves under a root.
    if (JobsFromJson(list, jobs, error)) {
      ++read;
      EXPECT_EQ(jobs.size(), list.size());
      for (const RenderJob& j : jobs) {
        EXPECT_NE(FindPhrase(j.phrase), nullptr);
        EXPECT_TRUE(j.expectedNote >= 0 && j.expectedNote <= 127);
        EXPECT_TRUE(j.path == "builtin:init" || presets::ResolvePresetPath("/r", j.path)) << j.path;
      }
    } else {
      EXPECT_FALSE(error.empty());
      EXPECT_TRUE(jobs.empty());
    }
  }
  // Proves the damage sometimes leaves valid JSON, so the accepted branch is tested too.
  EXPECT_GT(read, 0) << "some damage leaves a valid list";
}

}  // namespace
}  // namespace mv7::factorycheck
