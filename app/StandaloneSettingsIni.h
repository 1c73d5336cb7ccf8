// PrivateProfile: an INI text read and edited the way the classic private-profile functions do
// it, so a settings.ini edited by hand or by an older version reads the same:
// - section and key names compare without regard to ASCII case; the first matching section and
//   the first matching key in it win;
// - names and values are trimmed; a value wrapped in one pair of matching quotes (" or ') loses
//   them; a text value present but empty is empty, a number present but empty takes its default;
// - numbers are decimal, read up to the first non-digit, wrapping at 32 bits (so "4294967295",
//   written with "%u" for -1, reads back as -1);
// - setting a key rewrites its line in place (keeping the key's spelling and every other line),
//   a new key goes after the last line of its section, a new section is appended at the end.
// Values are kept whole; a value that would not read back as written (surrounding blanks or
// quotes) is written inside quotes, and line breaks inside a value become spaces.
// Tests: tests/app/StandaloneSettings_test.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv7::app {

class PrivateProfile {
 public:
  PrivateProfile() = default;
  explicit PrivateProfile(std::string_view text);

  // The value of [section] key as the reader sees it, or nothing when the key is missing.
  std::optional<std::string> GetString(std::string_view section, std::string_view key) const;
  // The value as a number; `fallback` when the key is missing or its value empty.
  int32_t GetInt(std::string_view section, std::string_view key, int32_t fallback) const;

  // Rewrites or adds [section] key=value.
  void SetString(std::string_view section, std::string_view key, std::string_view value);

  // The whole text, lines ended by "\n".
  std::string Text() const;

  // The reader's number rule on its own (exposed for tests of the edge cases).
  static int32_t ParseInt(std::string_view text);

 private:
  struct Found {
    int sectionLine = -1;  // index of the section header line, -1 when missing
    int keyLine = -1;      // index of the key's line, -1 when missing
    int lastLine = -1;     // last non-blank line of the section
  };
  Found Find(std::string_view section, std::string_view key) const;

  std::vector<std::string> mLines;
};

}  // namespace mv7::app
