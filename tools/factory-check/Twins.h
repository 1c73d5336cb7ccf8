// The checks over a whole set: the features and level of every patch, written per folder (or per
// shard of a folder) by the check's runs (one JSON file each: {"patches": [{"path": .., "features":
// [..], "level": LKFS, "order": its place in its folder}, ..]}), read back together; features
// standardised over the whole set, and no two patches of a folder closer than kTwinDistance
// (Features.h), one check over all pairs; and each folder's levels in the library's order held to
// the steps between neighbours (Bounds.h), however its patches were split between runs. Any thread.
// Tests: tests/tools/factory-check/patches/FactorySet_test.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/factory-check/Bounds.h"
#include "tools/factory-check/Features.h"

namespace mv7::factorycheck {

struct FeatureSet {
  std::vector<std::string> paths;
  std::vector<FeatureVector> features;
  std::vector<double> levels;  // LKFS, PatchFigures::Level()
  std::vector<int> order;      // the patch's place in its folder's list
};

bool WriteFeatureSet(const std::filesystem::path& file, const FeatureSet& set, std::string& error);
// Appends the file's patches to `set`; false with `error` for a missing or malformed file.
bool ReadFeatureSet(const std::filesystem::path& file, FeatureSet& set, std::string& error);

// Each pair of one folder closer than kTwinDistance, standardised over the whole set: a failure
// naming both patches and their distance.
std::vector<Failure> NearTwins(const FeatureSet& set);

// CheckFolderLevels over each folder of the set, its patches in their order.
std::vector<Failure> FolderLevels(const FeatureSet& set);

}  // namespace mv7::factorycheck
