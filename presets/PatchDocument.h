// Patch documents: one JSON object per patch ("format" "com.morva7.patch", "kind" "patch") with
// the patch-level parameters under "patch"/"params" and the two tones under "patch"/"toneA"
// (upper) and "patch"/"toneB" (lower), every value a parameter's normalised value keyed by the
// stable names of params/ParamKeyTables.h. Writers produce all 78 patch keys and 51 keys
// per tone; readers accept older shapes (74 keys, no lower keys, no tone sync keys, integers),
// ignore keys they do not know, clamp numbers to 0..1 and skip values that are not numbers.
// User-interface thread (the parameter sink's). Tests: tests/presets/PatchDocument_test.cpp.
#pragma once

#include <nlohmann/json.hpp>

#include "params/ParamKeyTables.h"

namespace mv7::presets {

inline constexpr const char* kPatchFormat = "com.morva7.patch";
inline constexpr const char* kPatchKind = "patch";
inline constexpr const char* kCreatedWithName = "Morva-7";
inline constexpr const char* kCreatedWithVersion = "1.0.15";
inline constexpr const char* kToneModelRevision = "rev4";
inline constexpr int kLowerToneOffset = 49;

// {"createdWith", "format", "formatVersion": 1, "kind", "patch": {"params", "toneA", "toneB"}}
// of the current values.
nlohmann::json BuildPatchDocument(const params::ParamSink& params);
// {"modelRevision": "rev4", "params"} of the part at `partOffset` (0 upper, 49 lower), with
// the part's LFO-1 sync pair under "lfo1.sync" and "lfo1.syncDiv".
nlohmann::json BuildToneDocument(const params::ParamSink& params, int partOffset);

// "format" and "kind" are a patch document's; nothing else is examined.
bool IsPatchDocument(const nlohmann::json& document);

// Applies a patch document's values in the fixed order: the first `patchKeyCount` patch keys
// (33 leave the effect chain alone), the lower part's migration, the LFO-2 sync defaults, then
// "toneA" into the upper part and "toneB" into the lower. Every value set goes into `changes`
// as "<index>": normalised value. The caller has checked IsPatchDocument.
void ApplyPatchDocument(params::ParamSink& params, const nlohmann::json& document, int patchKeyCount,
                        nlohmann::json& changes);

// The tone object of a patch document: "toneB" for the lower part's source, else "toneA"; an
// empty object when absent or mistyped.
nlohmann::json ToneOfPatch(const nlohmann::json& document, bool lowerSource);

}  // namespace mv7::presets
