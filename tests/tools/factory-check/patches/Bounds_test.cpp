// Each bound on figures just inside and just outside it: a failure names the patch, the bound and
// the figure; figures that pass give none.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "tools/factory-check/Bounds.h"
#include "tools/factory-check/Calibration.h"
#include "tools/factory-check/FactorySet.h"

namespace mv7::factorycheck {
namespace {

std::string Fmt1(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}
std::string Fmt2(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// Figures that pass every bound of a sustained, pitched, velocity-sensitive arpeggiator job.
PatchFigures Passing() {
  PatchFigures f;
  f.path = "Lead/X.mvp";
  f.peakDb = -6.0;
  f.dc = 1e-5;
  f.heldRmsDb = -20.0;
  f.endedSilent = true;
  f.tailSeconds = 2.0;
  f.monoLossDb = 1.0;
  f.pitchHz = 440.0;
  f.pitchErrorCents = 2.9;
  f.centreCents = -2.9;
  f.heard = {{57, {true, false, 219.4, 2.9}}, {60, {true, true, 263.1, -9.9}}};
  f.stepPeriodicity = 0.8;
  f.velocityGainDb = 6.0;
  f.velocityBrightOctaves = 0.0;
  f.partGainsDb = {{"upper", 20.0}, {"lower", 20.0}};
  f.loadDeltaDb = 0.1;
  f.chordPeakDb = -1.0;
  f.noteLkfs = -22.0;
  f.chordLkfs = -18.0;
  return f;
}

TEST(Bounds, EachBoundNamesThePatchTheBoundAndTheFigure) {
  const RenderJob job{"Lead/X.mvp", "leadLine", Kind::Sustained, true, 69, true, 0.25, "Lead/W.mvp"};
  EXPECT_TRUE(CheckBounds(job, Passing()).empty());
  struct Case {
    std::function<void(PatchFigures&)> edit;
    std::string bound, figure;
  } cases[] = {
      {[](PatchFigures& f) { f.finite = false; }, "every sample finite",
       "a sample is not a number or infinite"},
      {[](PatchFigures& f) { f.peakDb = -0.29; }, "peak at most -0.3 dBFS", "peak -0.29 dBFS"},
      {[](PatchFigures& f) { f.dc = -2e-3; }, "|DC| below 1e-3", "DC -2.00e-03"},
      {[](PatchFigures& f) { f.dc = 1e-3; }, "|DC| below 1e-3", "DC 1.00e-03"},
      {[](PatchFigures& f) { f.heldRmsDb = -40.5; }, "held RMS between -40 and -10 dBFS", "RMS -40.50 dBFS"},
      {[](PatchFigures& f) { f.heldRmsDb = -9.9; }, "held RMS between -40 and -10 dBFS", "RMS -9.90 dBFS"},
      {[](PatchFigures& f) { f.endedSilent = false, f.tailSeconds = 12.5; },
       "silent within 12 s of the last note-off", "still sounding 12.50 s after it"},
      {[](PatchFigures& f) { f.partGainsDb[1].second = 5.9; }, "the lower part contributes",
       "5.90 dB over its lowest level"},
      {[](PatchFigures& f) { f.chordPeakDb = -0.99; }, "the full chord peaks at most -1 dBFS",
       "peak -0.99 dBFS"},
      {[](PatchFigures& f) { f.heard[0].pitch.cents = -3.06; },
       "the pitch heard at note 57 within 3 cents of the grid", "-3.1 cents"},
      {[](PatchFigures& f) { f.heard[0].pitch.cents = 3.2; },
       "the pitch heard at note 57 within 3 cents of the grid", "+3.2 cents"},
      {[](PatchFigures& f) { f.heard[1].pitch.cents = 10.2; },
       "the pitch heard at note 60 within 10 cents of the grid (its strike partial)", "+10.2 cents"},
      {[](PatchFigures& f) { f.heard[1].pitch.strike = false; },
       "the pitch heard at note 60 within 3 cents of the grid", "-9.9 cents"},
      // Excused, the pitch heard is listed, not held.
      {[](PatchFigures& f) { f.heard[0].pitch.cents = 40.0, f.heardExcused = "a split"; }, "", ""},
      // The oscillators' centre and the whole note's centre are listed, not held: a pair of
      // unequal level is heard at its louder oscillator.
      {[](PatchFigures& f) { f.centreCents = 6.0, f.pitchErrorCents = -5.0; }, "", ""},
      {[](PatchFigures& f) { f.pitchSettleSeconds = 0.98, f.pitchBlipCents = 29.1; },
       "a pitch envelope's blip over within 0.5 s",
       "within 3 cents of where it rests after 0.98 s, starting +29 cents off"},
      {[](PatchFigures& f) { f.pitchSettleSeconds = 0.5, f.pitchBlipCents = 26.6; }, "", ""},
      {[](PatchFigures& f) { f.stepPeriodicity = 0.29; }, "level peaks at the arpeggiator's step",
       "periodicity 0.29"},
      {[](PatchFigures& f) { f.velocityGainDb = 2.9, f.velocityBrightOctaves = 0.3; },
       "a hard note 3 dB louder or a third of an octave brighter", "2.90 dB, 0.30 octaves"},
      {[](PatchFigures& f) { f.velocityGainDb = 0.0, f.velocityBrightOctaves = 0.34; }, "",
       ""},  // brighter is enough
      {[](PatchFigures& f) { f.monoLossDb = 6.1; }, "mono sum at most 6 dB down", "6.10 dB down"},
      {[](PatchFigures& f) { f.loadDeltaDb = -0.6; }, "measures as fresh when loaded after Lead/W.mvp",
       "-0.60 dB"},
      {[](PatchFigures& f) { f.loadError = "Not a Morva-7 patch file"; }, "loads",
       "Not a Morva-7 patch file"},
  };
  for (const Case& c : cases) {
    PatchFigures f = Passing();
    c.edit(f);
    const std::vector<Failure> failures = CheckBounds(job, f);
    if (c.bound.empty()) {
      EXPECT_TRUE(failures.empty()) << failures.front().Text();
      continue;
    }
    ASSERT_EQ(failures.size(), 1u) << c.bound;
    EXPECT_EQ(failures[0].Text(), "Lead/X.mvp: " + c.bound + " (" + c.figure + ")");
  }

  // A levelled patch: its level, the mean of the level note's and the full chord's loudness, within
  // 1.5 LU of its kind's target (its own phrase's loudness does not count); others are not held to it.
  RenderJob levelled = job;
  levelled.levelled = true;
  const double target = TargetLkfs(Kind::Sustained);
  for (const auto& [offset, fails] :
       {std::pair{-1.45, false}, std::pair{1.45, false}, std::pair{-1.55, true}, std::pair{1.55, true}}) {
    const double level = target + offset;
    PatchFigures f = Passing();
    f.noteLkfs = level - 3.0;
    f.chordLkfs = level + 3.0;
    f.loudness = -40.0;
    const std::vector<Failure> failures = CheckBounds(levelled, f);
    EXPECT_EQ(failures.size(), fails ? 1u : 0u) << level;
    if (fails && !failures.empty())
      EXPECT_EQ(
          failures[0].bound + " (" + failures[0].figure + ")",
          "level within 1.5 LU of the sustained target " + Fmt1(target) + " LKFS (" + Fmt2(level) + " LKFS)");
    EXPECT_TRUE(CheckBounds(job, f).empty()) << "not levelled: " << level;
  }

  // Percussive kinds: a peak floor in place of the held RMS window.
  RenderJob drum = job;
  drum.kind = Kind::Percussive;
  PatchFigures quiet = Passing();
  quiet.heldRmsDb = -50.0;
  EXPECT_TRUE(CheckBounds(drum, quiet).empty());
  quiet.peakDb = -24.5;
  ASSERT_EQ(CheckBounds(drum, quiet).size(), 1u);
  EXPECT_EQ(CheckBounds(drum, quiet)[0].bound, "percussive peak at least -24 dBFS");
}

// A folder's level steps: a patch whose level (the mean of the level note's and the full chord's
// loudness) is more than 4 LU from the patch before it fails on that patch; a spread over 8 LU
// fails on the folder.
TEST(Bounds, AFoldersNeighboursStayWithinFourLuAndItsSpreadWithinEight) {
  const auto folder = [](std::vector<std::pair<double, double>> levels) {
    std::vector<PatchFigures> out;
    for (const auto& [note, chord] : levels) {
      PatchFigures f;
      f.path = "Pad/" + std::to_string(out.size()) + ".mvp";
      f.noteLkfs = note;
      f.chordLkfs = chord;
      out.push_back(f);
    }
    return out;
  };
  struct Case {
    std::vector<std::pair<double, double>> levels;  // note, chord
    std::vector<std::string> failures;
  } cases[] = {
      // Levels -18, -22, -18, -14: 4 LU steps and an 8 LU spread, at the bounds; a mono patch
      // (note and chord alike) beside a chordal one counts by its level.
      {{{-20, -16}, {-22, -22}, {-20, -16}, {-18, -10}}, {}},
      {{{-20, -16}, {-24.2, -20}}, {"Pad/1.mvp: level within 4 LU of Pad/0.mvp (-4.1 LU)"}},
      {{{-20, -16}, {-20, -7.8}}, {"Pad/1.mvp: level within 4 LU of Pad/0.mvp (+4.1 LU)"}},
      {{{-20, -16}, {-23, -19}, {-26, -22}, {-28.2, -24}},
       {"Pad: level spread at most 8 LU (8.1 LU from Pad/3.mvp to Pad/0.mvp)"}},
      {{{-20, -16}}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> texts;
    for (const Failure& f : CheckFolderLevels("Pad", folder(c.levels))) texts.push_back(f.Text());
    EXPECT_EQ(texts, c.failures);
  }
  // A patch that did not load has no level: its neighbours are compared across it.
  std::vector<PatchFigures> gap = folder({{-20, -16}, {-60, -60}, {-21, -17}});
  gap[1].loadError = "Not a Morva-7 patch file";
  EXPECT_TRUE(CheckFolderLevels("Pad", gap).empty());
}

}  // namespace
}  // namespace mv7::factorycheck

namespace mv7::factorycheck::test {
namespace {

// Each patch whose pitch heard is not held is a pitched factory patch, named with why; no
// other path is excused.
TEST(Bounds, TheExceptionsToThePitchHeardArePitchedFactoryPatches) {
  int named = 0;
  std::string error;
  for (const RenderJob& job : FactoryJobs("", true, error)) {
    const char* why = HeardException(job.path);
    if (!why) continue;
    ++named;
    EXPECT_TRUE(job.pitched) << job.path;
    EXPECT_GT(std::string(why).size(), 20u) << job.path;
  }
  EXPECT_EQ(named, 3) << error;
  EXPECT_EQ(HeardException("Lead/X.mvp"), nullptr);
}

}  // namespace
}  // namespace mv7::factorycheck::test
