/*
 * Installs the embedded factory patches into a preset folder and records which of them were
 * installed, so later runs keep the musician's deletions and edits. Each run loads the old state
 * and lets FollowRenames move or retire files whose factory path changed. It then walks the table
 * once and builds a fresh state object: a present file is kept, an absent one installed before is
 * marked removed, and any other is written. Only table paths enter the new state. The state is
 * saved after the walk even when some writes failed.
 */
#include "presets/FactoryPresets.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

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

bool InstalledIn(const nlohmann::json& state, std::string_view path) {
  const auto it = state.find(std::string(path));
  // Both "validated" and "removed" mean the path was installed once; any other value, a non-string
  // or no member at all means never installed.
  return it != state.end() && it->is_string() && (*it == kFactoryValidated || *it == kFactoryRemoved);
}

// The old file of each rename in a library that had it: moved to the new name when it is the
// factory document untouched, else (edited, deleted or not movable) the new name is recorded as
// removed so the factory copy is not installed beside it. Writes into `state` as it was read.
void FollowRenames(const std::filesystem::path& root, nlohmann::json& state,
                   std::span<const FactoryPreset> table, std::span<const FactoryRename> renames) {
  for (const FactoryRename& rename : renames) {
    // Only a rename whose old path was installed and whose new path has no record yet is followed;
    // once the new path is recorded, the rename is skipped on every later run.
    if (!InstalledIn(state, rename.from) || InstalledIn(state, rename.to)) continue;
    const auto preset =
        std::find_if(table.begin(), table.end(), [&](const FactoryPreset& p) { return p.path == rename.to; });
    // The new path must be in the table, because its document is what the old file is compared
    // with; a rename to a path not shipped is skipped.
    if (preset == table.end()) continue;
    const std::filesystem::path from = root / PathFromUtf8(std::string(rename.from));
    const std::filesystem::path to = root / PathFromUtf8(std::string(rename.to));
    std::vector<std::uint8_t> bytes;
    std::string error;
    std::error_code ec;
    // Untouched means the old file exists, nothing holds the new name, and the file's bytes equal
    // the shipped document exactly; a read failure counts as touched.
    const bool untouched =
        Present(from) && !Present(to) && ReadFileBytes(from, bytes, error) &&
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()) == preset->json;
    // With an error_code, rename reports failure in ec instead of throwing, and the old file stays
    // where it was.
    if (untouched) std::filesystem::rename(from, to, ec);
    const bool moved = untouched && !ec;
    // Removed makes installedBefore true in the loop below, so the factory copy is not written
    // under the new name; validated keeps whatever file is there.
    state[std::string(rename.to)] = moved || Present(to) ? kFactoryValidated : kFactoryRemoved;
    Logger::Instance().Log("FactoryPresets: \"%s\" is now \"%s\" (%s)", std::string(rename.from).c_str(),
                           std::string(rename.to).c_str(),
                           moved           ? "moved"
                           : Present(from) ? "the edited copy keeps its name"
                                           : "deleted before, not installed");
  }
}

}  // namespace

void SyncFactoryPresets(const std::filesystem::path& root) {
  SyncFactoryPresets(root, FactoryPresetsStatePath(), FactoryPresetTable());
}

FactorySyncCounts SyncFactoryPresets(const std::filesystem::path& root,
                                     const std::filesystem::path& statePath,
                                     std::span<const FactoryPreset> table,
                                     std::span<const FactoryRename> renames) {
  // A missing or malformed state file reads as empty, so every absent patch is then written as a
  // first install.
  nlohmann::json old = LoadFactoryPresetsState(statePath);
  FollowRenames(root, old, table, renames);
  nlohmann::json state = nlohmann::json::object();
  FactorySyncCounts counts;
  for (const FactoryPreset& preset : table) {
    const std::string path(preset.path);
    const std::filesystem::path dest = root / PathFromUtf8(path);
    const auto prior = old.find(path);
    const bool installedBefore = prior != old.end() && prior->is_string() &&
                                 (*prior == kFactoryValidated || *prior == kFactoryRemoved);
    // A present file wins over any record: it is kept as validated even where the state said
    // removed, for a file put back by hand.
    if (Present(dest)) {
      state[path] = kFactoryValidated;
      ++counts.kept;
    } else if (installedBefore) {
      state[path] = kFactoryRemoved;
      ++counts.removed;
    } else {
      std::string error;
      const auto* bytes = reinterpret_cast<const uint8_t*>(preset.json.data());
      // The write's error text is neither logged nor returned; copied counts only the writes that
      // succeeded.
      if (WriteFileBytes(dest, bytes, preset.json.size(), error)) {
        state[path] = kFactoryValidated;
        ++counts.copied;
      }
    }
  }
  std::string error;
  // A failed save is only logged, and the counts are returned all the same.
  if (!SaveFactoryPresetsState(statePath, state, error))
    Logger::Instance().Log("FactoryPresets: state save failed (%s)", error.c_str());
  Logger::Instance().Log("FactoryPresets: synced (copied=%d kept=%d removed=%d) -> %s", counts.copied,
                         counts.kept, counts.removed, PathToUtf8(statePath).c_str());
  return counts;
}

}  // namespace mv7::presets
