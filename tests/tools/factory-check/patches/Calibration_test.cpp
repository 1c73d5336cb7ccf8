// Levelling: the volume found brings a patch within the render check's 1.5 LU of its kind's
// target (checked by rendering the patch again at that volume), a patch that would need more
// than the volume's range is reported, and the table file the generator reads.
#include <gtest/gtest.h>

#include <cmath>

#include "Fixtures.h"
#include "presets/PresetPaths.h"
#include "support/FileIo.h"
#include "tools/factory-check/Calibration.h"
#include "tools/factory-check/Loudness.h"

namespace mv7::factorycheck::test {
namespace {

double LoudnessAt(const RenderJob& job, const std::string& text, double volumeDb) {
  EXPECT_TRUE(InstallDocument(job.path, WithVolume(text, volumeDb)));
  std::string error;
  const Render r = RenderPatch(job.path, *FindPhrase(job.phrase), error);
  EXPECT_TRUE(error.empty()) << error;
  return IntegratedLoudness(r.left, r.right, r.rate);
}

TEST(Calibration, TheVolumeFoundMeetsTheKindsTargetAndTheTableRecordsIt) {
  std::vector<CalibrationEntry> entries;
  for (const Fixture& f : Fixtures()) {
    if (f.job.phrase == "arpChord") continue;  // one of each kind is enough; keeps the test short
    std::string error;
    const std::string text = SketchDocument(f.sketch, error);
    const CalibrationEntry e = Calibrate(f.job, text);
    ASSERT_TRUE(e.error.empty()) << e.error;
    EXPECT_FALSE(e.outOfRange) << f.job.path;
    EXPECT_EQ(std::fmod(e.volumeDb, kVolumeStepDb), 0.0) << "on the parameter's steps";
    EXPECT_NEAR(LoudnessAt(f.job, text, e.volumeDb), TargetLkfs(f.job.kind), kCalibrationToleranceLu)
        << f.job.path;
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

  const std::filesystem::path file = presets::GetPresetRoot().parent_path() / "calibration.json";
  ASSERT_TRUE(WriteCalibrationTable(file, entries, error)) << error;
  nlohmann::json table;
  ASSERT_TRUE(ReadJsonFile(file, table, error)) << error;
  EXPECT_EQ(table["format"], kCalibrationFormat);
  EXPECT_EQ(table["targets"], (nlohmann::json{{"percussive", -18.0}, {"sustained", -20.0}}));
  EXPECT_EQ(table["volumes"].size(), entries.size() - 1) << "a failed patch has no volume";
  EXPECT_EQ(table["volumes"]["Pad & Strings/Whisper.mvp"], 12.0);
  EXPECT_EQ(table["volumes"]["Bass/Test Bass.mvp"], entries[1].volumeDb);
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
