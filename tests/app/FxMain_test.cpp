// The real effect program under an X server of its own: its window, titled "Morva-7-FX",
// cannot be resized by the user (its size hints fix one size), a screenshot run writes the
// editor area at 900 x 200, and its settings and its log live apart from the instrument's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/ProgramRun.h"
#include "common/TestEnv.h"
#include "common/TestTime.h"
#include "platform/XvfbServer.h"
#include "support/Logger.h"

#ifdef MV7_FX_PROGRAM_PATH
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace {

#ifdef MV7_FX_PROGRAM_PATH

using mv7::test::FindWindow;
using mv7::test::PngSize;
using mv7::test::ProgramGuard;
using mv7::test::ReadText;
using mv7::test::Spawn;
using mv7::test::Wait;

pid_t Start(const std::vector<std::string>& args, const std::filesystem::path& stderrPath) {
  std::vector<std::string> argv{MV7_FX_PROGRAM_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return Spawn(argv, stderrPath, {}, false);
}

#endif

struct FxProgram : ::testing::Test {
  void SetUp() override {
#ifndef MV7_FX_PROGRAM_PATH
    GTEST_SKIP() << "the effect program is not built in this configuration";
#endif
  }
};

}  // namespace

#ifdef MV7_FX_PROGRAM_PATH

TEST_F(FxProgram, TheWindowHasOneSizeTheUserCannotChange) {
  mv7::test::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.Ok());
  const auto dir = mv7::test::MakeTempDir("fx");
  ProgramGuard guard{Start({"--no-io"}, dir / "stderr.txt")};
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  Window w = 0;
  mv7::test::WaitUntil([&] { return (w = FindWindow(d, DefaultRootWindow(d), "Morva-7-FX")) != 0; },
                       std::chrono::seconds(60), std::chrono::milliseconds(50));
  ASSERT_NE(w, 0u) << ReadText(dir / "stderr.txt");
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(d, w, &hints, &supplied));
  ASSERT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
  EXPECT_EQ(hints.min_width, hints.max_width);
  EXPECT_EQ(hints.min_height, hints.max_height);
  EXPECT_GE(hints.min_width, 900);
  EXPECT_GE(hints.min_height, 200);
  XCloseDisplay(d);
  ::kill(guard.pid, SIGTERM);
  EXPECT_EQ(Wait(guard.pid), 0);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) /
                                      "Morva-7-FX/settings.ini"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) /
                                       "Morva-7/settings.ini"));
}

TEST_F(FxProgram, KeepsItsFilesAndItsCrashReportApartFromTheInstruments) {
  mv7::test::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.Ok());
  const auto dir = mv7::test::MakeTempDir("own");
  const std::filesystem::path config = std::getenv("XDG_CONFIG_HOME");
  // The instrument's folder, as the instrument left it in the same home.
  const std::filesystem::path instrument = config / "Morva-7";
  std::filesystem::create_directories(instrument / "web");
  std::ofstream(instrument / "preferences.json") << "{\"lang\":\"en\"}";
  std::ofstream(instrument / "web" / "index.html") << "the instrument's page";
  ProgramGuard guard{Start({"--no-io"}, dir / "stderr.txt")};
  const std::filesystem::path page = config / "Morva-7-FX" / "web" / "index.html";
  mv7::test::WaitUntil([&] { return std::filesystem::exists(page); }, std::chrono::seconds(60),
                       std::chrono::milliseconds(50));
  ASSERT_TRUE(std::filesystem::exists(page)) << ReadText(dir / "stderr.txt");
  ::kill(guard.pid, SIGSEGV);
  Wait(guard.pid);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(instrument))
    left.push_back(std::filesystem::relative(e.path(), instrument).string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"preferences.json", "web", "web/index.html"}));
  EXPECT_EQ(ReadText(instrument / "web" / "index.html"), "the instrument's page");
  const std::filesystem::path logs = Logger::TempFolder();
  EXPECT_NE(ReadText(logs / "morva7-fx-crash.dmp").find("SIGSEGV"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(logs / "morva7-crash.dmp"));
}

TEST_F(FxProgram, AScreenshotHoldsTheEditorAreaAtNineHundredByTwoHundred) {
  mv7::test::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.Ok());
  const auto dir = mv7::test::MakeTempDir("shot");
  const auto png = dir / "out.png";
  // The instrument program's log, as it would be while that program runs beside this one.
  const std::filesystem::path logs = Logger::TempFolder();
  std::ofstream(logs / "morva7.log") << "the instrument's\n";
  ASSERT_EQ(Wait(Start({"--screenshot", png.string()}, dir / "stderr.txt"), 100000), 0)
      << ReadText(dir / "stderr.txt");
  unsigned w = 0, h = 0;
  ASSERT_TRUE(PngSize(png, w, h));
  EXPECT_EQ(w, 900u);
  EXPECT_EQ(h, 200u);
  // The effect program keeps a log of its own and leaves the instrument's where it is.
  EXPECT_NE(ReadText(logs / "morva7-fx.log").find("logger opened"), std::string::npos);
  EXPECT_EQ(ReadText(logs / "morva7.log"), "the instrument's\n");
  EXPECT_FALSE(std::filesystem::exists(logs / "morva7-prev.log"));
}

#endif
