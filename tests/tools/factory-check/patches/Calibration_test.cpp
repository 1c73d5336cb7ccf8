// Levelling: the volume found brings a patch's level (the level note and the full chord) within
// the render check's 1.5 LU of its kind's target, or lower where the chord's headroom holds it, and
// the chord under -1 dBFS (checked by rendering the patch again at that volume); a detuned patch
// gets the tune that centres its pitch; a patch that would need more than the volume's range is
// reported, and the table file the generator reads (a tune only where it was read by ear).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Fixtures.h"
#include "presets/PresetPaths.h"
#include "support/FileIo.h"
#include "tools/factory-check/Bounds.h"
#include "tools/factory-check/Calibration.h"
#include "tools/factory-check/Loudness.h"
#include "tools/factory-check/YinMedian.h"

namespace mv7::factorycheck::test {
namespace {

constexpr double kInTuneCents = 3.0;  // the check's pitch bound

struct Level {
  double lkfs = 0.0, chordPeakDb = 0.0;
};

// The loudness of a 10 s hold as the set is levelled: a sustained kind's over all of it, a
// percussive kind's over its first 3 s.
double HoldLkfs(const RenderJob& job, const Render& r) {
  EXPECT_GE(r.Frames(), r.Seconds(10.0));
  const std::size_t end = job.kind == Kind::Percussive ? r.Seconds(3.0) : r.Frames();
  const auto cut = [&](const std::vector<double>& x) {
    return std::vector<double>(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(end));
  };
  return IntegratedLoudness(cut(r.left), cut(r.right), r.rate);
}

// The patch as calibrated: its level and the chord's peak over its whole hold.
Level LevelAt(const RenderJob& job, const std::string& text, const CalibrationEntry& e) {
  EXPECT_TRUE(InstallDocument(job.path, WithVolume(WithTune(text, e.tuneCents.value_or(0.0)), e.volumeDb)));
  std::string error;
  const Render note = RenderPatch(job.path, LevelNote(), error, 0, false, false);
  const Render chord = RenderPatch(job.path, FullChord(), error, 0, false, false);
  EXPECT_TRUE(error.empty()) << error;
  return {0.5 * (HoldLkfs(job, note) + HoldLkfs(job, chord)),
          Db(std::max(Peak(chord.left), Peak(chord.right)))};
}

// The whole patch's key note at the tune, by the check's reader and by the tests' own.
struct Heard {
  double check = 0.0, own = 0.0;
};
Heard PitchAt(const RenderJob& job, const std::string& text, double tune) {
  EXPECT_TRUE(InstallDocument(job.path, WithTune(text, tune)));
  std::string error;
  const Render r = RenderPitch(job, error);
  EXPECT_TRUE(error.empty()) << error;
  std::vector<double> mono(r.Frames());
  for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5 * (r.left[i] + r.right[i]);
  const double note = NoteHz(job.expectedNote);
  return {CentsBetween(ReadPitchHz(job, r), note),
          CentsBetween(YinMedianHz(mono, r.Seconds(kPitchReadFrom), mono.size(), r.rate, note), note)};
}
double PitchErrorAt(const RenderJob& job, const std::string& text, double tune) {
  return PitchAt(job, text, tune).check;
}

TEST(Calibration, TheVolumeFoundMeetsTheKindsTargetUnderTheChordsHeadroomAndTheTableRecordsIt) {
  std::vector<CalibrationEntry> entries;
  for (const Fixture& f : Fixtures()) {
    if (f.job.phrase == "arpChord") continue;  // one of each kind is enough; keeps the test short
    std::string error;
    const std::string text = SketchDocument(f.sketch, error);
    const CalibrationEntry e = Calibrate(f.job, text);
    ASSERT_TRUE(e.error.empty()) << e.error;
    EXPECT_FALSE(e.outOfRange) << f.job.path;
    EXPECT_EQ(std::fmod(e.volumeDb, kVolumeStepDb), 0.0) << "on the parameter's steps";
    const Level level = LevelAt(f.job, text, e);
    EXPECT_LE(level.chordPeakDb, -1.0) << f.job.path;
    if (e.headroomBound)
      EXPECT_LT(level.lkfs, TargetLkfs(f.job.kind) + kCalibrationToleranceLu) << f.job.path;
    else
      EXPECT_NEAR(level.lkfs, TargetLkfs(f.job.kind), kCalibrationToleranceLu) << f.job.path;
    if (f.job.pitched)
      EXPECT_LE(std::fabs(PitchErrorAt(f.job, text, e.tuneCents.value_or(0.0))), kInTuneCents) << f.job.path;
    entries.push_back(e);
  }
  // A patch whose level is at the bottom of its range cannot be brought up 12 dB enough.
  const RenderJob quiet{"Pad & Strings/Whisper.mvp", "oneNote", Kind::Sustained, false, 60, false, 0.0, ""};
  std::string error;
  const std::string text = SketchDocument({{"vca.level", 0.0}, {"patch.volume", -12.0}}, error);
  const CalibrationEntry low = Calibrate(quiet, text);
  EXPECT_TRUE(low.outOfRange);
  EXPECT_EQ(low.volumeDb, kVolumeLimitDb);
  entries.push_back(low);
  entries.push_back({"Bass/Broken.mvp", Kind::Sustained, 0.0, 0.0, false, "Failed to open file"});
  CalibrationEntry tuned = entries[0];
  tuned.path = "Lead/Tuned.mvp";
  tuned.tuneCents = -4.2;
  tuned.tuneMeasured = true;
  entries.push_back(tuned);

  const std::filesystem::path file = presets::GetPresetRoot().parent_path() / "calibration.json";
  ASSERT_TRUE(WriteCalibrationTable(file, entries, error)) << error;
  nlohmann::json table;
  ASSERT_TRUE(ReadJsonFile(file, table, error)) << error;
  EXPECT_EQ(table["format"], kCalibrationFormat);
  EXPECT_EQ(table["targets"],
            (nlohmann::json{{"percussive", kPercussiveTargetLkfs}, {"sustained", kSustainedTargetLkfs}}));
  EXPECT_EQ(table["volumes"].size(), entries.size() - 1) << "a failed patch has no volume";
  EXPECT_EQ(table["volumes"]["Pad & Strings/Whisper.mvp"], 12.0);
  EXPECT_EQ(table["volumes"]["Bass/Test Bass.mvp"], entries[1].volumeDb);
  EXPECT_EQ(table["tunes"]["Lead/Tuned.mvp"], -4.2);
  EXPECT_FALSE(table["tunes"].contains("Bass/Broken.mvp"));
}

// Both oscillators of a dry pad at one level, the second 20 cents up: it sounds 10 cents sharp, by
// the check's reader and by the tests' own, until its tune, worked out from its values, moves
// it back; the table leaves that tune to the generator.
TEST(Calibration, AStaticDetunedPairIsCentredByTheTuneWorkedOutFromItsValues) {
  const RenderJob pad = Fixtures().at(0).job;
  nlohmann::json sketch = PadSketch();
  // Dry: a reverb's own shimmer stands beside the copies of each harmonic.
  for (const char* key : {"patch.fx1.type", "patch.fx1.p1", "patch.fx1.p7"}) sketch.erase(key);
  sketch["patch.keyMode"] = "Whole";
  sketch["vco.mix"] = 0.5;
  sketch["vco2.fineTune"] = 20.0;
  sketch["patch.tune"] = 0.0;
  std::string error;
  const std::string text = SketchDocument(sketch, error);
  ASSERT_TRUE(error.empty()) << error;
  const Heard before = PitchAt(pad, text, 0.0);
  EXPECT_NEAR(before.check, 10.0, 1.0);
  // The tests' reader leans a little to the louder oscillator (the mixer's middle is not quite
  // even): it must hear the fault and its mending within the check's bound.
  EXPECT_NEAR(before.own, 10.0, kInTuneCents);
  const CalibrationEntry e = Calibrate(pad, text);
  ASSERT_TRUE(e.error.empty()) << e.error;
  ASSERT_TRUE(e.tuneCents.has_value());
  EXPECT_EQ(*e.tuneCents, -10.0);
  EXPECT_FALSE(e.tuneMeasured);
  const Heard after = PitchAt(pad, text, *e.tuneCents);
  EXPECT_LE(std::fabs(after.check), 1.0);
  EXPECT_LE(std::fabs(after.own), kInTuneCents);
  EXPECT_NEAR(e.pitchErrorCents, after.check, 0.01) << "what the entry reports";
  EXPECT_FALSE(CalibrationTable({e})["tunes"].contains(pad.path));
}

// With vibrato on both oscillators the centre is no figure of the patch's values: each
// oscillator is read alone (VCO-2 30 cents down, louder), the tune is the opposite of their mean,
// and the table keeps it.
TEST(Calibration, AModulatedPairIsCentredByEachOscillatorReadAlone) {
  const RenderJob pad = Fixtures().at(0).job;
  nlohmann::json sketch = PadSketch();
  sketch["patch.keyMode"] = "Whole";
  sketch["vco.mix"] = 0.65;
  sketch["vco2.fineTune"] = -30.0;
  sketch["patch.tune"] = 0.0;
  sketch["lfo1.rate"] = 5.5;
  sketch["vcoMod.lfoAmount"] = 0.15;
  std::string error;
  const std::string text = SketchDocument(sketch, error);
  ASSERT_TRUE(error.empty()) << error;
  const CalibrationEntry e = Calibrate(pad, text);
  ASSERT_TRUE(e.error.empty()) << e.error;
  ASSERT_TRUE(e.tuneCents.has_value());
  EXPECT_TRUE(e.tuneMeasured);
  EXPECT_NEAR(*e.tuneCents, 15.0, 1.0);
  EXPECT_LE(std::fabs(PitchErrorAt(pad, text, *e.tuneCents)), kInTuneCents);
  EXPECT_EQ(CalibrationTable({e})["tunes"][pad.path], *e.tuneCents);
}

TEST(Calibration, TheVolumeGoesIntoTheDocumentAsTheParameterHoldsIt) {
  std::string error;
  const std::string text = SketchDocument(nlohmann::json::object(), error);
  const auto volume = [](const std::string& t) {
    return nlohmann::json::parse(t)["patch"]["params"]["patch.volume"].get<double>();
  };
  EXPECT_EQ(volume(WithVolume(text, 0.0)), 0.5);
  EXPECT_EQ(volume(WithVolume(text, -12.0)), 0.0);
  EXPECT_EQ(volume(WithVolume(text, 6.0)), 0.75);
  EXPECT_EQ(volume(WithVolume(text, 40.0)), 1.0) << "held to the range";
  EXPECT_EQ(volume(SketchDocument({{"patch.volume", 6.0}}, error)), 0.75)
      << "the parameter's own mapping agrees";
  EXPECT_EQ(WithVolume("[1]", 0.0), "");
  EXPECT_EQ(WithVolume("{\"patch\": 3}", 0.0), "");
}

}  // namespace
}  // namespace mv7::factorycheck::test
