/*
 * Parses a JSON array of job objects into RenderJob values, checking every field against what the
 * renderer and the preset library accept. Entries are collected in a local vector and moved into
 * `jobs` only after all of them pass. On the first failure `jobs` is left as it was, and `error`
 * names the entry's index and the field.
 */
#include "tools/factory-check/Jobs.h"

#include <cmath>

#include "presets/PresetPaths.h"

namespace mv7::factorycheck {

namespace {

bool ValidLibraryPath(const std::string& path) {
  // The path is resolved against a fixed root string only to learn whether the library would
  // accept it. "builtin:init" is accepted as it stands.
  return path == "builtin:init" || presets::ResolvePresetPath("/root-of-check", path).has_value();
}

}  // namespace

bool JobsFromJson(const nlohmann::json& list, std::vector<RenderJob>& jobs, std::string& error) {
  if (!list.is_array()) {
    error = "the jobs are not an array";
    return false;
  }
  std::vector<RenderJob> out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const nlohmann::json& e = list[i];
    const std::string where = "job " + std::to_string(i);
    // Every `return bad(...)` sets the message and aborts the whole list.
    const auto bad = [&](const std::string& field) {
      error = where + ": \"" + field + "\" is missing or wrong";
      return false;
    };
    if (!e.is_object()) {
      error = where + ": not an object";
      return false;
    }
    RenderJob job;
    if (!e.contains("path") || !e["path"].is_string() || !ValidLibraryPath(e["path"].get<std::string>()))
      return bad("path");
    job.path = e["path"].get<std::string>();
    if (!e.contains("phrase") || !e["phrase"].is_string() || !FindPhrase(e["phrase"].get<std::string>()))
      return bad("phrase");
    job.phrase = e["phrase"].get<std::string>();
    // A missing or non-string kind becomes nullopt and fails just like an unknown name.
    const auto kind = e.contains("kind") && e["kind"].is_string() ? KindFromName(e["kind"].get<std::string>())
                                                                  : std::nullopt;
    if (!kind) return bad("kind");
    job.kind = *kind;
    // Absent flags keep RenderJob's defaults. Present ones must be JSON booleans.
    for (const auto& [field, target] :
         {std::pair{"pitched", &job.pitched}, std::pair{"velocitySensitive", &job.velocitySensitive},
          std::pair{"levelled", &job.levelled}}) {
      if (!e.contains(field)) continue;
      if (!e[field].is_boolean()) return bad(field);
      *target = e[field].get<bool>();
    }
    if (e.contains("expectedNote")) {
      // Only integer JSON numbers pass, so 36.0 is refused.
      if (!e["expectedNote"].is_number_integer()) return bad("expectedNote");
      const auto note = e["expectedNote"].get<long long>();
      if (note < 0 || note > 127) return bad("expectedNote");
      job.expectedNote = static_cast<int>(note);
    }
    if (e.contains("arpStepBeats")) {
      if (!e["arpStepBeats"].is_number()) return bad("arpStepBeats");
      job.arpStepBeats = e["arpStepBeats"].get<double>();
      // The check is written negated so that a NaN also fails.
      if (!(job.arpStepBeats >= 0.0 && job.arpStepBeats <= 8.0)) return bad("arpStepBeats");
    }
    if (e.contains("previous")) {
      if (!e["previous"].is_string() || !ValidLibraryPath(e["previous"].get<std::string>()))
        return bad("previous");
      job.previous = e["previous"].get<std::string>();
    }
    out.push_back(std::move(job));
  }
  jobs = std::move(out);
  return true;
}

}  // namespace mv7::factorycheck
