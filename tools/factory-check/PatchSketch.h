// A patch document from a sketch in real units: an object of parameter keys to real values
// ({"vcf.cutoff": 1200, "env2.release": 1800, "vco1.wave": "Sawtooth", "patch.keyMode": "Dual"}),
// every other value Init's. Tone keys go into both tones unless prefixed "toneA." (upper) or
// "toneB." (lower); patch keys are the document's own. A number is the parameter's real value
// (clamped to its range, as the parameter itself does); a text is one of its choices. The values
// are turned into normalised ones by the parameters' own shapes. For the sound check's fixtures
// and for trying a recipe out. Owner's thread. Tests: tests/tools/factory-check.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace mv7::factorycheck {

// The document as stored text (two-space indentation), or empty with `error` naming the first
// unknown key or choice.
std::string SketchDocument(const nlohmann::json& sketch, std::string& error);

}  // namespace mv7::factorycheck
