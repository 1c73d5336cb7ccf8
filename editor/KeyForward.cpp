/*
 * Turns a key record posted by the page into one virtual-key event for the Desktop seam.
 * ParseKeyRecord reads the JSON text into a KeyRecord through the member readers below.
 * MakeForwardedKey then takes the legacy keyCode when it is positive, and otherwise asks
 * KeyCodeToVirtualKey, which tries CodeTable and then the letter, digit, numpad and function-key
 * patterns. Modifier sides are taken from the code, and the extended and system flags from the
 * final number. Nothing keeps state but the constant table.
 */
#include "editor/KeyForward.h"

#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "support/JsonUtil.h"

namespace mv7::editor {
namespace {

// Several codes share a number (Enter and NumpadEnter 13, Equal and NumpadEqual 187, NumpadDecimal
// and NumpadComma 110); MakeForwardedKey tells NumpadEnter apart by its code when it sets the
// extended flag.
const std::unordered_map<std::string_view, int>& CodeTable() {
  // Built once, on first use (thread-safe local static), freed at exit.
  static const std::unordered_map<std::string_view, int> table = {
      {"Space", 32},
      {"Enter", 13},
      {"NumpadEnter", 13},
      {"Tab", 9},
      {"Backspace", 8},
      {"Delete", 46},
      {"Escape", 27},
      {"ArrowUp", 38},
      {"ArrowDown", 40},
      {"ArrowLeft", 37},
      {"ArrowRight", 39},
      {"Home", 36},
      {"End", 35},
      {"PageUp", 33},
      {"PageDown", 34},
      {"Insert", 45},
      {"CapsLock", 20},
      {"NumLock", 144},
      {"ScrollLock", 145},
      {"ShiftLeft", 160},
      {"ShiftRight", 161},
      {"ControlLeft", 162},
      {"ControlRight", 163},
      {"AltLeft", 164},
      {"AltRight", 165},
      {"MetaLeft", 91},
      {"MetaRight", 92},
      {"ContextMenu", 93},
      {"Pause", 19},
      {"PrintScreen", 44},
      {"Minus", 189},
      {"Equal", 187},
      {"BracketLeft", 219},
      {"BracketRight", 221},
      {"Backslash", 220},
      {"IntlBackslash", 226},
      {"Semicolon", 186},
      {"Quote", 222},
      {"Comma", 188},
      {"Period", 190},
      {"Slash", 191},
      {"Backquote", 192},
      {"NumpadDecimal", 110},
      {"NumpadDivide", 111},
      {"NumpadMultiply", 106},
      {"NumpadSubtract", 109},
      {"NumpadAdd", 107},
      {"NumpadEqual", 187},
      {"NumpadComma", 110},
      {"NumpadClear", 12},
  };
  return table;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A member of `object`: absent keeps `out`; present with another type fails.
bool ReadString(const nlohmann::json& object, const char* name, std::string& out) {
  const auto it = object.find(name);
  if (it == object.end()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool ReadBool(const nlohmann::json& object, const char* name, bool& out) {
  const auto it = object.find(name);
  if (it == object.end()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

// Unlike the page-message reader, this refuses a fraction, and an unsigned value above 2147483647
// fails instead of wrapping, so 4294967308 gives no record.
bool ReadInt(const nlohmann::json& object, const char* name, std::int32_t& out) {
  const auto it = object.find(name);
  if (it == object.end()) return true;
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    if (v > 0x7fffffffu) return false;
    out = static_cast<std::int32_t>(v);
    return true;
  }
  if (!it->is_number_integer()) return false;
  const auto v = it->get<std::int64_t>();
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

}  // namespace

// The readers run in order and stop at the first member of the wrong type. Absent members keep
// KeyRecord's defaults, so {} parses to a record that MakeForwardedKey refuses for its empty type.
std::optional<KeyRecord> ParseKeyRecord(std::string_view payload) {
  nlohmann::json value;
  if (!ParseJsonText(payload, value) || !value.is_object()) return std::nullopt;
  KeyRecord r;
  const bool ok = ReadString(value, "type", r.type) && ReadString(value, "key", r.key) &&
                  ReadString(value, "code", r.code) && ReadInt(value, "keyCode", r.keyCode) &&
                  ReadBool(value, "repeat", r.repeat) && ReadBool(value, "shiftKey", r.shiftKey) &&
                  ReadBool(value, "ctrlKey", r.ctrlKey) && ReadBool(value, "altKey", r.altKey) &&
                  ReadBool(value, "metaKey", r.metaKey);
  if (!ok) return std::nullopt;
  return r;
}

int KeyCodeToVirtualKey(std::string_view code) {
  const auto& table = CodeTable();
  if (const auto it = table.find(code); it != table.end()) return it->second;
  // KeyA to KeyZ give 65 to 90; a lower-case letter is raised, so "Keya" also gives 65.
  if (code.size() == 4 && code.substr(0, 3) == "Key") {
    const char c = code[3];
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if (c >= 'A' && c <= 'Z') return c;
    return 0;
  }
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && IsDigit(code[5])) return code[5];
  if (code.size() == 7 && code.substr(0, 6) == "Numpad" && IsDigit(code[6])) return code[6] + 48;
  if (code.size() >= 2 && code[0] == 'F') {
    // A decimal number from the second character on; anything after the digits ends it.
    int n = 0;
    std::size_t i = 1;
    // The n <= 100 bound ends the loop before a long digit run can overflow. F13 gives 13 + 111 =
    // 124, while F0, F25 and F1000 fall through to 0.
    for (; i < code.size() && IsDigit(code[i]) && n <= 100; ++i) n = n * 10 + (code[i] - '0');
    if (i > 1 && n >= 1 && n <= 24) return n + 111;
  }
  return 0;
}

std::optional<platform::ForwardedKey> MakeForwardedKey(const KeyRecord& record) {
  const bool down = record.type == "keydown";
  if (!down && record.type != "keyup") return std::nullopt;
  // Only the low 16 bits of a positive keyCode count, so 65601 becomes 65. Zero or a negative
  // keyCode leaves the code to decide.
  int vk = record.keyCode > 0 ? (record.keyCode & 0xFFFF) : 0;
  if (vk == 0 && !record.code.empty()) vk = KeyCodeToVirtualKey(record.code);
  const std::string& c = record.code;
  // A code naming one side replaces the unsided 16, 17 or 18, and a number with no matching code
  // stays unsided. The Meta codes are checked only when the number is none of the three.
  if (vk == 16) {
    if (c == "ShiftLeft") vk = 160;
    if (c == "ShiftRight") vk = 161;
  } else if (vk == 17) {
    if (c == "ControlLeft") vk = 162;
    if (c == "ControlRight") vk = 163;
  } else if (vk == 18) {
    if (c == "AltLeft") vk = 164;
    if (c == "AltRight") vk = 165;
  } else if (c == "MetaLeft") {
    vk = 91;
  } else if (c == "MetaRight") {
    vk = 92;
  }
  if (vk == 0) return std::nullopt;
  platform::ForwardedKey key;
  key.virtualKey = vk;
  key.down = down;
  key.repeat = down && record.repeat;
  // Extended covers 33 to 40 (the page, Home, End and arrow keys in the table), Insert, Delete,
  // NumpadDivide, NumLock, right Control, right Alt, and NumpadEnter, which shares 13 with Enter.
  key.extended = (vk >= 33 && vk <= 40) || vk == 45 || vk == 46 || vk == 111 || vk == 144 || vk == 163 ||
                 vk == 165 || c == "NumpadEnter";
  key.systemKey = vk == 18 || vk == 121;
  return key;
}

}  // namespace mv7::editor
