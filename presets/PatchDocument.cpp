/*
 * Converts between the parameter sink and patch JSON documents. Building writes the patch-level
 * keys, then one tone object per part, with the lower part read at offset 49. Applying reads the
 * same sections back in a fixed order through the params helpers, adding every value it sets to
 * one shared changes object. IsPatchDocument is the only check made on a document, so
 * ApplyPatchDocument relies on its caller having made it.
 */
#include "presets/PatchDocument.h"

#include "support/JsonUtil.h"

namespace mv7::presets {

using nlohmann::json;

// Tone keys are read at partOffset, but the LFO-1 sync pair has its own table: any non-zero
// partOffset reads it at offset 2, and 0 reads it at 0.
json BuildToneDocument(const params::ParamSink& params, int partOffset) {
  json values =
      params::WriteKeyedParams(params, params::kToneParamKeys, params::kToneParamKeys.size(), partOffset);
  // The sync pair sits outside the tone block: the lower part's is two further on, not 49.
  const json sync = params::WriteKeyedParams(params, params::kToneSyncKeys, params::kToneSyncKeys.size(),
                                             partOffset != 0 ? 2 : 0);
  // Merges the sync keys into the tone's values, so a sync key that also appeared among the tone
  // keys would take the sync table's value.
  for (const auto& [key, value] : sync.items()) values[key] = value;
  return json{{"modelRevision", kToneModelRevision}, {"params", std::move(values)}};
}

json BuildPatchDocument(const params::ParamSink& params) {
  json patch = json::object();
  patch["params"] =
      params::WriteKeyedParams(params, params::kPatchParamKeys, params::kPatchParamKeys.size(), 0);
  patch["toneA"] = BuildToneDocument(params, 0);
  patch["toneB"] = BuildToneDocument(params, kLowerToneOffset);
  return json{{"createdWith", {{"name", kCreatedWithName}, {"version", kCreatedWithVersion}}},
              {"format", kPatchFormat},
              {"formatVersion", 1},
              {"kind", kPatchKind},
              {"patch", std::move(patch)}};
}

bool IsPatchDocument(const json& document) {
  return JsonStringMember(document, "format", "") == kPatchFormat &&
         JsonStringMember(document, "kind", "") == kPatchKind;
}

json ToneOfPatch(const json& document, bool lowerSource) {
  const json patch = JsonObjectMember(document, "patch");
  return JsonObjectMember(patch, lowerSource ? "toneB" : "toneA");
}

// The steps run in the header's order, and each appends to the same changes object; a missing or
// mistyped "patch", "toneA" or "toneB" is read as an empty object.
void ApplyPatchDocument(params::ParamSink& params, const json& document, int patchKeyCount, json& changes) {
  const json patch = JsonObjectMember(document, "patch");
  const json values = JsonObjectMember(patch, "params");
  params::ApplyKeyedParams(params, values, params::kPatchParamKeys, patchKeyCount, 0, changes);
  params::MigrateLowerPatchParams(params, values, changes);
  params::ApplyKeyedParamDefaults(params, values, params::kLfo2SyncKeys, params::kLfo2SyncKeys.size(), 0,
                                  changes);
  params::ApplyToneParams(params, JsonObjectMember(JsonObjectMember(patch, "toneA"), "params"), 0, changes);
  params::ApplyToneParams(params, JsonObjectMember(JsonObjectMember(patch, "toneB"), "params"),
                          kLowerToneOffset, changes);
}

}  // namespace mv7::presets
