// The library listing and its entries: what is listed and how it sorts, "isWhole", entries of
// files outside the root and of tones, link loops, and imported patch files.
#include "presets/PresetLibrary.h"
#include "PresetTestSupport.h"

namespace mv7::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace presets;

// The smallest patch text, with keyMode spliced in raw, so a test can give it as a number, an
// integer or a quoted string.
std::string PatchWithKeyMode(const std::string& keyMode) {
  return R"({"format":"com.morva7.patch","kind":"patch","patch":{"params":{"patch.keyMode":)" + keyMode +
         "}}}";
}

TEST(PresetLibrary, ListsPatchFilesSortedBytewiseWithTheirKeyMode) {
  const fs::path root = MakeTempDir("root");
  // The setup covers a mixed-case extension, a backslash name that is not JSON, a non-preset
  // extension, a folder named like a preset, a link to a file and a folder link back to the root.
  WriteText(root / "Bass/Acid Bass.MVP", PatchWithKeyMode("0.1"));
  WriteText(root / "Bass/a.mvp", PatchWithKeyMode("0.2"));
  WriteText(root / "Bass/Z.mvp", PatchWithKeyMode("0.16666666666666666"));
  WriteText(root / "Bass A/B.mvp", PatchWithKeyMode("0"));
  WriteText(root / "Old/x.mv7p", PatchWithKeyMode("\"0\""));
  WriteText(root / "Back\\slash.mvp", "not json");
  WriteText(root / "notes.txt", PatchWithKeyMode("0"));
  fs::create_directories(root / "Folder.mvp");
  fs::create_symlink(root / "Bass/a.mvp", root / "Link.mvp");
  fs::create_directory_symlink(root, root / "Loop");  // never followed

  const json list = ListPresetFolder(root);
  std::vector<std::string> paths;
  for (const json& e : list) paths.push_back(e["path"]);
  // In byte order "Back" precedes "Bass", a space precedes '/', so "Bass A/" precedes "Bass/", and
  // 'A' < 'Z' < 'a'. The file link is listed, while folders and the looping link are not.
  EXPECT_EQ(paths, (std::vector<std::string>{"Back\\slash.mvp", "Bass A/B.mvp", "Bass/Acid Bass.MVP",
                                             "Bass/Z.mvp", "Bass/a.mvp", "Link.mvp", "Old/x.mv7p"}));
  auto entry = [&](const std::string& path) {
    for (const json& e : list)
      if (e["path"] == path) return e;
    return json();
  };
  // The figures in the comments below are keyMode times 3: 0.1 gives 0.3, which rounds to 0, so
  // this entry is whole, while 0.2 and 0.1666… round to 1 and are not.
  EXPECT_EQ(entry("Bass/Acid Bass.MVP"),
            (json{{"name", "Acid Bass"}, {"path", "Bass/Acid Bass.MVP"}, {"isWhole", true}}));
  EXPECT_EQ(entry("Bass/a.mvp")["isWhole"], false);       // 0.6 is nearest to 1
  EXPECT_EQ(entry("Bass/Z.mvp")["isWhole"], false);       // 0.5 goes away from zero
  EXPECT_EQ(entry("Bass A/B.mvp")["isWhole"], true);      // an integer counts
  EXPECT_EQ(entry("Old/x.mv7p")["isWhole"], false);       // not a number
  EXPECT_EQ(entry("Back\\slash.mvp")["isWhole"], false);  // unreadable files are still listed
  EXPECT_EQ(entry("Back\\slash.mvp")["name"], "Back\\slash");

  // Every listed path leads back to its own file, a "\\" in a name included.
  for (const json& e : list) {
    // Resolving a listed path and building an entry from the resulting file must give the same
    // path back.
    const auto file = ResolvePresetPath(root, e["path"]);
    ASSERT_TRUE(file.has_value()) << e["path"];
    EXPECT_TRUE(fs::is_regular_file(*file)) << e["path"];
    EXPECT_EQ(MakeFileEntry(*file, root)["path"], e["path"]);
  }
}

TEST(PresetLibrary, TheMessageEndsWithInitAndAMissingRootGivesOnlyInit) {
  const fs::path root = MakeTempDir("root");
  WriteText(root / "P.mvp", PatchWithKeyMode("1"));
  const json message = BuildPresetLibrary(root);
  EXPECT_EQ(message["presetRoot"], root.string());
  ASSERT_EQ(message["patches"].size(), 2u);
  // Init is added after the files, as a built-in entry.
  EXPECT_EQ(message["patches"][1], (json{{"name", "Init"}, {"path", "builtin:init"}, {"isBuiltin", true}}));

  // A missing root is no error; the list then holds only the built-in entry.
  const json none = BuildPresetLibrary(root / "missing");
  EXPECT_EQ(none["patches"], json::array({MakeBuiltinInitEntry()}));
}

TEST(PresetLibrary, EntriesOfFilesOutsideTheRootAndOfTones) {
  const fs::path root = MakeTempDir("root");
  const fs::path other = MakeTempDir("other");
  // A file outside the root keeps its absolute path and is marked external.
  EXPECT_EQ(MakeFileEntry(other / "Pad.mvp", root),
            (json{{"name", "Pad"}, {"path", (other / "Pad.mvp").string()}, {"isExternal", true}}));
  EXPECT_EQ(MakeFileEntry(root / "Keys" / "EP.mvp", root), (json{{"name", "EP"}, {"path", "Keys/EP.mvp"}}));

  // An embedded tone path is "embedded:" plus the source path, "#" and the slot; with no name or
  // path, the slot gives the name and "scratch" stands in the path.
  EXPECT_EQ(MakeEmbeddedToneEntry("EP", json{{"path", "Keys/EP.mvp"}}, "lower"),
            (json{{"name", "EP"}, {"path", "embedded:Keys/EP.mvp#lower"}, {"isEmbedded", true}}));
  EXPECT_EQ(MakeEmbeddedToneEntry("", json::object(), "upper"),
            (json{{"name", "upper"}, {"path", "embedded:scratch#upper"}, {"isEmbedded", true}}));
}

TEST(PresetLibrary, ImportedPatchFilesGetCleanNames) {
  const fs::path dir = MakeTempDir("import");
  const json doc = json::parse(PatchWithKeyMode("1"));
  // Forbidden bytes are removed, so "A/B" gives AB.mvp and "C: x?" gives "C x.mvp"; an empty name,
  // or one left empty after removal, is refused.
  EXPECT_TRUE(WritePatchFile(dir, "A/B", doc));
  EXPECT_TRUE(WritePatchFile(dir / "new", "C: x?", doc));  // folders are made
  EXPECT_FALSE(WritePatchFile(dir, "", doc));
  EXPECT_FALSE(WritePatchFile(dir, "?*", doc));
  EXPECT_EQ(json::parse(ReadText(dir / "AB.mvp")), doc);
  EXPECT_TRUE(fs::exists(dir / "new" / "C x.mvp"));
  // dir holds only AB.mvp and the folder "new".
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace mv7::test
