/*
 * Builds the entries that name library items for the page, the library listing, and the imported
 * patch files. ListPresetFolder walks the root recursively and turns each file with a patch
 * extension into a MakeFileEntry plus "isWhole", which reads and parses that file.
 * BuildPresetLibrary puts the built-in Init after the sorted listing. Entry paths come from
 * IsInsideFolder with "/" separators, so ResolvePresetPath maps them back to the same file.
 */
#include "presets/PresetLibrary.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "presets/PresetPaths.h"
#include "support/FileIo.h"
#include "support/JsonUtil.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace mv7::presets {

json MakeFileEntry(const fs::path& file, const fs::path& root) {
  json entry = {{"name", PatchNameFromPath(file)}};
  if (const auto rel = IsInsideFolder(file, root)) {
    // Native separators are already "/" here; a "\" in a Linux name is part of the name.
    entry["path"] = PathToUtf8(rel->generic_string());
  } else {
    entry["path"] = PathToUtf8(file);
    entry["isExternal"] = true;
  }
  return entry;
}

json MakeBuiltinInitEntry() { return {{"name", "Init"}, {"path", kBuiltinInitPath}, {"isBuiltin", true}}; }

json MakeEmbeddedToneEntry(const std::string& patchName, const json& patchEntry, const std::string& part) {
  // Example: path "Bass/Warm.mvp" with part "lower" gives "embedded:Bass/Warm.mvp#lower"; an entry
  // without a path gives "embedded:scratch#lower".
  const std::string patchPath = JsonStringMember(patchEntry, "path", "scratch");
  return {{"name", patchName.empty() ? part : patchName},
          {"path", "embedded:" + patchPath + "#" + part},
          {"isEmbedded", true}};
}

bool ComparePresetEntriesByPath(const json& a, const json& b) {
  // std::string compares as unsigned bytes (char_traits<char>::compare is memcmp-like).
  return JsonStringMember(a, "path", "") < JsonStringMember(b, "path", "");
}

bool IsWholeKeyModePatch(const fs::path& file) {
  json document;
  std::string error;
  if (!ReadJsonFile(file, document, error)) return false;
  const json values = JsonObjectMember(JsonObjectMember(document, "patch"), "params");
  const auto it = values.find("patch.keyMode");
  if (it == values.end() || !it->is_number()) return false;
  // Worked values: 0.1 gives 0.3, which rounds to 0 (true); 0.2 gives 0.6, which rounds to 1
  // (false); -0.1 rounds to -0, which equals 0 (true).
  const double x = it->get<double>() * 3.0;
  return std::isfinite(x) && std::round(x) == 0.0;  // std::round takes halves away from zero
}

json ListPresetFolder(const fs::path& root, const std::function<bool()>& stopped) {
  json entries = json::array();
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  if (ec) return entries;
  // Stepping with an error code ends the loop at the next check instead of throwing, and keeps the
  // entries already found.
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec || (stopped && stopped())) break;
    std::error_code statEc;
    // is_regular_file follows a link to a file; a directory link is never descended into
    // (the iterator does not follow them without follow_directory_symlink).
    if (!it->is_regular_file(statEc) || statEc) continue;
    const fs::path& file = it->path();
    if (!HasPresetExtension(file)) continue;
    json entry = MakeFileEntry(file, root);
    entry["isWhole"] = IsWholeKeyModePatch(file);
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(), ComparePresetEntriesByPath);
  return entries;
}

json BuildPresetLibrary(const fs::path& root, const std::function<bool()>& stopped) {
  json patches = ListPresetFolder(root, stopped);
  // Appended after sorting, so Init always comes last.
  patches.push_back(MakeBuiltinInitEntry());
  return {{"presetRoot", PathToUtf8(root)}, {"patches", std::move(patches)}};
}

bool WritePatchFile(const fs::path& folder, const std::string& name, const json& document) {
  // Example: "Pad: 1/2?" cleans to "Pad 12" and writes "Pad 12.mvp"; a name made only of dropped
  // characters writes nothing.
  const std::string clean = SanitizeFileName(name);
  if (clean.empty()) return false;
  std::string error;
  return WriteJsonFile(folder / PathFromUtf8(clean + kPatchExtension), document, error);
}

}  // namespace mv7::presets
