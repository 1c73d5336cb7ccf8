/*
 * Builds the MIDI map document a map file holds and reads such documents back, taking any JSON
 * value without throwing. Writing sorts the entries by parameter, then keeps only learnable
 * parameters with controllers 0..127. Reading first checks the format or kind marker, then the
 * assignment list, then skips each element that is not a well-formed, in-range pair. Replies to
 * map-file requests are built as small objects from an op, a status and an optional message.
 */
#include "midilink/MidiMapFile.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace mv7::midilink {

namespace {

// value[name] when it is a JSON integer (not a floating-point number) that fits in 64 bits.
std::optional<std::int64_t> IntegerMember(const nlohmann::json& value, const char* name) {
  // An unsigned value above INT64_MAX, such as 2^63, gives nothing instead of wrapping to a
  // negative index.
  const auto it = value.find(name);
  if (it == value.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

bool StringMemberIs(const nlohmann::json& doc, const char* name, std::string_view expected) {
  const auto it = doc.find(name);
  return it != doc.end() && it->is_string() && it->get_ref<const std::string&>() == expected;
}

}  // namespace

nlohmann::json BuildMidiMapDocument(std::vector<MidiMapEntry> entries, std::string_view pluginVersion) {
  // A stable sort keeps the caller's order among entries for the same parameter, so two entries
  // for parameter 5 are written in the order they came.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const MidiMapEntry& a, const MidiMapEntry& b) { return a.paramIdx < b.paramIdx; });
  nlohmann::json list = nlohmann::json::array();
  for (MidiMapEntry& e : entries) {
    if (!IsLearnableParam(e.paramIdx) || !IsController(e.cc)) continue;
    // The name is moved out because the entries are this function's own copy.
    list.push_back({{"cc", e.cc}, {"paramIdx", e.paramIdx}, {"paramName", std::move(e.paramName)}});
  }
  return {{"assignments", std::move(list)},
          {"format", kMidiMapFormat},
          {"kind", kMidiMapKind},
          {"pluginVersion", pluginVersion},
          {"version", kMidiMapVersion}};
}

bool IsMidiMapDocument(const nlohmann::json& doc) noexcept {
  if (!doc.is_object()) return false;
  // Either marker is enough: an object holding only "kind": "midi-map" passes.
  return StringMemberIs(doc, "format", kMidiMapFormat) || StringMemberIs(doc, "kind", kMidiMapKind);
}

bool HasMidiMapAssignmentList(const nlohmann::json& doc) noexcept {
  if (!doc.is_object()) return false;
  const auto it = doc.find("assignments");
  return it != doc.end() && it->is_array();
}

std::vector<CcAssignment> ParseMidiMapAssignments(const nlohmann::json& doc) {
  std::vector<CcAssignment> out;
  if (!HasMidiMapAssignmentList(doc)) return out;
  // The dereference is sound because the list was just found to exist and be an array.
  for (const nlohmann::json& element : *doc.find("assignments")) {
    if (!element.is_object()) continue;
    const std::optional<std::int64_t> index = IntegerMember(element, "paramIdx");
    const std::optional<std::int64_t> cc = IntegerMember(element, "cc");
    // Range checks come before the casts, so the 32-bit casts lose nothing; parameter 17 or cc 128
    // is skipped.
    if (!index || !cc || !IsLearnableParam(*index) || !IsController(*cc)) continue;
    out.push_back({static_cast<std::int32_t>(*index), static_cast<std::int32_t>(*cc)});
  }
  return out;
}

nlohmann::json MakeMidiLearnResult(std::string_view op, std::string_view status, std::string_view message) {
  nlohmann::json result = {{"op", op}, {"status", status}};
  // An empty message leaves the key out.
  if (!message.empty()) result["message"] = message;
  return result;
}

}  // namespace mv7::midilink
