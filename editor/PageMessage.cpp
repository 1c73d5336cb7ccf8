/*
 * Checks one JSON message from the page and turns it into a PageMessage record. ParsePageMessage
 * parses the text, picks the branch for the "msg" name and reads that name's fields through a
 * Fields object. Fields writes the first failure into the caller's reason string and returns
 * false, so the branch's && chain stops there. A failed field read gets the name as a prefix, as
 * in SPVFUI: "value" is missing; a parse failure or an unknown name is reported without one.
 */
#include "editor/PageMessage.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "support/Base64.h"
#include "support/JsonUtil.h"

namespace mv7::editor {

namespace {

using Json = nlohmann::json;

class Fields {
 public:
  Fields(const Json& object, std::string& reason) : mObject(object), mReason(reason) {}

  // There are three routes. A signed or an unsigned integer is range-checked as it is, so
  // 4294967308 is refused. A floating number is cut toward zero first, so 3.9 gives 3, -3.9 gives
  // -3, and 2147483647.5 is still accepted as 2147483647.
  bool Int(const char* name, std::int32_t& out) {
    const Json* v = Find(name, "a number");
    if (!v) return false;
    if (!v->is_number()) return Fail(name, "is not a number");
    double whole = 0.0;
    if (v->is_number_integer() && !v->is_number_unsigned()) {
      const auto i = v->get<std::int64_t>();
      if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
        return Fail(name, "is outside 32 bits");
      out = static_cast<std::int32_t>(i);
      return true;
    }
    if (v->is_number_unsigned()) {
      const auto u = v->get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return Fail(name, "is outside 32 bits");
      out = static_cast<std::int32_t>(u);
      return true;
    }
    whole = std::trunc(v->get<double>());  // a fraction is cut toward zero
    // The test is negated so that a NaN, for which both comparisons are false, is refused too.
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) return Fail(name, "is outside 32 bits");
    out = static_cast<std::int32_t>(whole);
    return true;
  }

  bool Number(const char* name, double& out) {
    const Json* v = Find(name, "a number");
    if (!v) return false;
    if (!v->is_number()) return Fail(name, "is not a number");
    out = v->get<double>();
    if (!std::isfinite(out)) return Fail(name, "is not finite");
    return true;
  }

  bool Bool(const char* name, bool& out) {
    const Json* v = Find(name, "a boolean");
    if (!v) return false;
    if (!v->is_boolean()) return Fail(name, "is not a boolean");
    out = v->get<bool>();
    return true;
  }

  bool String(const char* name, std::string& out) {
    const Json* v = Find(name, "a string");
    if (!v) return false;
    if (!v->is_string()) return Fail(name, "is not a string");
    out = v->get<std::string>();
    return true;
  }

  // Tests an optional field without setting a reason, as SAMFUI's data needs.
  bool Has(const char* name) const { return mObject.contains(name); }

  // Always returns false, so a caller can write return f.Fail(...) or ok = f.Fail(...); each call
  // overwrites the earlier reason.
  bool Fail(const char* name, const char* what) {
    mReason = std::string("\"") + name + "\" " + what;
    return false;
  }

 private:
  // Every typed reader starts here, so a missing field is reported as missing before its type is
  // looked at.
  const Json* Find(const char* name, const char*) {
    const auto it = mObject.find(name);
    if (it == mObject.end()) {
      Fail(name, "is missing");
      return nullptr;
    }
    return &*it;
  }

  const Json& mObject;
  std::string& mReason;
};

// The index must satisfy 0 <= index < numParams; with numParams 0 every index is refused.
bool ParamIndex(Fields& f, int numParams, std::int32_t& out) {
  if (!f.Int("paramIdx", out)) return false;
  if (out < 0 || out >= numParams) return f.Fail("paramIdx", "is not a parameter");
  return true;
}

}  // namespace

std::optional<PageMessage> ParsePageMessage(std::string_view text, int numParams, std::string& reason) {
  Json root;
  std::string error;
  if (!ParseJsonText(text, root, &error)) {
    reason = error;
    return std::nullopt;
  }
  if (!root.is_object()) {
    reason = "not a JSON object";
    return std::nullopt;
  }
  const auto msg = root.find("msg");
  if (msg == root.end() || !msg->is_string()) {
    reason = "no \"msg\" text";
    return std::nullopt;
  }
  const std::string& name = msg->get_ref<const std::string&>();
  Fields f(root, reason);
  PageMessage m;
  bool ok = false;
  if (name == "SPVFUI") {
    m.kind = PageMessageKind::kSetParam;
    ok = ParamIndex(f, numParams, m.paramIdx) && f.Number("value", m.value);
  } else if (name == "BPCFUI" || name == "EPCFUI") {
    m.kind = name == "BPCFUI" ? PageMessageKind::kBeginEdit : PageMessageKind::kEndEdit;
    ok = ParamIndex(f, numParams, m.paramIdx);
  } else if (name == "SAMFUI") {
    m.kind = PageMessageKind::kArbitrary;
    // Absent data leaves m.data empty; present data must be a string that decodes as standard
    // base64.
    ok = f.Int("msgTag", m.msgTag) && f.Int("ctrlTag", m.ctrlTag);
    if (ok && f.Has("data")) {
      std::string data;
      ok = f.String("data", data);
      // Zero-filled bytes in place of a broken payload would reach the handlers as real data.
      if (ok && !Base64DecodeStandard(data, m.data)) ok = f.Fail("data", "is not standard base64");
    }
  } else if (name == "SMMFUI") {
    m.kind = PageMessageKind::kMidi;
    std::int32_t s = 0, d1 = 0, d2 = 0;
    // The masks run even after a failed read, but the record is then thrown away. Each byte keeps
    // its low 8 bits, so 300 becomes 44 and -1 becomes 255.
    ok = f.Int("statusByte", s) && f.Int("dataByte1", d1) && f.Int("dataByte2", d2);
    m.status = static_cast<std::uint8_t>(s & 0xFF);
    m.data1 = static_cast<std::uint8_t>(d1 & 0xFF);
    m.data2 = static_cast<std::uint8_t>(d2 & 0xFF);
  } else if (name == "SKPFUI") {
    m.kind = PageMessageKind::kKey;
    ok = f.Int("keyCode", m.keyCode) && f.String("utf8", m.utf8) && f.Bool("S", m.shift) &&
         f.Bool("C", m.control) && f.Bool("A", m.alt) && f.Bool("isUp", m.isUp);
  } else {
    reason = "unknown \"msg\"";
    return std::nullopt;
  }
  if (!ok) {
    reason = name + ": " + reason;
    return std::nullopt;
  }
  return m;
}

}  // namespace mv7::editor
