// The real program, started as a user would, each test under an X server of its own: a
// screenshot run writes a PNG of the editor area at its default size and exits 0 (also under a
// decimal-comma locale) and shows what the editor page draws, an unwritable screenshot exits non-zero, no
// display makes it say so and exit non-zero, a second start hands over to the first and exits, and Ctrl+,
// typed on the keyboard opens the Preferences dialog, whose status line says why a --no-io run lists
// no device.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/ProgramLog.h"
#include "common/ProgramRun.h"
#include "common/TestEnv.h"
#include "common/TestTime.h"
#include "platform/XvfbServer.h"
#include "support/Logger.h"

#ifdef MV7_PROGRAM_PATH
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "common/XKeys.h"
#endif

namespace {

using mv7::test::CountInLog;
using mv7::test::FindWindow;
using mv7::test::LogText;
using mv7::test::PngSize;
using mv7::test::ProgramGuard;
using mv7::test::ReadText;
using mv7::test::Spawn;
using mv7::test::Wait;
using mv7::test::WaitForLog;

#ifdef MV7_PROGRAM_PATH

// Starts the program with `args`; its standard error goes to `stderrPath`.
pid_t Start(const std::vector<std::string>& args, const std::filesystem::path& stderrPath) {
  std::vector<std::string> argv{MV7_PROGRAM_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return Spawn(argv, stderrPath, {}, false);
}

#endif

struct Program : ::testing::Test {
  void SetUp() override {
#ifndef MV7_PROGRAM_PATH
    GTEST_SKIP() << "the program is not built in this configuration";
#endif
  }
};

}  // namespace

#ifdef MV7_PROGRAM_PATH

TEST_F(Program, ScreenshotOfTheEditorAreaAtItsDefaultSize) {
  mv7::test::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.Ok());
  // Under a decimal-comma locale, as a German desktop would start it.
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  std::setlocale(LC_ALL, "C");
  if (german) ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  const auto dir = mv7::test::MakeTempDir("shot");
  const auto png = dir / "out.png";
  const pid_t pid = Start({"--screenshot", png.string(), "--no-io"}, dir / "stderr.txt");
  // The page draws first (its fonts too): on a loaded machine that takes a while.
  ASSERT_EQ(Wait(pid, 100000), 0) << ReadText(dir / "stderr.txt") << LogText();
  unsigned w = 0, h = 0;
  ASSERT_TRUE(PngSize(png, w, h));
  EXPECT_EQ(w, 1180u);
  EXPECT_EQ(h, 760u);

  const std::string log = LogText();
  EXPECT_NE(log.find("Screenshot: wrote " + png.string() + " (1180x760)"), std::string::npos) << log;
  // Taken after the page drew: the editor's panel, not its one background colour.
  EXPECT_NE(log.find("Screenshot: the page's first complete frame came"), std::string::npos) << log;
  int pw = 0, ph = 0, channels = 0;
  stbi_uc* pixels = stbi_load(png.c_str(), &pw, &ph, &channels, 3);
  ASSERT_NE(pixels, nullptr);
  std::set<unsigned> colours;
  for (int y = 0; y < ph; y += 7)
    for (int x = 0; x < pw; x += 7) {
      const stbi_uc* p = pixels + (std::size_t(y) * std::size_t(pw) + std::size_t(x)) * 3;
      colours.insert((unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | unsigned(p[2]));
    }
  stbi_image_free(pixels);
  EXPECT_GE(colours.size(), 24u) << "a flat picture: the page had not drawn";
  EXPECT_NE(log.find("at scale 1.00"), std::string::npos) << log;  // a point, whatever the locale
  EXPECT_EQ(log.find("FATAL"), std::string::npos);
  const std::string ini =
      ReadText(std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Morva-7/settings.ini");
  EXPECT_NE(ini.find("sr=44100\n"), std::string::npos) << ini;
}

TEST_F(Program, ScreenshotShowsTheEditorPage) {
  mv7::test::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.Ok());
  ::setenv("MV7_EDITOR_PAGE", MV7_APP_FIXTURES "/colours.html", 1);
  const auto dir = mv7::test::MakeTempDir("shot");
  const auto png = dir / "page.png";
  const pid_t pid = Start({"--screenshot", png.string(), "--no-io"}, dir / "stderr.txt");
  ASSERT_EQ(Wait(pid, 100000), 0) << ReadText(dir / "stderr.txt") << LogText();
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load(png.c_str(), &w, &h, &channels, 3);
  ASSERT_NE(pixels, nullptr);
  ASSERT_EQ(w, 1180);
  ASSERT_EQ(h, 760);
  auto at = [&](int x, int y) {
    const stbi_uc* p = pixels + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3;
    return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | unsigned(p[2]);
  };
  // The page: red top left, blue bottom right, green elsewhere (the editor area alone is dark).
  EXPECT_EQ(at(100, 100), 0xFF0000u);
  EXPECT_EQ(at(1100, 700), 0x0000FFu);
  EXPECT_EQ(at(1100, 100), 0x00FF00u);
  EXPECT_EQ(at(100, 700), 0x00FF00u);
  stbi_image_free(pixels);
}

TEST_F(Program, ScreenshotThatCannotBeWrittenExitsNonZero) {
  mv7::test::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.Ok());
  const auto dir = mv7::test::MakeTempDir("shot");
  std::ofstream(dir / "a-file") << "x";
  const pid_t pid = Start({"--screenshot", (dir / "a-file" / "out.png").string()}, dir / "stderr.txt");
  EXPECT_EQ(Wait(pid, 100000), 1);
  EXPECT_NE(ReadText(dir / "stderr.txt").find("the screenshot was not written"), std::string::npos);
  EXPECT_NE(LogText().find("Screenshot: "), std::string::npos);
}

