// The path rules: page paths into the preset folder and the refusals that keep them there,
// containment, extensions, names from paths and names made safe for files.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/TestEnv.h"
#include "presets/PresetPaths.h"

namespace mv7::test {
namespace {

namespace fs = std::filesystem;
using namespace presets;

TEST(PresetPaths, PagePathsResolveOnlyInsideTheRoot) {
  const fs::path root = "/home/u/Documents/Morva-7";
  struct Case {
    const char* page;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {"a/b.mvp", "/home/u/Documents/Morva-7/a/b.mvp"},
      {"./a.mvp", "/home/u/Documents/Morva-7/a.mvp"},
      {"a//b.mvp", "/home/u/Documents/Morva-7/a/b.mvp"},
      // "\\" is part of a name, whatever it stands beside: each stays one file in the root.
      {"AC\\DC.mvp", "/home/u/Documents/Morva-7/AC\\DC.mvp"},
      {"Bass\\Acid.mvp", "/home/u/Documents/Morva-7/Bass\\Acid.mvp"},
      {"a\\..\\..\\b.mvp", "/home/u/Documents/Morva-7/a\\..\\..\\b.mvp"},
      {"C:\\x.mvp", "/home/u/Documents/Morva-7/C:\\x.mvp"},
      {"\\\\s\\x.mvp", "/home/u/Documents/Morva-7/\\\\s\\x.mvp"},
      {"", nullptr},
      {"../x.mvp", nullptr},
      {"a/../b.mvp", nullptr},
      {"a/..", nullptr},
      {"/etc/x", nullptr},
  };
  for (const Case& c : cases) {
    const auto got = ResolvePresetPath(root, c.page);
    if (c.expected == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.page << " -> " << got->string();
    } else {
      ASSERT_TRUE(got.has_value()) << c.page;
      EXPECT_EQ(*got, fs::path(c.expected)) << c.page;
    }
  }
  EXPECT_FALSE(ResolvePresetPath(root, std::string("a\0b.mvp", 7)).has_value());
}

TEST(PresetPaths, ContainmentFollowsLinksAndRefusesTheFolderItself) {
  const fs::path root = MakeTempDir("root");
  const fs::path outside = MakeTempDir("outside");
  fs::create_directories(root / "Bass");
  fs::create_directory_symlink(outside, root / "Away");
  EXPECT_EQ(IsInsideFolder(root / "Bass" / "x.mvp", root), fs::path("Bass/x.mvp"));
  EXPECT_EQ(IsInsideFolder(root / "Bass" / ".." / "y.mvp", root), fs::path("y.mvp"));
  EXPECT_FALSE(IsInsideFolder(root, root).has_value());
  EXPECT_FALSE(IsInsideFolder(outside / "x.mvp", root).has_value());
  EXPECT_FALSE(IsInsideFolder(root / "Away" / "x.mvp", root).has_value());  // a link out of the root
  EXPECT_FALSE(IsInsideFolder(root / ".." / "x.mvp", root).has_value());
}

TEST(PresetPaths, ExtensionsAndNames) {
  for (const char* p : {"a.mvp", "a.MVP", "Old/x.mv7p", "x.Mv7P"}) EXPECT_TRUE(HasPresetExtension(p)) << p;
  for (const char* p : {"notes.txt", "a.mvpx", "mvp", ".mvp", "a.mvt", "a"})
    EXPECT_FALSE(HasPresetExtension(p)) << p;

  struct {
    const char* in;
    const char* out;
  } forced[] = {
      {"x", "x.mvp"}, {"x.MVP", "x.MVP"}, {"x.mv7p", "x.mvp"}, {"Pad.v2", "Pad.mvp"}, {"a.b/c", "a.b/c.mvp"}};
  for (const auto& c : forced) {
    fs::path p = c.in;
    ForcePresetExtension(p);
    EXPECT_EQ(p, fs::path(c.out)) << c.in;
  }

  EXPECT_EQ(PatchNameFromPath("Bass/Acid Bass.MVP"), "Acid Bass");
  EXPECT_EQ(PatchNameFromPath("Mallet & Bell/Marimba .mvp"), "Marimba ");
  EXPECT_EQ(PatchNameFromPath("x.tar.mvp"), "x.tar");
  EXPECT_EQ(PatchNameFromPath(".mvp"), ".mvp");  // a leading dot alone is no extension
  EXPECT_EQ(PatchNameFromPath(""), "Init");
  EXPECT_EQ(PatchNameFromPath("a/"), "Init");
}

TEST(PresetPaths, SanitizedNamesLoseOnlyTheForbiddenBytes) {
  EXPECT_EQ(SanitizeFileName("A11: Brass/Strings?"), "A11 BrassStrings");
  EXPECT_EQ(SanitizeFileName(std::string("a\0b\"c*d<e>f|g\\h", 15)), "abcdefgh");
  EXPECT_EQ(SanitizeFileName("Pad\x01 \xc3\xa9t\xc3\xa9"),
            "Pad\x01 \xc3\xa9t\xc3\xa9");  // control and UTF-8 stay
  EXPECT_EQ(SanitizeFileName("/:?"), "");
  EXPECT_EQ(SanitizeFileName(".."), "..");  // harmless once ".mvp" is appended
}

}  // namespace
}  // namespace mv7::test
