// The render driver over the real plug-in: the load through the page's request, deterministic
// renders that stop at silence, the key modes' placement and part renders, the load after
// another patch, and refusals that name the patch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Fixtures.h"
#include "tools/factory-check/Bounds.h"
#include "tools/factory-check/Loudness.h"
#include "tools/factory-check/Report.h"

namespace mv7::factorycheck::test {
namespace {

TEST(RenderDriver, RendersAreDeterministicAndStopAtSilence) {
  const Phrase& note = *FindPhrase("oneNote");
  std::string error;
  const Render a = RenderPatch("builtin:init", note, error);
  ASSERT_TRUE(error.empty()) << error;
  const Render b = RenderPatch("builtin:init", note, error);
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
  EXPECT_TRUE(a.endedSilent);
  EXPECT_EQ(a.lastNoteOff, 48000u);
  // Init's release is short: the render goes on for the quiet window after the sound ends and
  // stops long before the 12 s allowed.
  const std::size_t end = std::max(AudibleEnd(a.left, kSilenceLevel), AudibleEnd(a.right, kSilenceLevel));
  EXPECT_GT(end, a.lastNoteOff);
  EXPECT_GE(a.Frames(), end + a.Seconds(0.5));
  EXPECT_LT(a.Frames(), a.lastNoteOff + a.Seconds(3.0));
  EXPECT_GT(Db(Rms(a.left, a.heldFrom, a.heldTo)), -40.0);
  EXPECT_NEAR(CentsBetween(FundamentalHz(a.left, a.heldFrom, a.heldTo, a.rate), NoteHz(60)), 0.0, 5.0);
}

// The level note is held 10 s; its opening stands for the key note's own 3.3 s probe, sample for
// sample while the note is held, and reads the same pitch; and for C4's 3 s probe of the pitch
// heard, as the calibration renders it, beside A3's.
TEST(RenderDriver, TheLevelNotesOpeningIsTheKeyNotesPitchProbe) {
  const RenderJob job{"builtin:init", "heldChord", Kind::Sustained, true, 60, true, 0.0, ""};
  std::string error;
  const Render probe = RenderPitch(job, error);
  ASSERT_TRUE(error.empty()) << error;
  const JobRenders all = RenderJobAll(job);
  ASSERT_TRUE(all.pitchProbe.has_value());
  const Render& opening = *all.pitchProbe;
  EXPECT_GE(all.levelNote.Frames(), all.levelNote.Seconds(kLevelHoldSeconds));
  ASSERT_EQ(opening.lastNoteOff, probe.lastNoteOff);
  ASSERT_EQ(opening.Frames(), probe.lastNoteOff);
  ASSERT_GE(probe.Frames(), probe.lastNoteOff);
  EXPECT_TRUE(std::equal(opening.left.begin(), opening.left.end(), probe.left.begin()));
  EXPECT_TRUE(std::equal(opening.right.begin(), opening.right.end(), probe.right.begin()));
  EXPECT_EQ(opening.heldFrom, probe.heldFrom);
  EXPECT_NEAR(CentsBetween(ReadPitchHz(job, opening), ReadPitchHz(job, probe)), 0.0, 0.05);

  ASSERT_EQ(all.heardProbes.size(), 2u);
  EXPECT_EQ(all.heardProbes[0].first, 57);
  EXPECT_GT(all.heardProbes[0].second.Frames(), all.heardProbes[0].second.Seconds(kHeardProbeSeconds) - 64);
  ASSERT_EQ(all.heardProbes[1].first, 60);
  const Render c4 = RenderPitchAt(job, 60, kHeardProbeSeconds, error);
  const Render& heard = all.heardProbes[1].second;
  ASSERT_EQ(heard.Frames(), c4.lastNoteOff);
  EXPECT_TRUE(std::equal(heard.left.begin(), heard.left.end(), c4.left.begin()));
  EXPECT_NEAR(ReadHeard(job, 60, heard).cents, ReadHeard(job, 60, c4).cents, 0.01);
}

// A pad that swells for eight seconds: its full chord is well under the headroom at 3 s and over
// it once the swell is full. The check holds the chord as a pad player does and hears it.
TEST(RenderDriver, AChordIsHeldToTheHeadroomOverItsWholeHold) {
  nlohmann::json sketch = PadSketch();
  sketch["patch.keyMode"] = "Whole";
  sketch["env2.attack"] = 8000.0;
  sketch["vca.level"] = 1.0;
  sketch["patch.volume"] = 6.0;
  const RenderJob job{"Pad & Strings/Swell.mvp", "heldChord", Kind::Sustained, false, 60, false, 0.0, ""};
  Install(job.path, sketch);
  std::string error;
  const Render chord = RenderPatch(job.path, FullChord(), error, 0, false, false);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_GE(chord.Frames(), chord.Seconds(kLevelHoldSeconds));
  const auto peakDb = [&](double from, double to) {
    double peak = 0.0;
    for (std::size_t i = chord.Seconds(from); i < chord.Seconds(to); ++i)
      peak = std::max({peak, std::fabs(chord.left[i]), std::fabs(chord.right[i])});
    return Db(peak);
  };
  EXPECT_LT(peakDb(0.0, 3.0), -3.0) << "under the headroom where a 3 s hold would stop";
  EXPECT_GT(peakDb(8.0, kLevelHoldSeconds), 0.0);
  const PatchReport report = RunJob(job);
  EXPECT_NEAR(report.figures.chordPeakDb, peakDb(0.0, kLevelHoldSeconds), 0.01);
  bool heard = false;
  for (const Failure& f : report.failures) heard = heard || f.bound == "the full chord peaks at most -1 dBFS";
  EXPECT_TRUE(heard);
}

TEST(RenderDriver, KeyModesPlaceThePhraseAndEachReachedPartIsHeardAlone) {
  struct Case {
    const char* mode;
    int keyMode;
  } cases[] = {{"Whole", kWhole}, {"Dual", kDual}, {"Split-1", kSplit1}, {"Split-2", kSplit2}};
  for (const Case& c : cases) {
    // The lower part an octave down, so each part's share of the sound can be told apart.
    nlohmann::json sketch = {{"patch.keyMode", c.mode},
                             {"patch.splitPoint", 60.0},
                             {"toneB.vco1.range", "16'"},
                             {"toneB.vco2.range", "16'"}};
    const std::string path = std::string("Keys/") + c.mode + ".mvp";
    Install(path, sketch);
    const JobRenders r = RenderJobAll({path, "oneNote", Kind::Sustained, false, 60, false, 0.0, ""});
    ASSERT_TRUE(r.loadError.empty()) << r.loadError;
    EXPECT_EQ(r.keyMode, c.keyMode);
    ASSERT_EQ(r.parts.size(), c.keyMode == kWhole ? 1u : 2u) << c.mode;
    for (const PartRender& p : r.parts) {
      EXPECT_GT(Db(p.peak) - Db(p.reference), 20.0) << c.mode << (p.upper ? " upper" : " lower");
      EXPECT_GT(p.reference, 0.0) << "the lowest level still passes a little";
    }
    // Split-1 plays 60 on the upper side and 48 on the lower: both parts sound in the phrase.
    const double low = FundamentalHz(r.main.left, r.main.heldFrom, r.main.heldTo, r.main.rate, 25.0, 1000.0);
    const int lowest = c.keyMode == kWhole ? 60 : c.keyMode == kSplit1 ? 36 : 48;
    EXPECT_NEAR(CentsBetween(low, NoteHz(lowest)), 0.0, 5.0) << c.mode;
  }

  // A Dual patch whose lower part is silent fails the contribution bound, naming it (its volume
  // low enough that the full chord keeps its headroom).
  Install("Keys/Half Dual.mvp",
          {{"patch.keyMode", "Dual"}, {"toneB.vca.level", 0.0}, {"patch.volume", -12.0}});
  const RenderJob job{"Keys/Half Dual.mvp", "oneNote", Kind::Sustained, false, 60, false, 0.0, ""};
  const std::vector<Failure> failures = CheckBounds(job, Measure(job, RenderJobAll(job)));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].patch, "Keys/Half Dual.mvp");
  EXPECT_EQ(failures[0].bound, "the lower part contributes");
  EXPECT_EQ(failures[0].figure, "0.00 dB over its lowest level");
}

