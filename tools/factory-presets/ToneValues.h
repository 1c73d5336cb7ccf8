// A tone's parameter as its real value (or its choice), read from a patch document's tone by key:
// shared by the sound check and the pitch centre, which both read patches as documents.
#pragma once

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "params/ParamKeyTables.h"
#include "params/ParamSpec.h"

namespace mv7::factory {

// 0 for a key no tone parameter has.
inline double ToneReal(const nlohmann::json& tone, const char* key) {
  for (const auto& e : params::kToneParamKeys)
    if (std::string(e.key) == key) return params::NormalizedToReal(e.paramIndex, tone.at("params").at(key));
  return 0.0;
}

inline int ToneChoice(const nlohmann::json& tone, const char* key) {
  return static_cast<int>(std::lround(ToneReal(tone, key)));
}

}  // namespace mv7::factory
