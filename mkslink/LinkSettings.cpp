/*
 * Reads and writes the link's settings as JSON: a unit number checked against its range, the
 * page's port-select message, the port list sent back to the page, and the standalone MIDI
 * settings file. Malformed values fall back to defaults instead of failing; only an unreadable
 * file or one that is not a JSON object makes reading fail.
 */
#include "mkslink/LinkSettings.h"

#include "support/FileIo.h"
#include "support/JsonUtil.h"

namespace mv7::mkslink {

namespace {

// A missing key or a value of another type reads as an empty string.
std::string StringOr(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Unsigned and signed numbers are checked apart so a large unsigned value never turns negative in
// the cast; a float, a string, -1 or kMaxMksUnit + 1 all give the fallback.
int MksUnitFromJson(const nlohmann::json* value, int fallback) {
  if (!value) return fallback;
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    return u <= static_cast<std::uint64_t>(kMaxMksUnit) ? static_cast<int>(u) : fallback;
  }
  if (value->is_number_integer()) {
    const auto s = value->get<std::int64_t>();
    return s >= 0 && s <= kMaxMksUnit ? static_cast<int>(s) : fallback;
  }
  return fallback;
}

// Every fault returns r as default-constructed, so a mistyped message changes nothing.
PortSelectRequest ParsePortSelect(std::string_view payload) {
  PortSelectRequest r;
  nlohmann::json root;
  if (!ParseJsonText(payload, root) || !root.is_object()) return r;
  const auto dir = root.find("direction");
  if (dir == root.end() || !dir->is_string()) return r;
  const std::string direction = dir->get<std::string>();
  if (direction == "unit") {
    const auto it = root.find("unit");
    // The fallback -1 makes a missing or out-of-range unit refuse the message rather than select
    // unit 0.
    const int unit = MksUnitFromJson(it == root.end() ? nullptr : &*it, -1);
    if (unit < 0) return r;
    r.kind = PortSelectRequest::kUnit;
    r.unit = unit;
    return r;
  }
  if (direction != "in" && direction != "out") return r;
  const auto name = root.find("name");
  if (name == root.end() || !name->is_string()) return r;  // a mistyped message is ignored whole
  r.kind = direction == "in" ? PortSelectRequest::kIn : PortSelectRequest::kOut;
  r.name = name->get<std::string>();
  return r;
}

nlohmann::json BuildPortList(const PortListState& s) {
  nlohmann::json j = nlohmann::json::object();
  j["inputs"] = s.inputs;
  j["outputs"] = s.outputs;
  j["selectedIn"] = s.selectedIn;
  j["selectedOut"] = s.selectedOut;
  j["unit"] = s.unit;
  // openFailed is written only when both direction and name are known; its reason is optional.
  if (!s.failedDirection.empty() && !s.failedName.empty()) {
    j["openFailed"] = {{"direction", s.failedDirection}, {"name", s.failedName}};
    if (!s.failedReason.empty()) j["openFailed"]["reason"] = s.failedReason;
  }
  if (s.sharedLink) j["sharedLink"] = true;
  return j;
}

bool ReadStandaloneMidi(const std::filesystem::path& path, StandaloneMidi& out, std::string& error) {
  nlohmann::json root;
  if (!ReadJsonFile(path, root, error)) return false;
  if (!root.is_object()) {
    error = "not a JSON object: " + PathToUtf8(path);
    return false;
  }
  out.in = StringOr(root, "in");
  out.out = StringOr(root, "out");
  const auto unit = root.find("unit");
  // A missing or bad unit in the file reads as 0, unlike the port-select message, which is
  // refused.
  out.unit = MksUnitFromJson(unit == root.end() ? nullptr : &*unit, 0);
  return true;
}

bool WriteStandaloneMidi(const std::filesystem::path& path, const StandaloneMidi& value, std::string& error) {
  const nlohmann::json j = {{"in", value.in}, {"out", value.out}, {"unit", value.unit}};
  return WriteJsonFile(path, j, error);
}

}  // namespace mv7::mkslink
