// The settings and documents folders under changed environments, and the reading of the
// desktop's user-dirs.dirs file (with a seeded fuzz, seed printed).
#include "support/Folders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>

#include "common/FuzzSeed.h"
#include "common/TestEnv.h"
#include "support/FileIo.h"

namespace fs = std::filesystem;

namespace {

// A null value unsets the variable, so the cases can tell an unset variable from an empty one.
void SetOrUnset(const char* name, const char* value) {
  if (value) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

TEST(Folders, SettingsFolderFollowsTheEnvironment) {
  const fs::path cwd = fs::current_path();
  const struct {
    const char* xdg;
    const char* home;
    // XDG_CONFIG_HOME counts only when absolute; relative, empty or unset falls back to
    // HOME/.config, and a relative or missing HOME gives the current folder.
    fs::path expected;
  } cases[] = {
      {"/x/config", "/h", "/x/config/Morva-7"}, {"relative/config", "/h", "/h/.config/Morva-7"},
      {"", "/h", "/h/.config/Morva-7"},         {nullptr, "/h", "/h/.config/Morva-7"},
      {nullptr, "relative-home", cwd},          {nullptr, nullptr, cwd},
  };
  for (const auto& c : cases) {
    SetOrUnset("XDG_CONFIG_HOME", c.xdg);
    SetOrUnset("HOME", c.home);
    EXPECT_EQ(GetSettingsFolder(), c.expected)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
  // The lookups only compute paths and create no folder.
  EXPECT_FALSE(fs::exists("/x/config")) << "nothing is created";
}

TEST(Folders, AProgramMayNameItsOwnProductFolder) {
  SetOrUnset("XDG_CONFIG_HOME", "/x/config");
  SetProductFolder("Morva-7-FX");
  const fs::path own = GetSettingsFolder();
  SetProductFolder(kProductFolder);
  EXPECT_EQ(own, "/x/config/Morva-7-FX");
  EXPECT_EQ(GetSettingsFolder(), "/x/config/Morva-7");
}

TEST(Folders, DocumentsFolderFromUserDirsThenHome) {
  const fs::path root = mv7::test::MakeTempDir("docs");
  const fs::path config = root / "config";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ::setenv("HOME", root.c_str(), 1);
  // Without a user-dirs.dirs file under the config folder, the documents folder is HOME/Documents.
  EXPECT_EQ(GetDocumentsFolder(), root / "Documents") << "no user-dirs.dirs";
  std::string error;
  const std::string dirs =
      "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  ASSERT_TRUE(WriteFileBytes(config / "user-dirs.dirs", reinterpret_cast<const uint8_t*>(dirs.data()),
                             dirs.size(), error));
  // The file's $HOME is replaced by the HOME value, so the path lands under root.
  EXPECT_EQ(GetDocumentsFolder(), root / "Dokumente");
  ::unsetenv("HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  // With neither variable set, the current folder is returned.
  EXPECT_EQ(GetDocumentsFolder(), fs::current_path());
}

TEST(Folders, UserDirsLines) {
  const fs::path home = "/home/u";
  const struct {
    const char* text;
    // nullopt means the text names no documents folder.
    std::optional<fs::path> expected;
  } cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Documents\"", home / "Documents"},
      {"  XDG_DOCUMENTS_DIR=\"$HOME/My Docs\"  \r\n", home / "My Docs"},
      {"XDG_DOCUMENTS_DIR=\"/srv/docs\"", fs::path("/srv/docs")},
      {"XDG_DOCUMENTS_DIR=\"$HOME/a\\\"b\"", home / "a\"b"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"", std::nullopt},  // turned off
      {"XDG_DOCUMENTS_DIR=\"$HOME\"", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"relative\"", std::nullopt},
      {"XDG_DOCUMENTS_DIR=$HOME/Documents", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"$HOMEX/y\"", std::nullopt},
      {"# XDG_DOCUMENTS_DIR=\"/a\"", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"/a\"\nXDG_DOCUMENTS_DIR=\"/b\"", fs::path("/b")},
      {"", std::nullopt},
  };
  // These cases fix the rules. The value must be double-quoted and begin with $HOME/ or /, a
  // backslash escapes a quote, and surrounding blanks and CRLF are trimmed. A bare $HOME or $HOME/
  // yields nothing, comment lines are ignored, and the last matching line wins.
  for (const auto& c : cases) EXPECT_EQ(DocumentsDirFromUserDirs(c.text, home), c.expected) << c.text;
}

TEST(Folders, UserDirsFuzzGivesNothingOrAnAbsolutePath) {
  // The seed goes into every failure message so a failing text can be rebuilt.
  const std::uint32_t seed = mv7::test::FuzzSeed("UserDirs fuzz", 20240613);
  std::mt19937 rng(seed);
  const std::string pieces[] = {"XDG_DOCUMENTS_DIR=", "\"",   "$HOME", "/", "\\", "a", " ", "\n", "\r", "#",
                                std::string(1, '\0'), "\xff", "=",     "\t"};
  // Runs stop at 100,000 or after one second, whichever comes first.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (int run = 0; run < 100000 && std::chrono::steady_clock::now() < end; ++run) {
    std::string text;
    const int n = std::uniform_int_distribution<int>(0, 30)(rng);
    for (int i = 0; i < n; ++i)
      text += pieces[std::uniform_int_distribution<int>(0, std::size(pieces) - 1)(rng)];
    const auto got = DocumentsDirFromUserDirs(text, "/home/u");
    if (got) {
      ASSERT_TRUE(got->is_absolute()) << "seed " << seed << ": " << text;
      // NUL pieces in the input must never reach the returned path.
      ASSERT_EQ(got->string().find('\0'), std::string::npos) << "seed " << seed;
    }
  }
}

}  // namespace
