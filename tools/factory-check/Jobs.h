// The list of render jobs as a JSON file: an array of objects
//   {"path": "Bass/Acid Bass.mvp", "phrase": "bassLine", "kind": "sustained", "pitched": true,
//    "expectedNote": 36, "velocitySensitive": false, "arpStepBeats": 0, "previous": "Bass/Other.mvp",
//    "levelled": false}
// "path", "phrase" and "kind" are required; the rest default as RenderJob does. The whole list is
// refused with a message naming the entry and the field at the first fault: a missing or mistyped
// field, an unknown phrase or kind, a note outside 0..127, a step outside 0..8 beats, or a path the
// library would refuse. Any thread. Tests: tests/tools/factory-check/patches/Jobs_test.cpp.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/factory-check/RenderDriver.h"

namespace mv7::factorycheck {

bool JobsFromJson(const nlohmann::json& list, std::vector<RenderJob>& jobs, std::string& error);

}  // namespace mv7::factorycheck