TEST_F(Program, WithoutADisplayItSaysSoAndExitsNonZero) {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  const auto dir = mv7::test::MakeTempDir("nodisplay");
  const pid_t pid = Start({"--no-io"}, dir / "stderr.txt");
  EXPECT_EQ(Wait(pid, 60000), 1);
  EXPECT_NE(ReadText(dir / "stderr.txt").find("Morva-7: no display available"), std::string::npos)
      << ReadText(dir / "stderr.txt");
}

TEST_F(Program, SecondStartHandsOverAndCtrlCommaOpensPreferences) {
  mv7::test::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.Ok());
  const auto dir = mv7::test::MakeTempDir("run");
  const pid_t first = Start({"--no-io"}, dir / "first.txt");
  ProgramGuard guard{first};
  ASSERT_TRUE(WaitForLog("MainWindow: editor area")) << LogText();

  // A second start exits by itself, without a window (one with a window would run until it is
  // ended), and the first hears of it.
  EXPECT_EQ(Wait(Start({"--no-io"}, dir / "second.txt"), 60000), 0);
  EXPECT_TRUE(WaitForLog("MainWindow: another start of the program asked for the window")) << LogText();

  Display* d = XOpenDisplay(xvfb.Display().c_str());
  ASSERT_NE(d, nullptr);
  const Window main = FindWindow(d, DefaultRootWindow(d), "Morva-7");
  ASSERT_NE(main, 0u);
  // A key typed before its window has the focus goes elsewhere: typed again until the log says
  // it arrived.
  const auto typeUntil = [&](Window w, KeySym key, bool control, const char* logged, int times) {
    return mv7::test::WaitUntil(
        [&] {
          mv7::test::TypeKey(d, w, key, control ? XK_Control_L : 0);
          return WaitForLog(logged, times, 2000);
        },
        std::chrono::seconds(30), std::chrono::milliseconds(0));
  };
  ASSERT_TRUE(typeUntil(main, XK_comma, true, "Preferences: opened", 1)) << LogText();
  // Started with --no-io, the dialog's status line says why its device lists are empty.
  EXPECT_NE(LogText().find("Preferences: opened; status: Started with --no-io"), std::string::npos)
      << LogText();
  Window prefs = 0;
  ASSERT_TRUE(mv7::test::WaitUntil(
      [&] { return (prefs = FindWindow(d, DefaultRootWindow(d), "Preferences")); }, std::chrono::seconds(30)))
      << "the dialog's window\n"
      << LogText();
  EXPECT_TRUE(typeUntil(prefs, XK_Escape, false, "Preferences: closed with Cancel", 1)) << LogText();

  // A polite end (as a desktop's logout would ask) closes the window normally, also while the
  // Preferences dialog is up (which then ends as Cancel).
  EXPECT_TRUE(typeUntil(main, XK_comma, true, "Preferences: opened", 2)) << LogText();
  XCloseDisplay(d);
  ::kill(first, SIGTERM);
  EXPECT_EQ(Wait(first, 60000), 0) << ReadText(dir / "first.txt");
  guard.pid = -1;
  EXPECT_EQ(CountInLog("FATAL"), 0);
  EXPECT_EQ(CountInLog("Preferences: closed with Cancel"), 2) << LogText();
}

#endif
