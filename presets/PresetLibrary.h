// The patch library as the page sees it: PresetEntry objects that name library items in
// replies ({"name", "path"} plus at most one of "isBuiltin", "isEmbedded", "isExternal", and
// "isWhole" in listings), the listing of the preset folder, and the writing of imported patches.
// Nothing is cached: every listing walks the folder and reads each patch file for "isWhole".
// Any thread: nothing here is shared. Tests: tests/presets/PresetLibrary_test.cpp.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace mv7::presets {

inline constexpr const char* kBuiltinInitPath = "builtin:init";

// {"name": stem, "path": relative path with "/"} for a file inside `root`; otherwise the full
// native path and "isExternal": true.
nlohmann::json MakeFileEntry(const std::filesystem::path& file, const std::filesystem::path& root);
// {"name": "Init", "path": "builtin:init", "isBuiltin": true}.
nlohmann::json MakeBuiltinInitEntry();
// {"name", "path": "embedded:" + the patch entry's path ("scratch" without one) + "#" + part,
// "isEmbedded": true}; the name falls back to the part word.
nlohmann::json MakeEmbeddedToneEntry(const std::string& patchName, const nlohmann::json& patchEntry,
                                     const std::string& part);
// Ascending bytewise order of the "path" strings.
bool ComparePresetEntriesByPath(const nlohmann::json& a, const nlohmann::json& b);

// The patch's "patch.keyMode" is a number whose value x 3, rounded half away from zero, is 0.
// False for anything else (unreadable file, no key, not a number); "format" is not examined.
bool IsWholeKeyModePatch(const std::filesystem::path& file);

// Every regular file (or link to one) under `root` with a patch extension, as MakeFileEntry
// plus "isWhole", sorted by path. Unreadable folders are skipped, directory links are not
// followed, and an error that ends the walk keeps what was found; no root lists nothing.
// `stopped`, when given, is asked before each file: true ends the walk (its owner is going).
nlohmann::json ListPresetFolder(const std::filesystem::path& root, const std::function<bool()>& stopped = {});

// The PresetLibrary message: {"presetRoot", "patches": the listing, then the built-in Init}.
nlohmann::json BuildPresetLibrary(const std::filesystem::path& root,
                                  const std::function<bool()>& stopped = {});

// Writes `document` as folder/SanitizeFileName(name).mvp (replacing a file of that name).
// False, with nothing written, when the clean name is empty or the write fails.
bool WritePatchFile(const std::filesystem::path& folder, const std::string& name,
                    const nlohmann::json& document);

}  // namespace mv7::presets