TEST(RenderDriver, APatchLoadedAfterAnotherMeasuresAsFreshAndRefusalsAreNamed) {
  const std::vector<RenderJob> jobs = InstallFixtures();
  RenderJob pluck = jobs[2];
  pluck.previous = jobs[0].path;  // the pad, with its reverb ringing and keys held
  const JobRenders r = RenderJobAll(pluck);
  ASSERT_TRUE(r.fresh && r.afterPrevious);
  ASSERT_TRUE(r.previousError.empty()) << r.previousError;
  const PatchFigures f = Measure(pluck, r);
  ASSERT_TRUE(f.loadDeltaDb);
  EXPECT_LT(std::fabs(*f.loadDeltaDb), 0.5);

  const RenderJob missing{"Bass/Missing.mvp", "bassLine", Kind::Sustained, false, 36, false, 0.0, ""};
  const JobRenders none = RenderJobAll(missing);
  EXPECT_EQ(none.loadError.rfind("Failed to open file: ", 0), 0u) << none.loadError;
  EXPECT_TRUE(none.main.left.empty());
  const std::vector<Failure> failures = CheckBounds(missing, Measure(missing, none));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].Text().rfind("Bass/Missing.mvp: loads (Failed to open file: ", 0), 0u)
      << failures[0].Text();
  EXPECT_THROW(RenderJobAll({"builtin:init", "noSuchPhrase", Kind::Sustained, false, 60, false, 0.0, ""}),
               std::invalid_argument);
}

}  // namespace
}  // namespace mv7::factorycheck::test
