// What the render check expects of a recipe: the note its key note sounds as, followed through
// octave shift, ranges, mix, sync, key follow and the key modes, and the arpeggiator's step.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "tools/factory-presets/FactoryCalibration.h"
#include "tools/factory-presets/FactoryRecipes.h"

namespace mv7::factory {
namespace {

// Only the phrase and the settings vary between cases; the fixed path, version and the "sustained"
// kind keep everything else in ExpectedKeyNote's and ArpStepBeats's input the same.
Recipe Make(const char* phrase, Settings settings) {
  Recipe r;
  r.path = "Test/Patch.mvp";
  r.version = "1.0.0";
  r.settings = std::move(settings);
  r.check.path = r.path;
  r.check.phrase = phrase;
  r.check.kind = "sustained";
  return r;
}

// Worked from the cases: a 16' VCO-2 heard at mix 0.5 puts key 60 an octave down at 48, but at mix
// 0.0 it is silent and the 8' VCO-1 gives 60; noise does not count, so a 4' VCO-1 over a 32' noise
// gives 72; a lead line an octave up gives 84, so its key note is 72 at 8', and half key follow on
// VCO-1 takes it to 66, half way back to 60.
TEST(SoundCheck, TheKeyNoteSoundsAsTheLowestAudibleOscillatorOfTheReachedParts) {
  struct Case {
    const char* what;
    const char* phrase;
    Settings settings;
    int note;
  } cases[] = {
      {"8' and 8'", "oneNote", {T("vco1.range", "8'"), T("vco2.range", "8'"), V("vco.mix", 0.5)}, 60},
      {"16' under 8'", "oneNote", {T("vco1.range", "8'"), T("vco2.range", "16'"), V("vco.mix", 0.5)}, 48},
      {"a 16' VCO-2 that is not heard",
       "oneNote",
       {T("vco1.range", "8'"), T("vco2.range", "16'"), V("vco.mix", 0.0)},
       60},
      {"a 4' VCO-1 that is not heard",
       "oneNote",
       {T("vco1.range", "4'"), T("vco2.range", "8'"), V("vco.mix", 1.0)},
       60},
      {"noise below",
       "oneNote",
       {T("vco1.range", "4'"), T("vco2.range", "32'"), T("vco2.wave", "Noise"), V("vco.mix", 0.5)},
       72},
      {"HI range", "oneNote", {T("vco1.range", "8'"), T("vco2.range", "HI"), V("vco.mix", 0.5)}, 60},
      {"synced to VCO-1",
       "oneNote",
       {T("sync.mode", "1->2"), T("vco1.range", "16'"), T("vco2.range", "4'"), V("vco.mix", 0.9)},
       48},
      {"VCO-1 synced to VCO-2",
       "oneNote",
       {T("sync.mode", "2->1"), T("vco1.range", "32'"), T("vco2.range", "8'"), V("vco.mix", 0.5)},
       60},
      {"bass line at 32'", "bassLine", {T("vco1.range", "32'"), V("vco.mix", 0.0)}, 12},
      {"lead line, octave up", "leadLine", {T("patch.octaveShift", "+1"), V("vco.mix", 0.0)}, 84},
      {"half key follow on VCO-1",
       "leadLine",
       {V("keyFollow.vco", 0.5), T("keyFollow.vcoTarget", "VCO-1"), V("vco.mix", 0.0)},
       66},
      {"Dual: the lower part an octave down",
       "oneNote",
       {T("patch.keyMode", "Dual"), V("vco.mix", 0.0), T("lower.vco1.range", "16'")},
       48},
      {"Split-1: the key below the split plays the lower part",
       "oneNote",
       {T("patch.keyMode", "Split-1"), V("patch.splitPoint", 65), V("vco.mix", 0.0),
        T("lower.vco1.range", "16'"), T("patch.lower.octaveShift", "-1")},
       36},
      {"Split-1: the key above the split plays the upper part",
       "oneNote",
       {T("patch.keyMode", "Split-1"), V("patch.splitPoint", 55), V("vco.mix", 0.0),
        T("lower.vco1.range", "16'")},
       60},
      {"Split-2: channel 1 plays the upper part",
       "oneNote",
       {T("patch.keyMode", "Split-2"), V("vco.mix", 0.0), T("lower.vco1.range", "32'")},
       60},
  };
  // In Split-1 the key of 60 below a split at 65 gets the lower part's 16' and its -1 octave
  // shift, 60 - 12 - 12 = 36; above a split at 55 the upper 8' gives 60, as Split-2's channel 1
  // does.
  for (const Case& c : cases) EXPECT_EQ(ExpectedKeyNote(Make(c.phrase, c.settings)), c.note) << c.what;
}

TEST(SoundCheck, TheArpeggiatorStepFollowsItsRate) {
  const auto arp = [](const char* rate) {
    return Make("arpChord", {T("fx2", "Arpeggiator"), T("fx2.Rate", rate)});
  };
  // The step is in beats: a sixteenth is 0.25, a dotted eighth 0.5 x 1.5 = 0.75, and an eighth
  // triplet 0.5 x 2/3 = 1/3.
  EXPECT_DOUBLE_EQ(ArpStepBeats(arp("1/16")), 0.25);
  EXPECT_DOUBLE_EQ(ArpStepBeats(arp("1/8.")), 0.75);
  EXPECT_DOUBLE_EQ(ArpStepBeats(arp("1/8T")), 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(ArpStepBeats(arp("1/2")), 2.0);
  // A patch with no arpeggiator in fx2 has no step at all, read as 0.
  EXPECT_DOUBLE_EQ(ArpStepBeats(Make("heldChord", {T("fx1", "Reverb")})), 0.0);
}

// Every entry must name a MIDI note from 0 to 127, and a step above 0 must come with the arpChord
// phrase and only with it.
TEST(SoundCheck, TheListCarriesEveryFactoryPatchsExpectations) {
  for (const SoundCheckEntry& e : SoundCheckList()) {
    EXPECT_GE(e.expectedNote, 0) << e.path;
    EXPECT_LE(e.expectedNote, 127) << e.path;
    // The check runs both ways: an arpChord entry without a step fails, and so does a step on any
    // other phrase.
    EXPECT_EQ(e.arpStepBeats > 0.0, e.phrase == "arpChord")
        << e.path << ": an arpeggiator patch plays a chord";
  }
}

// The table's tunes: read where given, none where the table has none, and a table with a tune
// outside +-50 cents, one that is not a number or "tunes" that are not an object refused whole.
TEST(SoundCheck, TheCalibrationTablesTunesAreReadAndFaultyOnesRefused) {
  // The "tunes" member is added only for non-empty text, so an empty argument makes a table with
  // volumes and no tunes at all.
  const auto table = [](const std::string& tunes) {
    return R"({"format": "com.morva7.factory-calibration", "volumes": {"Lead/A.mvp": -2.5})" +
           (tunes.empty() ? std::string() : ", \"tunes\": " + tunes) + "}";
  };
  // 50 sits on the bound and is still read, the integer becoming 50.0.
  EXPECT_EQ(ParseTunes(table(R"({"Lead/A.mvp": -6.3, "Bass/B.mvp": 50})")),
            (std::map<std::string, double>{{"Lead/A.mvp", -6.3}, {"Bass/B.mvp", 50.0}}));
  EXPECT_TRUE(ParseTunes(table("")).empty());
  // Just past the bound (-50.1), a string, an array and a bare number are each refused with
  // invalid_argument.
  for (const char* bad : {R"({"Lead/A.mvp": -50.1})", R"({"Lead/A.mvp": "-6"})", "[1]", "3"})
    EXPECT_THROW(ParseTunes(table(bad)), std::invalid_argument) << bad;
  // A table of another format is refused even when its tunes are empty.
  EXPECT_THROW(ParseTunes(R"({"format": "other", "tunes": {}})"), std::invalid_argument);
  // The embedded table tunes pitched patches, and of the unpitched only the clang bells tuned by
  // their strike (tests/tools/factory-check/patches/FactoryBells_test.cpp reads them).
  const std::set<std::string> strikeTuned = {"Mallet & Bell/Church Bell.mvp", "Mallet & Bell/Crystal.mvp"};
  // A tune listed for an unpitched patch fails unless that patch is one of the two strike-tuned
  // bells.
  for (const SoundCheckEntry& e : SoundCheckList())
    if (const auto cents = CalibratedTune(e.path))
      EXPECT_TRUE(e.pitched || strikeTuned.count(e.path))
          << e.path << ": only pitched patches and struck bells";
}

}  // namespace
}  // namespace mv7::factory
