// The factory set as the check's jobs: installed by the user's own install path, one job per
// generated patch of the folder asked for, each loaded after the one before it in its folder, Init
// only with the whole set; and the near-twin check over the folders' feature files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/TestEnv.h"
#include "presets/PresetPaths.h"
#include "support/FileIo.h"
#include "tools/factory-check/FactorySet.h"
#include "tools/factory-check/Twins.h"

namespace mv7::factorycheck::test {
namespace {

namespace fs = std::filesystem;

TEST(FactorySet, JobsComeFromTheInstalledSetFolderByFolder) {
  InstallFactorySet();
  std::string error;
  const std::vector<RenderJob> winds = FactoryJobs("Woodwinds", false, error);
  ASSERT_EQ(winds.size(), 6u) << error;
  for (std::size_t i = 0; i < winds.size(); ++i) {
    EXPECT_EQ(winds[i].path.rfind("Woodwinds/", 0), 0u) << winds[i].path;
    EXPECT_TRUE(fs::is_regular_file(presets::GetPresetRoot() / winds[i].path)) << winds[i].path;
    EXPECT_EQ(winds[i].previous, winds[(i + winds.size() - 1) % winds.size()].path) << "the load chain wraps";
    EXPECT_FALSE(MeasuredOnly(winds[i]));
  }
  // The first patch loads through the page's request and sounds.
  const JobRenders r = RenderJobAll(winds[0]);
  EXPECT_TRUE(r.loadError.empty()) << r.loadError;
  EXPECT_TRUE(r.previousError.empty()) << r.previousError;
  EXPECT_GT(Peak(r.main.left), 1e-3);

  const std::vector<RenderJob> all = FactoryJobs("", true, error);
  ASSERT_EQ(all.size(), 299u);
  EXPECT_TRUE(MeasuredOnly(all[0]));
  EXPECT_EQ(FactoryFolders().size(), 10u);

  EXPECT_TRUE(FactoryJobs("Woodwind", false, error).empty());
  EXPECT_EQ(error, "no factory folder \"Woodwind\"");
}

FeatureVector Vector(double base) {
  FeatureVector v{};
  for (std::size_t k = 0; k < v.size(); ++k)
    v[k] = base * static_cast<double>(k % 3 + 1) + (k % 2 ? base : -base);
  return v;
}

TEST(FactorySet, NearTwinsAreFoundWithinAFolderOverTheWholeSet) {
  const fs::path dir = mv7::test::MakeTempDir("twins");
  // Standardised over all five, "Keys/B" lies right beside "Keys/A"; "Pads/A2" too, but in
  // another folder, which is no fault.
  FeatureSet keys{{"Keys/A.mvp", "Keys/B.mvp", "Keys/C.mvp"},
                  {Vector(1.0), Vector(1.001), Vector(3.0)},
                  {-20.5, -20.5, -20.5},
                  {0, 1, 2}};
  FeatureSet pads{{"Pads/A2.mvp", "Pads/D.mvp"}, {Vector(1.0), Vector(-2.0)}, {-20.5, -20.5}, {0, 1}};
  std::string error;
  ASSERT_TRUE(WriteFeatureSet(dir / "keys.json", keys, error)) << error;
  ASSERT_TRUE(WriteFeatureSet(dir / "pads.json", pads, error)) << error;
  FeatureSet set;
  ASSERT_TRUE(ReadFeatureSet(dir / "keys.json", set, error)) << error;
  ASSERT_TRUE(ReadFeatureSet(dir / "pads.json", set, error)) << error;
  ASSERT_EQ(set.paths.size(), 5u);
  EXPECT_EQ(set.features[1], keys.features[1]);
  EXPECT_TRUE(FolderLevels(set).empty());
  const std::vector<Failure> twins = NearTwins(set);
  ASSERT_EQ(twins.size(), 1u);
  EXPECT_EQ(twins[0].patch, "Keys/A.mvp");
  EXPECT_EQ(twins[0].bound, "no near-twin in its folder: Keys/B.mvp");

  // A missing or malformed file is refused and adds nothing: too few features, or a patch
  // without its level.
  std::ofstream(dir / "bad.json") << R"({"patches": [{"path": "Keys/X.mvp", "features": [1, 2]}]})";
  EXPECT_FALSE(ReadFeatureSet(dir / "bad.json", set, error));
  EXPECT_NE(error.find("not a feature file"), std::string::npos);
  nlohmann::json unlevelled;
  ASSERT_TRUE(ReadJsonFile(dir / "keys.json", unlevelled, error)) << error;
  unlevelled["patches"][0].erase("level");
  std::ofstream(dir / "unlevelled.json") << unlevelled.dump();
  EXPECT_FALSE(ReadFeatureSet(dir / "unlevelled.json", set, error));
  EXPECT_FALSE(ReadFeatureSet(dir / "missing.json", set, error));
  EXPECT_EQ(set.paths.size(), 5u);
}

// A folder checked in shards: the files come in any order, and the level steps are taken between
// neighbours in the library's order, across the shards' seams.
TEST(FactorySet, AFolderSplitBetweenRunsHasItsLevelStepsCheckedWhole) {
  const fs::path dir = mv7::test::MakeTempDir("shards");
  const FeatureVector v = Vector(1.0);
  FeatureSet second{{"Pads/C.mvp", "Pads/D.mvp"}, {v, v}, {-25.0, -20.5}, {2, 3}};
  FeatureSet first{{"Pads/A.mvp", "Pads/B.mvp"}, {v, v}, {-20.5, -20.6}, {0, 1}};
  std::string error;
  ASSERT_TRUE(WriteFeatureSet(dir / "2.json", second, error)) << error;
  ASSERT_TRUE(WriteFeatureSet(dir / "1.json", first, error)) << error;
  FeatureSet set;
  ASSERT_TRUE(ReadFeatureSet(dir / "2.json", set, error)) << error;
  ASSERT_TRUE(ReadFeatureSet(dir / "1.json", set, error)) << error;
  const std::vector<Failure> steps = FolderLevels(set);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].Text(), "Pads/C.mvp: level within 4 LU of Pads/B.mvp (-4.4 LU)");
  EXPECT_EQ(steps[1].Text(), "Pads/D.mvp: level within 4 LU of Pads/C.mvp (+4.5 LU)");
}

}  // namespace
}  // namespace mv7::factorycheck::test
