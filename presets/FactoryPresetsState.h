// What the factory installation remembers between runs: "factory-presets.json" in the settings
// folder, one member per factory path, "validated" (installed, or present) or "removed"
// (installed once and gone since, so it is not brought back). Any thread; the caller serialises.
// Tests: tests/presets/FactoryPresets_test.cpp.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace mv7::presets {

inline constexpr const char* kFactoryStateFile = "factory-presets.json";
inline constexpr const char* kFactoryValidated = "validated";
inline constexpr const char* kFactoryRemoved = "removed";

// The settings folder + "factory-presets.json".
std::filesystem::path FactoryPresetsStatePath();

// The state as an object; a missing, unreadable, malformed or non-object file counts as empty.
nlohmann::json LoadFactoryPresetsState(const std::filesystem::path& path);

// Written sorted and indented through the atomic writer; false with `error` on failure.
bool SaveFactoryPresetsState(const std::filesystem::path& path, const nlohmann::json& state,
                             std::string& error);

}  // namespace mv7::presets
