// The factory patches: installed into the preset folder the first time a process lists the
// library (SendPresetLibrary runs this once per process). A patch is copied only when it is
// absent and was never installed before, so a deleted one stays deleted and an edited one keeps
// its edits; the state file (FactoryPresetsState.h) remembers what was installed. A file is
// written whole through the atomic writer and recorded only when that succeeded, so a failed
// write leaves neither a broken file nor an entry, and the next run tries again.
//
// A factory patch whose file name changed (kFactoryRenames) follows the library it was installed
// into, so no library ever holds it under both names: an untouched copy under the old name is
// moved to the new one; a copy the musician edited keeps its old name and the new file is not
// installed; one they deleted stays deleted under either name. Only a library that never had the
// old file gets the new one as a first install.
// The documents themselves come from tools/factory-presets (FactoryPresetTable.h).
// Tests: tests/presets/FactoryPresets_test.cpp (lifecycle),
// tests/tools/factory-presets/FactorySet_test.cpp (the documents).
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include "presets/FactoryPresetTable.h"

namespace mv7::presets {

// A factory file's old path and its new one (same document).
struct FactoryRename {
  std::string_view from;
  std::string_view to;
};

inline constexpr FactoryRename kFactoryRenames[] = {
    {"Mallet & Bell/Marimba .mvp", "Mallet & Bell/Marimba.mvp"},  // the name had a space before ".mvp"
};

struct FactorySyncCounts {
  int copied = 0;
  int kept = 0;
  int removed = 0;
};

// User-interface thread, inside the library's one-time initialisation: the embedded table into
// `root`, the state in the settings folder.
void SyncFactoryPresets(const std::filesystem::path& root);

// The same for any table and state file; logs "FactoryPresets: synced (...) -> <state path>".
FactorySyncCounts SyncFactoryPresets(const std::filesystem::path& root,
                                     const std::filesystem::path& statePath,
                                     std::span<const FactoryPreset> table,
                                     std::span<const FactoryRename> renames = kFactoryRenames);

}  // namespace mv7::presets
