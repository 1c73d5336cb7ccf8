// Forwarded keys: the code-name table and its rules, the sides of the modifiers, the flags of
// the posted event, and the record's parsing (mistyped members refuse it whole).
#include <gtest/gtest.h>

#include "editor/KeyForward.h"

namespace mv7::editor {
namespace {

TEST(KeyForward, CodeNamesMapByTableAndRules) {
  const std::pair<const char*, int> cases[] = {
      {"Space", 32},
      {"NumpadEnter", 13},
      {"ArrowLeft", 37},
      {"PageDown", 34},
      {"ShiftRight", 161},
      {"ControlLeft", 162},
      {"AltRight", 165},
      {"MetaLeft", 91},
      {"ContextMenu", 93},
      {"Equal", 187},
      {"NumpadEqual", 187},
      {"NumpadComma", 110},
      {"NumpadDecimal", 110},
      {"NumpadClear", 12},
      {"IntlBackslash", 226},
      {"Comma", 188},
      {"KeyQ", 81},
      {"Keyq", 81},
      {"Key1", 0},
      {"KeyAB", 0},
      {"Digit7", 55},
      {"Digit0", 48},
      {"DigitX", 0},
      {"Numpad7", 103},
      {"Numpad0", 96},
      {"F1", 112},
      {"F13", 124},
      {"F24", 135},
      {"F25", 0},
      {"F0", 0},
      {"F", 0},
      {"Fn", 0},
      {"", 0},
      {"space", 0},
      {"Unidentified", 0},
      {"F99999999999", 0},
  };
  for (const auto& [code, vk] : cases) EXPECT_EQ(KeyCodeToVirtualKey(code), vk) << code;
}

// Builds a record with only the members the forwarding reads; the modifier flags and any other
// members keep their defaults.
KeyRecord Key(const char* type, const char* code, int keyCode, bool repeat = false) {
  KeyRecord r;
  r.type = type;
  r.code = code;
  r.keyCode = keyCode;
  r.repeat = repeat;
  return r;
}

// When the code name maps by the table, its key wins over keyCode: AltLeft with keyCode 18 gives
// 164. An empty code falls back to keyCode (18 stays 18). The system flag is expected for that
// bare Alt and for F10. The extended flag is expected for ArrowLeft, ControlRight and NumpadEnter,
// but not for Enter.
TEST(KeyForward, EventsTakeSidesAndFlags) {
  struct Case {
    KeyRecord record;
    int vk;  // 0: nothing posted
    bool extended, system;
  };
  // 0x10041 is 65601; its lowest 16 bits are 0x41, so 65. Only "keydown" and "keyup" post
  // anything: "keypress" and an empty type give nothing.
  const Case cases[] = {
      {Key("keydown", "KeyS", 83), 83, false, false},
      {Key("keydown", "F13", 0), 124, false, false},
      {Key("keydown", "F25", 0), 0, false, false},
      {Key("keydown", "ShiftRight", 16), 161, false, false},
      {Key("keydown", "AltLeft", 18), 164, false, false},
      {Key("keydown", "", 18), 18, false, true},
      {Key("keydown", "F10", 121), 121, false, true},
      {Key("keyup", "ArrowLeft", 37), 37, true, false},
      {Key("keydown", "ControlRight", 17), 163, true, false},
      {Key("keydown", "NumpadEnter", 13), 13, true, false},
      {Key("keydown", "Enter", 13), 13, false, false},
      {Key("keydown", "MetaRight", 0), 92, false, false},
      {Key("keydown", "Numpad7", 0), 103, false, false},
      {Key("keydown", "Digit7", 0), 55, false, false},
      {Key("keydown", "KeyQ", 0), 81, false, false},
      {Key("keydown", "KeyA", 0x10041), 65, false, false},  // the lowest 16 bits
      {Key("keypress", "KeyA", 65), 0, false, false},
      {Key("", "KeyA", 65), 0, false, false},
  };
  for (const Case& c : cases) {
    const auto key = MakeForwardedKey(c.record);
    // A refused record has no event to check, so the remaining expectations are skipped.
    if (c.vk == 0) {
      EXPECT_FALSE(key) << c.record.code;
      continue;
    }
    ASSERT_TRUE(key) << c.record.code;
    EXPECT_EQ(key->virtualKey, c.vk) << c.record.code;
    // Whether the key is pressed follows the record's type alone, even for the keyup cases.
    EXPECT_EQ(key->down, c.record.type == "keydown");
    EXPECT_EQ(key->extended, c.extended) << c.record.code;
    EXPECT_EQ(key->systemKey, c.system) << c.record.code;
  }
  // The same record with repeat set is tried once as a press and once as a release. The flag is
  // expected to survive only on the press.
  const auto repeated = MakeForwardedKey(Key("keydown", "KeyA", 65, true));
  ASSERT_TRUE(repeated);
  EXPECT_TRUE(repeated->repeat);
  const auto released = MakeForwardedKey(Key("keyup", "KeyA", 65, true));
  ASSERT_TRUE(released);
  EXPECT_FALSE(released->repeat) << "only a press repeats";
}

TEST(KeyForward, RecordsParseWithDefaultsAndRefuseMistypedMembers) {
  // Unknown members such as "extra" are ignored, so a full browser record parses.
  const auto full = ParseKeyRecord(
      R"({"type":"keydown","key":",","code":"Comma","keyCode":188,"repeat":true,"altKey":false,"ctrlKey":true,"shiftKey":false,"metaKey":false,"extra":[1]})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->type, "keydown");
  EXPECT_EQ(full->code, "Comma");
  EXPECT_EQ(full->keyCode, 188);
  EXPECT_TRUE(full->repeat);
  EXPECT_TRUE(full->ctrlKey);

  // An empty object parses, and every member takes its default: an empty type and keyCode 0.
  const auto bare = ParseKeyRecord("{}");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->type, "");
  EXPECT_EQ(bare->keyCode, 0);

  // Refused whole: text that is not an object, and members of the wrong JSON type. keyCode is also
  // refused when it has a fraction or is beyond 32 bits (4294967379 is 2^32 + 83), as is a null
  // code.
  for (const char* bad :
       {"", "[", "[1]", "\"keydown\"", R"({"type":1})", R"({"keyCode":"83"})", R"({"keyCode":1.5})",
        R"({"keyCode":4294967379})", R"({"repeat":1})", R"({"ctrlKey":"true"})", R"({"code":null})"}) {
    EXPECT_FALSE(ParseKeyRecord(bad)) << bad;
  }
  // 200 nested arrays are refused by depth, even though the text is well formed.
  std::string deep(200, '[');
  EXPECT_FALSE(ParseKeyRecord(deep + std::string(200, ']')));
}

}  // namespace
}  // namespace mv7::editor
