// The factory patches: installed into the preset folder the first time a process lists the
// library (SendPresetLibrary runs this once per process). Tests: tests/presets.
#pragma once

#include <filesystem>

namespace mv7::presets {

// User-interface thread, inside the library's one-time initialisation.
void SyncFactoryPresets(const std::filesystem::path& root);

}  // namespace mv7::presets
