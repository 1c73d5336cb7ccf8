#include "midilink/MidiLearnRequest.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "midilink/CcMap.h"
#include "support/JsonUtil.h"

namespace mv7::midilink {

namespace {

// value[name] when it is an integer number (not a floating-point one) that fits in 64 bits.
std::optional<std::int64_t> IntegerMember(const nlohmann::json& value, const char* name) {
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

MidiLearnOp OpOf(const std::string& op) {
  if (op == "setActive") return MidiLearnOp::kSetActive;
  if (op == "selectTarget") return MidiLearnOp::kSelectTarget;
  if (op == "assign") return MidiLearnOp::kAssign;
  if (op == "clearTarget") return MidiLearnOp::kClearTarget;
  if (op == "clearAll") return MidiLearnOp::kClearAll;
  if (op == "save") return MidiLearnOp::kSave;
  if (op == "load") return MidiLearnOp::kLoad;
  if (op == "setDefault") return MidiLearnOp::kSetDefault;
  return MidiLearnOp::kNone;
}

}  // namespace

MidiLearnRequest ParseMidiLearnRequest(std::string_view payload) noexcept {
  MidiLearnRequest request;
  try {
    // Through the depth-limited reader: a deeply nested payload is refused like any non-object.
    nlohmann::json doc;
    if (!ParseJsonText(payload, doc) || !doc.is_object()) return request;
    const auto op = doc.find("op");
    if (op == doc.end() || !op->is_string()) return request;
    request.op = OpOf(op->get<std::string>());
    const auto active = doc.find("active");
    request.active = active != doc.end() && active->is_boolean() && active->get<bool>();
    const std::optional<std::int64_t> index = IntegerMember(doc, "paramIdx");
    if (index && IsMappableParam(*index)) request.paramIdx = static_cast<std::int32_t>(*index);
    const std::optional<std::int64_t> cc = IntegerMember(doc, "cc");
    if (cc && IsController(*cc)) request.cc = static_cast<std::int32_t>(*cc);
  } catch (...) {
    // Only memory running out can throw here; the request is then ignored as a whole.
    return MidiLearnRequest{};
  }
  return request;
}

}  // namespace mv7::midilink
