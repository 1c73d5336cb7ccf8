/*
 * Turns a sketch of parameter keys into a patch document. Each key resolves to one or two
 * parameter indices, and its value is set on a fresh plugin instance's parameter: a number
 * directly, a text by matching the parameter's display texts. The instance is then written out as
 * a document. The first key or value that cannot be placed ends the call with an error and no
 * document.
 */
#include "tools/factory-check/PatchSketch.h"

#include <cstring>

#include "params/ParamKeyTables.h"
#include "plugin/Morva7.h"
#include "plugin/PluginInstance.h"
#include "presets/PatchDocument.h"

namespace mv7::factorycheck {

namespace {

// The parameter indices a sketch key names (two for a tone key without a prefix).
std::vector<int> IndicesOf(const std::string& key) {
  // Patch keys are checked first, so a key found among them is never read as a tone key.
  for (const params::ParamKeyEntry& e : params::kPatchParamKeys)
    if (key == e.key) return {e.paramIndex};
  std::string tone = key;
  int part = -1;  // both
  // The six characters of the prefix are stripped; a prefixed key whose rest is no tone key falls
  // through to an empty result.
  if (key.rfind("toneA.", 0) == 0) tone = key.substr(6), part = 0;
  if (key.rfind("toneB.", 0) == 0) tone = key.substr(6), part = 1;
  for (const params::ParamKeyEntry& e : params::kToneParamKeys) {
    if (tone != e.key) continue;
    if (part == 0) return {e.paramIndex};
    if (part == 1) return {e.paramIndex + params::kToneParamCount};
    return {e.paramIndex, e.paramIndex + params::kToneParamCount};
  }
  return {};
}

}  // namespace

std::string SketchDocument(const nlohmann::json& sketch, std::string& error) {
  error.clear();
  if (!sketch.is_object()) {
    error = "a sketch is an object of parameter keys";
    return {};
  }
  auto plugin = plugin::CreatePluginInstance({});
  // nlohmann::json objects iterate in sorted key order, so when a prefixed and an unprefixed key
  // name the same parameter, whichever sorts later is set last.
  for (const auto& [key, value] : sketch.items()) {
    const std::vector<int> indices = IndicesOf(key);
    if (indices.empty()) {
      error = "unknown key \"" + key + "\"";
      return {};
    }
    for (int index : indices) {
      iplug::IParam& p = *plugin->ParamAt(index);
      if (value.is_number()) {
        p.Set(value.get<double>());
        continue;
      }
      bool found = false;
      for (int t = 0; value.is_string() && t < p.NDisplayTexts(); ++t) {
        if (value.get<std::string>() == p.DisplayTextAt(t)->text) {
          p.Set(p.DisplayTextAt(t)->value);
          found = true;
        }
      }
      // A value that is neither a number nor a string (true, null, an array) finds no choice and
      // is reported with its JSON text.
      if (!found) {
        error = "\"" + key + "\" has no choice " + value.dump();
        return {};
      }
    }
  }
  return presets::BuildPatchDocument(*plugin).dump(2) + "\n";
}

}  // namespace mv7::factorycheck
