// The near-twin check over a whole set: the features of every patch, written per folder by the
// check's runs (one JSON file each: {"patches": [{"path": .., "features": [..]}, ..]}), read back
// together, standardised over the whole set, and no two patches of a folder closer than
// kTwinDistance (Features.h). One check over all pairs, not one per patch. Any thread.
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
};

bool WriteFeatureSet(const std::filesystem::path& file, const FeatureSet& set, std::string& error);
// Appends the file's patches to `set`; false with `error` for a missing or malformed file.
bool ReadFeatureSet(const std::filesystem::path& file, FeatureSet& set, std::string& error);

// Each pair of one folder closer than kTwinDistance, standardised over the whole set: a failure
// naming both patches and their distance.
std::vector<Failure> NearTwins(const FeatureSet& set);

}  // namespace mv7::factorycheck
