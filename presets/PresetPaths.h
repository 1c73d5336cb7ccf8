// Where patches live and how the page's library paths become files and back: the preset folder
// (the documents folder + "Morva-7"), containment, the refusals that keep every page path inside
// that folder, the extension rules, and the cleaning of names that become file names.
// Any thread; nothing here keeps state. Tests: tests/presets/PresetPaths_test.cpp.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mv7::presets {

// The patch extension written, and the older one still listed and loaded.
inline constexpr const char* kPatchExtension = ".mvp";
inline constexpr const char* kOldPatchExtension = ".mv7p";

// The documents folder + "Morva-7". Creates the folder and its parents on every call; a failure
// is ignored (the listing then finds nothing).
std::filesystem::path GetPresetRoot();

// The file's path relative to `folder` when the file lies inside it (the folder and the file's
// own folder made weakly canonical, so folder links are followed; the file's name is kept);
// nothing for a path outside, the folder itself, or any error.
std::optional<std::filesystem::path> IsInsideFolder(const std::filesystem::path& file,
                                                    const std::filesystem::path& folder);

// A library path from the page (UTF-8, relative to the root, "/" as separator; "\" is a plain
// character of a name, as on this system) as a file under `root`. Refused (nothing): empty, a
// leading "/", a NUL, any ".." element. The accepted path is joined natively and normalised
// lexically. Every path the listing gives resolves to its file.
std::optional<std::filesystem::path> ResolvePresetPath(const std::filesystem::path& root,
                                                       const std::string& libraryPath);

// The extension, lower-cased, is ".mvp" or ".mv7p".
bool HasPresetExtension(const std::filesystem::path& path);
// Makes the extension ".mvp" unless it already is in any letter case ("x" -> "x.mvp",
// "x.mv7p" -> "x.mvp", "x.MVP" stays).
void ForcePresetExtension(std::filesystem::path& path);

// The name byte by byte without NUL, '"', '*', '/', ':', '<', '>', '?', '\' and '|'.
std::string SanitizeFileName(const std::string& name);

// The file name without its last extension, as UTF-8; "Init" when that is empty.
std::string PatchNameFromPath(const std::filesystem::path& path);

}  // namespace mv7::presets
