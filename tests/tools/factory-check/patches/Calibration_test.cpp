// Levelling: the volume found brings a patch's level (the level note and the full chord) within
// the render check's 1.5 LU of its kind's target, or lower where the chord's headroom holds it, and
// the chord under -1 dBFS (checked by rendering the patch again at that volume); a detuned patch
// gets the tune that centres its pitch as heard at A3 and C4 (a pair of unequal level at its
// louder oscillator, where the check's bound holds it); a patch that would need more than the
// volume's range is reported, and the table file the generator reads (a tune wherever it was read
// by ear).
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
#include "tools/factory-check/PhaseCount.h"
#include "tools/factory-presets/PitchCentre.h"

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

// The pitch heard at A3 and C4 at the tune, by the check's reader and by the tests' own phase
// count (PhaseCount.h), each the worse of the two keys.
struct Heard {
  double check = 0.0, own = 0.0;
};
Heard HeardAt(const RenderJob& job, const std::string& text, double tune) {
  EXPECT_TRUE(InstallDocument(job.path, WithTune(text, tune)));
  Heard worst;
  for (int key : kHeardKeys) {
    std::string error;
    const Render r = RenderPitchAt(job, key, kHeardProbeSeconds, error);
    EXPECT_TRUE(error.empty()) << error;
    std::vector<double> mono(r.Frames());
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5 * (r.left[i] + r.right[i]);
    const HeardPitch h = ReadHeard(job, key, r);
    EXPECT_TRUE(h.read) << job.path << " at " << key;
    const double own =
        PhaseCountCents(mono, r.Seconds(kPitchReadFrom), mono.size(), r.rate, SoundingHz(job, key));
    if (std::fabs(h.cents) >= std::fabs(worst.check)) worst.check = h.cents;
    if (std::fabs(own) >= std::fabs(worst.own)) worst.own = own;
  }
  return worst;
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
      EXPECT_LE(std::fabs(HeardAt(f.job, text, e.tuneCents.value_or(0.0)).check), kInTuneCents) << f.job.path;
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

// A dry pad, VCO-2 30 cents up and the louder through the mixer: its oscillators' midpoint is
// 15 cents up, but it is heard nearer VCO-2. Tuned by the midpoint (as the
// generator works it out from the values) it is still heard sharp, by the check's reader and the
// tests' own, and the check's bound names it; tuned by what is heard, it is in tune at A3 and C4
// and the table keeps that tune over the midpoint's.
TEST(Calibration, AnUnevenPairIsTunedByWhatIsHeardNotByItsMidpoint) {
  const RenderJob pad = Fixtures().at(0).job;
  nlohmann::json sketch = PadSketch();
  // Dry: a reverb's own shimmer stands beside the copies of each harmonic.
  for (const char* key : {"patch.fx1.type", "patch.fx1.p1", "patch.fx1.p7"}) sketch.erase(key);
  sketch["patch.keyMode"] = "Whole";
  sketch["vco.mix"] = 0.65;
  sketch["vco2.fineTune"] = 30.0;
  sketch["patch.tune"] = 0.0;
  std::string error;
  const std::string text = SketchDocument(sketch, error);
  ASSERT_TRUE(error.empty()) << error;
  const std::optional<double> midpoint = factory::CentringTune(nlohmann::json::parse(text), 60);
  ASSERT_TRUE(midpoint.has_value());
  EXPECT_NEAR(*midpoint, -15.0, 0.5);
  const Heard atMidpoint = HeardAt(pad, text, *midpoint);
  EXPECT_GT(atMidpoint.check, kInTuneCents) << "the midpoint's tune leaves it sharp";
  EXPECT_GT(atMidpoint.own, kInTuneCents);
  std::vector<std::string> bounds;
  for (const Failure& f : CheckBounds(pad, Measure(pad, RenderJobAll(pad)))) bounds.push_back(f.bound);
  EXPECT_NE(std::find(bounds.begin(), bounds.end(), "the pitch heard at note 57 within 3 cents of the grid"),
            bounds.end());
  EXPECT_NE(std::find(bounds.begin(), bounds.end(), "the pitch heard at note 60 within 3 cents of the grid"),
            bounds.end());

  const CalibrationEntry e = Calibrate(pad, text, true);
  ASSERT_TRUE(e.error.empty()) << e.error;
  ASSERT_TRUE(e.tuneCents.has_value());
  EXPECT_TRUE(e.tuneMeasured);
  EXPECT_LT(*e.tuneCents, *midpoint - kInTuneCents);
  const Heard after = HeardAt(pad, text, *e.tuneCents);
  EXPECT_LE(std::fabs(after.check), 1.0);
  EXPECT_LE(std::fabs(after.own), kInTuneCents);
  EXPECT_EQ(CalibrationTable({e})["tunes"][pad.path], *e.tuneCents);
}

// With vibrato on both oscillators (VCO-2 30 cents down and the louder) the tune heard brings
// the vibrato's centre to the note, by the check's reader and the tests' own phase count.
TEST(Calibration, AModulatedPairIsTunedAtTheCentreOfItsVibrato) {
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
  const CalibrationEntry e = Calibrate(pad, text, true);
  ASSERT_TRUE(e.error.empty()) << e.error;
  ASSERT_TRUE(e.tuneCents.has_value());
  EXPECT_TRUE(e.tuneMeasured);
  EXPECT_GT(*e.tuneCents, 15.0) << "nearer the louder, lower oscillator than the midpoint";
  const Heard after = HeardAt(pad, text, *e.tuneCents);
  EXPECT_LE(std::fabs(after.check), kInTuneCents);
  EXPECT_LE(std::fabs(after.own), kInTuneCents);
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
