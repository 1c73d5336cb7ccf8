/*
 * Stores and checks whole-set features as one FeatureSet. Its four vectors are parallel, so index
 * i is one patch throughout. WriteFeatureSet and ReadFeatureSet round-trip the set as JSON.
 * Several files can be read into one set before NearTwins and FolderLevels run over it.
 */
#include "tools/factory-check/Twins.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include <nlohmann/json.hpp>

#include "support/FileIo.h"
#include "tools/factory-check/Report.h"

namespace mv7::factorycheck {

bool WriteFeatureSet(const std::filesystem::path& file, const FeatureSet& set, std::string& error) {
  nlohmann::json patches = nlohmann::json::array();
  // There is one object per path; the other three vectors are read at the same index.
  for (std::size_t i = 0; i < set.paths.size(); ++i)
    patches.push_back({{"path", set.paths[i]},
                       {"features", set.features[i]},
                       {"level", set.levels[i]},
                       {"order", set.order[i]}});
  return WriteJsonFile(file, {{"patches", patches}}, error);
}

bool ReadFeatureSet(const std::filesystem::path& file, FeatureSet& set, std::string& error) {
  nlohmann::json doc;
  if (!ReadJsonFile(file, doc, error)) return false;
  const auto bad = [&] {
    error = file.string() + ": not a feature file";
    return false;
  };
  if (!doc.is_object() || !doc.contains("patches") || !doc["patches"].is_array()) return bad();
  // Entries go into a local set and are appended only after every entry passes, so a rejected file
  // adds nothing to `set`.
  FeatureSet read;
  for (const nlohmann::json& p : doc["patches"]) {
    // Each entry needs exactly kFeatureCount features, a finite level and an integer order.
    if (!p.is_object() || !p.contains("path") || !p["path"].is_string() || !p.contains("features") ||
        !p["features"].is_array() || p["features"].size() != kFeatureCount || !p.contains("level") ||
        !p["level"].is_number() || !std::isfinite(p["level"].get<double>()) || !p.contains("order") ||
        !p["order"].is_number_integer())
      return bad();
    FeatureVector v{};
    for (std::size_t k = 0; k < v.size(); ++k) {
      if (!p["features"][k].is_number()) return bad();
      v[k] = p["features"][k].get<double>();
      if (!std::isfinite(v[k])) return bad();
    }
    read.paths.push_back(p["path"].get<std::string>());
    read.features.push_back(v);
    read.levels.push_back(p["level"].get<double>());
    read.order.push_back(p["order"].get<int>());
  }
  set.paths.insert(set.paths.end(), read.paths.begin(), read.paths.end());
  set.features.insert(set.features.end(), read.features.begin(), read.features.end());
  set.levels.insert(set.levels.end(), read.levels.begin(), read.levels.end());
  set.order.insert(set.order.end(), read.order.begin(), read.order.end());
  return true;
}

std::vector<Failure> NearTwins(const FeatureSet& set) {
  std::vector<Failure> out;
  // Scores are standardised over the whole set, so a pair's distance depends on every file read.
  const std::vector<FeatureVector> z = Standardise(set.features);
  for (std::size_t a = 0; a < z.size(); ++a) {
    for (std::size_t b = a + 1; b < z.size(); ++b) {
      // Only pairs from the same folder are compared. Each close pair yields one failure, charged
      // to the earlier-read patch.
      if (FolderOf(set.paths[a]) != FolderOf(set.paths[b])) continue;
      const double d = FeatureDistance(z[a], z[b]);
      // A distance exactly equal to kTwinDistance passes.
      if (d >= kTwinDistance) continue;
      char figure[64];
      std::snprintf(figure, sizeof figure, "distance %.3f, below %.2f", d, kTwinDistance);
      out.push_back({set.paths[a], "no near-twin in its folder: " + set.paths[b], figure});
    }
  }
  return out;
}

std::vector<Failure> FolderLevels(const FeatureSet& set) {
  std::map<std::string, std::vector<std::size_t>> byFolder;
  // The map orders folders by name, so the failures come grouped by folder in that order.
  for (std::size_t i = 0; i < set.paths.size(); ++i) byFolder[FolderOf(set.paths[i])].push_back(i);
  std::vector<Failure> out;
  for (auto& [folder, members] : byFolder) {
    // Stable sort: patches with equal order keep the order they were read in.
    std::stable_sort(members.begin(), members.end(),
                     [&](std::size_t a, std::size_t b) { return set.order[a] < set.order[b]; });
    std::vector<PatchFigures> inOrder;
    for (std::size_t i : members) {
      PatchFigures f;
      f.path = set.paths[i];
      // Each PatchFigures carries only the path and the stored level, which fills both the note
      // and chord levels.
      f.noteLkfs = f.chordLkfs = set.levels[i];
      inOrder.push_back(f);
    }
    for (Failure& f : CheckFolderLevels(folder, inOrder)) out.push_back(std::move(f));
  }
  return out;
}

}  // namespace mv7::factorycheck
