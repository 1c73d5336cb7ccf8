// Each bound on figures just inside and just outside it: a failure names the patch, the bound and
// the figure; figures that pass give none.
#include <gtest/gtest.h>

#include <functional>

#include "tools/factory-check/Bounds.h"

namespace mv7::factorycheck {
namespace {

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
  f.pitchErrorCents = 10.0;
  f.stepPeriodicity = 0.8;
  f.velocityGainDb = 6.0;
  f.velocityBrightOctaves = 0.0;
  f.partGainsDb = {{"upper", 20.0}, {"lower", 20.0}};
  f.loadDeltaDb = 0.1;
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
      {[](PatchFigures& f) { f.heldRmsDb = -32.5; }, "held RMS between -32 and -10 dBFS", "RMS -32.50 dBFS"},
      {[](PatchFigures& f) { f.heldRmsDb = -9.9; }, "held RMS between -32 and -10 dBFS", "RMS -9.90 dBFS"},
      {[](PatchFigures& f) { f.endedSilent = false, f.tailSeconds = 12.5; },
       "silent within 12 s of the last note-off", "still sounding 12.50 s after it"},
      {[](PatchFigures& f) { f.partGainsDb[1].second = 5.9; }, "the lower part contributes",
       "5.90 dB over its lowest level"},
      {[](PatchFigures& f) { f.pitchErrorCents = -50.5; }, "fundamental within 50 cents of note 69",
       "-50.5 cents off"},
      {[](PatchFigures& f) { f.pitchHz = 0.0, f.pitchErrorCents = -20000.0; },
       "fundamental within 50 cents of note 69", "no pitch found"},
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

  // A levelled patch: its loudness within 1.5 LU of its kind's target; others are not held to it.
  RenderJob levelled = job;
  levelled.levelled = true;
  for (const auto& [lkfs, fails] :
       {std::pair{-21.5, false}, std::pair{-18.5, false}, std::pair{-21.6, true}, std::pair{-18.4, true}}) {
    PatchFigures f = Passing();
    f.loudness = lkfs;
    const std::vector<Failure> failures = CheckBounds(levelled, f);
    EXPECT_EQ(failures.size(), fails ? 1u : 0u) << lkfs;
    if (fails && !failures.empty())
      EXPECT_EQ(failures[0].bound + " (" + failures[0].figure + ")",
                "loudness within 1.5 LU of the sustained target -20 LKFS (" +
                    std::string(lkfs < -20.0 ? "-21.60" : "-18.40") + " LKFS)");
    EXPECT_TRUE(CheckBounds(job, f).empty()) << "not levelled: " << lkfs;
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

}  // namespace
}  // namespace mv7::factorycheck
