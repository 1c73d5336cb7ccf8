#include "presets/FactoryPresets.h"

#include <cstdint>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "presets/FactoryPresetsState.h"
#include "support/FileIo.h"
#include "support/Logger.h"

namespace mv7::presets {
namespace {

// Anything at the path counts, a folder or a dangling link included; a status error other than
// "not found" counts as absent.
bool Present(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  return !ec && std::filesystem::exists(status);
}

}  // namespace

void SyncFactoryPresets(const std::filesystem::path& root) {
  SyncFactoryPresets(root, FactoryPresetsStatePath(), FactoryPresetTable());
}

FactorySyncCounts SyncFactoryPresets(const std::filesystem::path& root,
                                     const std::filesystem::path& statePath,
                                     std::span<const FactoryPreset> table) {
  const nlohmann::json old = LoadFactoryPresetsState(statePath);
  nlohmann::json state = nlohmann::json::object();
  FactorySyncCounts counts;
  for (const FactoryPreset& preset : table) {
    const std::string path(preset.path);
    const std::filesystem::path dest = root / PathFromUtf8(path);
    const auto prior = old.find(path);
    const bool installedBefore = prior != old.end() && prior->is_string() &&
                                 (*prior == kFactoryValidated || *prior == kFactoryRemoved);
    if (Present(dest)) {
      state[path] = kFactoryValidated;
      ++counts.kept;
    } else if (installedBefore) {
      state[path] = kFactoryRemoved;
      ++counts.removed;
    } else {
      std::string error;
      const auto* bytes = reinterpret_cast<const uint8_t*>(preset.json.data());
      if (WriteFileBytes(dest, bytes, preset.json.size(), error)) {
        state[path] = kFactoryValidated;
        ++counts.copied;
      }
    }
  }
  std::string error;
  if (!SaveFactoryPresetsState(statePath, state, error))
    Logger::Instance().Log("FactoryPresets: state save failed (%s)", error.c_str());
  Logger::Instance().Log("FactoryPresets: synced (copied=%d kept=%d removed=%d) -> %s", counts.copied,
                         counts.kept, counts.removed, PathToUtf8(statePath).c_str());
  return counts;
}

}  // namespace mv7::presets
