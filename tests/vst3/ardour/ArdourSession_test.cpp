// The instrument in Ardour (Debian's ardour7-lua, headless): on a JACK server of the test's own,
// a MIDI track gets the plug-in as its instrument, a parameter is set, a preset saved, the
// parameter changed and the preset recalled; the value read back is the saved one, and Ardour
// holds the preset as unmodified (a change the plug-in reports after a load would mark it). A
// host that calls back into the plug-in while it recalls a preset would hang here: the run is
// bounded. GLib's criticals are fatal in the scanner and the session.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "common/JackServer.h"
#include "common/ProgramRun.h"
#include "common/TestEnv.h"

namespace mv7::test {
namespace {

constexpr const char* kArdourLua = "/usr/bin/ardour7-lua";
constexpr const char* kScanner = "/usr/lib/ardour7/ardour-vst3-scanner";
constexpr int kRunLimitMs = 180000;  // a run takes seconds; a hang is killed here

// The number after "STEP <what> " in the script's output, or NaN.
double StepValue(const std::string& output, const std::string& what) {
  std::smatch m;
  if (!std::regex_search(output, m, std::regex("STEP " + what + " (-?[0-9.]+)"))) return std::nan("");
  return std::stod(m[1].str());
}

// What a saved session says of the plug-in's preset: the last one recalled, and whether Ardour
// saw a value change since ("1"); empty strings when the file lacks them.
struct PresetMark {
  std::string label, modified;
};

PresetMark ReadPresetMark(const std::filesystem::path& sessionFile) {
  const std::string text = ReadText(sessionFile);
  std::smatch m;
  if (!std::regex_search(
          text, m,
          std::regex("last-preset-label=\"([^\"]*)\"[^>]*parameter-changed-since-last-preset=\"([^\"]*)\"")))
    return {};
  return {m[1].str(), m[2].str()};
}

TEST(ArdourSession, APresetRecalledGivesItsValueBackAndReadsAsUnmodified) {
  ASSERT_TRUE(std::filesystem::exists(kArdourLua) && std::filesystem::exists(kScanner))
      << "tools/deps installs the ardour package";
  JackServer jack(48000, 256);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();

  // Ardour looks for VST 3 bundles in ~/.vst3 (HOME is the test's own). Its Lua session reads
  // only what the scanner has cached under the bundle's full path: the scanner runs first.
  const std::filesystem::path home = std::getenv("HOME");
  const std::filesystem::path installed = home / ".vst3" / "Morva7.vst3";
  std::filesystem::create_directories(installed.parent_path());
  std::filesystem::copy(MV7_VST3_BUNDLE, installed, std::filesystem::copy_options::recursive);
  // A cache is taken only when it is newer than the bundle, to the second: the copy is dated back.
  const auto before = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(installed))
    std::filesystem::last_write_time(entry.path(), before);
  std::filesystem::last_write_time(installed, before);
  const std::filesystem::path work = MakeTempDir("ardour");
  ::setenv("LD_LIBRARY_PATH", "/usr/lib/ardour7", 1);  // for the scanner, as Ardour starts it
  // A GLib critical ends the scanner or the session (the module's own main context runs in
  // both): a source removed twice or a context misused fails the run.
  ::setenv("G_DEBUG", "fatal-criticals", 1);
  const pid_t scanner = Spawn({kScanner, "-f", installed.string()}, work / "scanner.out");
  ASSERT_GT(scanner, 0);
  ProgramGuard scannerGuard{scanner};
  ASSERT_EQ(Wait(scanner, kRunLimitMs), 0) << ReadText(work / "scanner.out");

  ::setenv("MV7_SESSION_FOLDER", (work / "session").c_str(), 1);
  ::setenv("MV7_PLUGIN_NAME", "Morva-7", 1);
  ::setenv("MV7_PARAM_LABEL", "Tune", 1);
  ::setenv("MV7_SAVED_VALUE", "0.625", 1);
  ::setenv("MV7_CHANGED_VALUE", "0.2", 1);
  const std::filesystem::path output = work / "ardour.out";
  const pid_t pid = Spawn({kArdourLua, MV7_ARDOUR_SCRIPT}, output);
  ASSERT_GT(pid, 0);
  ProgramGuard guard{pid};
  const int status = Wait(pid, kRunLimitMs);
  const std::string text = ReadText(output);
  ASSERT_NE(status, -1) << "Ardour did not finish within " << kRunLimitMs / 1000 << " s\n" << text;
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("STEP found"), std::string::npos) << text;
  EXPECT_NEAR(StepValue(text, "set"), 0.625, 1e-4) << text;
  EXPECT_NEAR(StepValue(text, "changed"), 0.2, 1e-4) << text;
  EXPECT_NEAR(StepValue(text, "recalled"), 0.625, 1e-4) << text;
  EXPECT_NE(text.find("STEP closed"), std::string::npos) << text;

  // Ardour's own record of the preset: the last one recalled, and whether a value changed since.
  // (Saving a preset does not make it Ardour's current one; a value set still reads as a change.)
  EXPECT_EQ(ReadPresetMark(work / "session" / "changed.ardour").modified, "1")
      << "the session's file does not show what Ardour holds";
  const PresetMark recalledMark = ReadPresetMark(work / "session" / "preset-recall.ardour");
  EXPECT_EQ(recalledMark.label, "T25");
  EXPECT_EQ(recalledMark.modified, "0") << "the preset reads as modified right after its recall";
}

}  // namespace
}  // namespace mv7::test
