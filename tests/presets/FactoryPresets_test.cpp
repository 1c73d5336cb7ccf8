// The factory installation over runs: what is copied, kept and remembered as removed, what a
// broken or unwritable state does, files that cannot be made, failed writes, and two processes
// installing into one empty folder. Small tables show the rules; the embedded table shows the
// real installation (298 files in 10 folders) and that it runs once per process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/TestEnv.h"
#include "midilink/JsonMutator.h"
#include "presets/FactoryPresets.h"
#include "presets/FactoryPresetsState.h"
#include "presets/PresetTestSupport.h"
#include "support/FileIo.h"
#include "support/Folders.h"
#include "support/Logger.h"

namespace mv7::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using presets::FactoryPreset;
using presets::FactorySyncCounts;

const std::string kBig(9000, 'x');  // larger than the write limit of the failing-write test
const FactoryPreset kSmallTable[] = {
    {"Bass/Acid Bass.mvp", "{\"a\": 1}\n"},
    {"Bass/Sub.mvp", "{\"b\": 2}\n"},
    {"Lead/Big Lead.mvp", kBig},
};

std::string LogText() { return ReadText(Logger::Instance().Path()); }

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Every regular file below `root`, relative, with "/".
std::vector<std::string> FilesUnder(const fs::path& root) {
  std::vector<std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

json ReadState(const fs::path& path) { return json::parse(ReadText(path)); }

class FactoryPresetsTest : public ::testing::Test {
 protected:
  FactorySyncCounts Sync(std::span<const FactoryPreset> table = kSmallTable) {
    return presets::SyncFactoryPresets(mRoot, mState, table);
  }
  fs::path mRoot = MakeTempDir("root");
  fs::path mState = presets::FactoryPresetsStatePath();
};

void ExpectCounts(const FactorySyncCounts& c, int copied, int kept, int removed, const char* step) {
  EXPECT_EQ(c.copied, copied) << step;
  EXPECT_EQ(c.kept, kept) << step;
  EXPECT_EQ(c.removed, removed) << step;
}

TEST_F(FactoryPresetsTest, LifecycleOverRuns) {
  const fs::path acid = mRoot / "Bass/Acid Bass.mvp";
  const fs::path own = mRoot / "Bass/Mine.mvp";
  struct Step {
    const char* what;
    std::function<void()> before;
    int copied, kept, removed;
    const char* acidState;  // "" when the entry must be absent
    bool acidPresent;
  };
  const Step steps[] = {
      {"first run", [] {}, 3, 0, 0, "validated", true},
      {"second run", [] {}, 0, 3, 0, "validated", true},
      {"edited and a file of the user's own", [&] { WriteText(acid, "my edit"), WriteText(own, "mine"); }, 0,
       3, 0, "validated", true},
      {"deleted", [&] { fs::remove(acid); }, 0, 2, 1, "removed", false},
      {"still deleted", [] {}, 0, 2, 1, "removed", false},
      {"put back", [&] { WriteText(acid, "back"); }, 0, 3, 0, "validated", true},
      {"deleted, then the state is lost", [&] { fs::remove(acid), fs::remove(mState); }, 1, 2, 0, "validated",
       true},
  };
  for (const Step& s : steps) {
    s.before();
    ExpectCounts(Sync(), s.copied, s.kept, s.removed, s.what);
    const json state = ReadState(mState);
    EXPECT_EQ(state.size(), 3u) << s.what;  // table paths only: the user's own file is not recorded
    EXPECT_EQ(state.value("Bass/Acid Bass.mvp", ""), s.acidState) << s.what;
    EXPECT_EQ(fs::exists(acid), s.acidPresent) << s.what;
    if (std::string(s.what) == "put back") EXPECT_EQ(ReadText(acid), "back");
  }
  EXPECT_EQ(ReadText(mRoot / "Bass/Sub.mvp"), "{\"b\": 2}\n");
  EXPECT_EQ(ReadText(mRoot / "Lead/Big Lead.mvp"), kBig);
  EXPECT_EQ(ReadText(own), "mine");
  EXPECT_EQ(FilesUnder(mRoot), (std::vector<std::string>{"Bass/Acid Bass.mvp", "Bass/Mine.mvp",
                                                         "Bass/Sub.mvp", "Lead/Big Lead.mvp"}));
  EXPECT_EQ(
      CountOf(LogText(), "FactoryPresets: synced (copied=0 kept=2 removed=1) -> " + ::PathToUtf8(mState)), 2);
}

// A factory file renamed between versions: each library ends with the patch under one name at most.
TEST_F(FactoryPresetsTest, ARenamedFactoryFileFollowsTheLibraryAndNeverStandsTwice) {
  const FactoryPreset before[] = {{"Keys/Marimba .mvp", "{\"m\": 1}\n"}};
  const FactoryPreset after[] = {{"Keys/Marimba.mvp", "{\"m\": 1}\n"}};
  const presets::FactoryRename renames[] = {{"Keys/Marimba .mvp", "Keys/Marimba.mvp"}};
  const fs::path oldFile = mRoot / "Keys/Marimba .mvp";
  struct Case {
    const char* what;
    bool installedBefore;
    std::function<void()> then;  // what the musician did before the new version runs
    std::vector<std::string> files;
    const char* newState;
    const char* oldText;  // the old file's text afterwards, "" when it must be gone
  };
  const Case cases[] = {
      {"untouched: moved to the new name", true, [] {}, {"Keys/Marimba.mvp"}, "validated", ""},
      {"edited: keeps its name, the new one is not installed",
       true,
       [&] { WriteText(oldFile, "my edit"); },
       {"Keys/Marimba .mvp"},
       "removed",
       "my edit"},
      {"deleted: stays deleted under either name", true, [&] { fs::remove(oldFile); }, {}, "removed", ""},
      {"a first install: the new name only", false, [] {}, {"Keys/Marimba.mvp"}, "validated", ""},
  };
  for (const Case& c : cases) {
    fs::remove_all(mRoot);
    fs::remove(mState);
    if (c.installedBefore) Sync(before);
    c.then();
    for (int run = 0; run < 2; ++run) {  // the second run changes nothing
      presets::SyncFactoryPresets(mRoot, mState, after, renames);
      EXPECT_EQ(FilesUnder(mRoot), c.files) << c.what << ", run " << run;
      EXPECT_EQ(ReadState(mState), json({{"Keys/Marimba.mvp", c.newState}})) << c.what << ", run " << run;
      EXPECT_EQ(fs::exists(oldFile) ? ReadText(oldFile) : "", c.oldText) << c.what;
    }
  }
  EXPECT_EQ(ReadText(mRoot / "Keys/Marimba.mvp"), "{\"m\": 1}\n");
}

TEST_F(FactoryPresetsTest, AnyFolderOrLinkAtAPathCountsAsPresent) {
  fs::create_directories(mRoot / "Bass/Acid Bass.mvp");
  fs::create_directories(mRoot / "Lead");
  fs::create_symlink(mRoot / "nowhere", mRoot / "Lead/Big Lead.mvp");
  ExpectCounts(Sync(), 1, 2, 0, "folder and dangling link");
  EXPECT_TRUE(fs::is_directory(mRoot / "Bass/Acid Bass.mvp"));
  EXPECT_TRUE(fs::is_symlink(mRoot / "Lead/Big Lead.mvp"));
}

// A broken state counts as empty: everything it called removed is copied again.
TEST_F(FactoryPresetsTest, MalformedArrayOrUnreadableStateCountsAsEmpty) {
  const std::string removedAll =
      R"({"Bass/Acid Bass.mvp": "removed", "Bass/Sub.mvp": "removed", "Lead/Big Lead.mvp": "removed"})";
  struct Case {
    const char* what;
    std::function<void()> make;
    int copied;
  };
  const Case cases[] = {
      {"valid", [&] { WriteText(mState, removedAll); }, 0},
      {"array", [&] { WriteText(mState, "[\"Bass/Sub.mvp\"]"); }, 3},
      {"string", [&] { WriteText(mState, "\"removed\""); }, 3},
      {"truncated", [&] { WriteText(mState, removedAll.substr(0, 40)); }, 3},
      {"values not strings", [&] { WriteText(mState, R"({"Bass/Sub.mvp": 1, "Bass/Acid Bass.mvp": null})"); },
       3},
      {"a folder", [&] { fs::create_directories(mState); }, 3},
  };
  for (const Case& c : cases) {
    fs::remove_all(mRoot);
    fs::remove_all(mState);
    c.make();
    EXPECT_EQ(Sync().copied, c.copied) << c.what;
  }
}

// Seeded mutations of a state: whatever it reads as, the run ends with a state of table paths
// only, "validated" exactly for the files present and "removed" for the rest.
TEST_F(FactoryPresetsTest, FuzzedStatesLeaveAConsistentState) {
  const std::string seed =
      R"({"Bass/Acid Bass.mvp": "removed", "Bass/Sub.mvp": "validated", "Lead/Big Lead.mvp": "removed"})";
  std::mt19937 rng(27031);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (int run = 0; run < 40 || std::chrono::steady_clock::now() < deadline; ++run) {
    fs::remove_all(mRoot);
    WriteText(mState, MutateJsonText(seed, rng));
    const FactorySyncCounts c = Sync();
    ASSERT_EQ(c.copied + c.kept + c.removed, 3);
    const json state = ReadState(mState);
    ASSERT_TRUE(state.is_object());
    ASSERT_EQ(state.size(), 3u);
    for (const FactoryPreset& p : kSmallTable) {
      const std::string value = state.at(std::string(p.path));
      ASSERT_EQ(value, fs::exists(mRoot / p.path) ? "validated" : "removed") << p.path;
    }
  }
}

TEST_F(FactoryPresetsTest, UnwritableStateIsLoggedAndTheFilesStay) {
  // A regular file where the settings folder goes.
  fs::create_directories(GetSettingsFolder().parent_path());
  WriteText(GetSettingsFolder(), "not a folder");
  ExpectCounts(Sync(), 3, 0, 0, "first");
  EXPECT_NE(LogText().find("FactoryPresets: state save failed (Failed to create destination folder: "),
            std::string::npos);
  // The next run, lacking the state, finds the files and keeps them.
  ExpectCounts(Sync(), 0, 3, 0, "second");
  EXPECT_EQ(FilesUnder(mRoot).size(), 3u);
}

TEST_F(FactoryPresetsTest, AFileThatCannotBeMadeGetsNoEntryAndIsTriedAgain) {
  WriteText(mRoot / "Bass", "a regular file where the folder goes");
  ExpectCounts(Sync(), 1, 0, 0, "blocked");
  EXPECT_EQ(ReadState(mState), json({{"Lead/Big Lead.mvp", "validated"}}));
  fs::remove(mRoot / "Bass");
  ExpectCounts(Sync(), 2, 1, 0, "unblocked");
  EXPECT_EQ(ReadText(mRoot / "Bass/Sub.mvp"), "{\"b\": 2}\n");
}

// A write that fails part-way (the file size limit, in a child process) leaves neither the file
// nor a temporary beside it, and no entry; the next run writes it.
TEST_F(FactoryPresetsTest, AFailingWriteLeavesNoFileAndNoEntry) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const FactorySyncCounts c = presets::SyncFactoryPresets(mRoot, mState, kSmallTable);
    ::_exit(c.copied == 2 && c.kept == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(FilesUnder(mRoot), (std::vector<std::string>{"Bass/Acid Bass.mvp", "Bass/Sub.mvp"}));
  EXPECT_FALSE(ReadState(mState).contains("Lead/Big Lead.mvp"));
  ExpectCounts(Sync(), 1, 2, 0, "retry");
  EXPECT_EQ(ReadText(mRoot / "Lead/Big Lead.mvp"), kBig);
}

// The embedded table into an empty preset folder: 298 files in 10 folders, all recorded, the Init
// patch never among them, and the count on the log.
TEST_F(FactoryPresetsTest, TheEmbeddedSetInstallsIntoAnEmptyFolder) {
  presets::SyncFactoryPresets(mRoot);
  const std::vector<std::string> files = FilesUnder(mRoot);
  ASSERT_EQ(files.size(), 298u);
  std::set<std::string> folders;
  for (const std::string& f : files) {
    folders.insert(f.substr(0, f.find('/')));
    EXPECT_NE(f.substr(f.find('/') + 1), "Init.mvp");
  }
  EXPECT_EQ(folders.size(), 10u);
  const json state = ReadState(mState);
  ASSERT_EQ(state.size(), 298u);
  for (const auto& [path, value] : state.items()) EXPECT_EQ(value, "validated") << path;
  for (const FactoryPreset& p : presets::FactoryPresetTable())
    EXPECT_EQ(ReadText(mRoot / PathFromUtf8(std::string(p.path))), p.json) << p.path;
  EXPECT_EQ(
      CountOf(LogText(), "FactoryPresets: synced (copied=298 kept=0 removed=0) -> " + ::PathToUtf8(mState)),
      1);
}

// Listing the library installs once per process: a file deleted after the first listing is not
// brought back by the second, and the log has one sync.
TEST(FactoryPresetsOnce, OneSyncPerProcess) {
  PluginHarness h = MakeMorvaHarness();
  OpenAndRun(h);
  auto refresh = [&] {
    h.Plugin<plugin::Morva7>().HandlePresetAction(R"({"operation":"refreshLibrary"})");
    const PageReplies r = TakeReplies(h);
    return r.libraries.empty() ? json() : r.libraries.back();
  };
  // 298 files, then the built-in Init entry last.
  EXPECT_EQ(refresh().at("patches").size(), 299u);
  const fs::path root = presets::GetPresetRoot();
  ASSERT_TRUE(fs::remove(root / "Bass/Acid Bass.mvp"));
  EXPECT_EQ(refresh().at("patches").size(), 298u);
  EXPECT_FALSE(fs::exists(root / "Bass/Acid Bass.mvp"));
  EXPECT_EQ(CountOf(LogText(), "FactoryPresets: synced"), 1);
  EXPECT_FALSE(fs::exists(root / "Init.mvp"));
}

// Two processes installing into one empty folder at once leave 298 whole files.
TEST(FactoryPresetsOnce, TwoProcessesLeaveWholeFiles) {
  const fs::path root = MakeTempDir("shared");
  pid_t pids[2];
  for (pid_t& pid : pids) {
    pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      presets::SyncFactoryPresets(root);
      ::_exit(0);
    }
  }
  for (const pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(FilesUnder(root).size(), 298u);
  for (const FactoryPreset& p : presets::FactoryPresetTable())
    EXPECT_EQ(ReadText(root / PathFromUtf8(std::string(p.path))), p.json) << p.path;
  EXPECT_EQ(ReadState(presets::FactoryPresetsStatePath()).size(), 298u);
}

}  // namespace
}  // namespace mv7::test
