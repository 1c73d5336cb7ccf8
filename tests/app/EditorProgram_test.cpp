// The editor's native side in the real program (Morva-7 --no-io under an X server of its own,
// WebKitGTK, GTK's clipboard), with a stand-in page (fixtures/bridge.html) that plays one
// scenario and reports through logged key records: its RequestInit is answered, its resize
// request resizes the window and the next start opens at that size, its forwarded Ctrl then
// Comma opens Preferences, and text travels both ways between it and xclip. On small screens,
// with no window manager and under one that frames the window, the window fits the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/WindowManager.h"

#include <nlohmann/json.hpp>

namespace {

using mv7::test::FindWindow;
using mv7::test::LogFrom;
using mv7::test::LogText;
using mv7::test::ProgramGuard;
using mv7::test::ReadText;
using mv7::test::Spawn;
using mv7::test::Wait;
using mv7::test::WaitForLog;

pid_t StartProgram(const std::filesystem::path& outPath) {
  return Spawn({MV7_PROGRAM_PATH, "--no-io"}, outPath);
}

// A copy of the stand-in page that plays `scenario`, shown by the program in place of its own.
void UseScenario(const std::string& scenario) {
  std::string page = ReadText(MV7_APP_FIXTURES "/bridge.html");
  page.replace(page.find("@SCENARIO@"), 10, scenario);
  const auto file = mv7::test::MakeTempDir("page") / "index.html";
  std::ofstream(file, std::ios::binary) << page;
  ::setenv("MV7_EDITOR_PAGE", file.c_str(), 1);
}

struct EditorProgram : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(mXvfb.Ok());
    mDir = mv7::test::MakeTempDir("run");
  }
  mv7::test::XvfbServer mXvfb;
  std::filesystem::path mDir;
};

TEST_F(EditorProgram, RequestInitIsAnsweredAndAPageResizeIsRememberedForTheNextStart) {
  UseScenario("resize");
  const pid_t first = StartProgram(mDir / "first.txt");
  ProgramGuard guard{first};
  ASSERT_TRUE(WaitForLog("code=mark:variant-2-synth")) << LogText();
  EXPECT_NE(LogText().find("OnMessage[RequestInit]: re-sending initial state to UI"), std::string::npos);
  ASSERT_TRUE(WaitForLog("OnMessage[ResizeEditor APP]: logical=1300x900, current=1180x760")) << LogText();
  // The window really took the size, and it is written 400 ms later.
  ASSERT_TRUE(WaitForLog("logical=1300x900 (DPI 1.00)")) << LogText();
  ASSERT_TRUE(WaitForLog("WindowState: saved editor size 1300x900")) << LogText();
  Display* d = XOpenDisplay(mXvfb.Display().c_str());
  ASSERT_NE(d, nullptr);
  const Window main = FindWindow(d, DefaultRootWindow(d), "Morva-7");
  ASSERT_NE(main, 0u);
  XWindowAttributes attributes{};
  XGetWindowAttributes(d, main, &attributes);
  EXPECT_EQ(attributes.width, 1300);
  EXPECT_GE(attributes.height, 900);
  XCloseDisplay(d);
  ::kill(first, SIGTERM);
  ASSERT_EQ(Wait(first), 0) << ReadText(mDir / "first.txt");
  const auto config = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Morva-7";
  EXPECT_EQ(ReadText(config / "window-state.json"),
            "{\n  \"editorHeight\": 900,\n  \"editorWidth\": 1300\n}\n");

  UseScenario("none");
  const pid_t second = StartProgram(mDir / "second.txt");
  guard.pid = second;
  EXPECT_TRUE(WaitForLog("MainWindow: editor area 1300x900")) << LogText();
  ::kill(second, SIGTERM);
  EXPECT_EQ(Wait(second), 0);
}

// A 1280 x 720 screen at scale 2 (640 x 360 logical) is smaller than the editor's minimum: the
// window opens within the screen, and the user's size in window-state.json outlives the start.
TEST(EditorProgramSmallScreen, TheWindowFitsTheScreenAndTheUsersSizeIsKept) {
  mv7::test::XvfbServer xvfb("1280x720x24");
  ASSERT_TRUE(xvfb.Ok());
  const auto dir = mv7::test::MakeTempDir("run");
  const auto config = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Morva-7";
  std::filesystem::create_directories(config);
  const std::string users = "{\n  \"editorHeight\": 900,\n  \"editorWidth\": 1300\n}\n";
  std::ofstream(config / "window-state.json", std::ios::binary) << users;
  UseScenario("none");
  ::setenv("GDK_SCALE", "2", 1);
  const pid_t pid = StartProgram(dir / "out.txt");
  ::unsetenv("GDK_SCALE");
  ProgramGuard guard{pid};
  ASSERT_TRUE(WaitForLog("code=mark:variant-2-synth")) << LogText();
  ASSERT_TRUE(WaitForLog("MainWindow: editor area 1300x900 cut to")) << LogText();
  // The editor followed the window at the size it took, within 640 x 360 logical.
  ASSERT_TRUE(WaitForLog("(DPI 2.00)")) << LogText();
  Display* d = XOpenDisplay(xvfb.Display().c_str());
  ASSERT_NE(d, nullptr);
  const Window main = FindWindow(d, DefaultRootWindow(d), "Morva-7");
  ASSERT_NE(main, 0u);
  XWindowAttributes attributes{};
  XGetWindowAttributes(d, main, &attributes);
  XCloseDisplay(d);
  EXPECT_LE(attributes.width, 1280);
  EXPECT_LE(attributes.height, 720);
  EXPECT_GE(attributes.height, 600) << "the window takes the screen's height";
  ::kill(pid, SIGTERM);
  ASSERT_EQ(Wait(pid), 0) << ReadText(dir / "out.txt");
  EXPECT_EQ(ReadText(config / "window-state.json"), users) << LogText();
}

// Under a window manager that adds a title bar once the window shows: at scale 2 on a 1280 x 720
// screen the whole framed window, title bar to the bottom margin, lies within the work area; at
// scale 1 on a larger screen the user's size fits and stays, and comes back after the window was
// maximised (its frame then changes). Both keep window-state.json.
TEST(EditorProgramFramed, TheFramedWindowLiesWithinTheWorkAreaAndTheUsersSizeIsKept) {
  struct Case {
    const char* screen;
    const char* scale;
    bool cut;  // the user's size is larger than the room
  };
  const std::string users = "{\n  \"editorHeight\": 900,\n  \"editorWidth\": 1300\n}\n";
  for (const Case& c : {Case{"1280x720x24", "2", true}, Case{"1920x1080x24", "1", false}}) {
    SCOPED_TRACE(std::string(c.screen) + " at scale " + c.scale);
    mv7::test::XvfbServer xvfb(c.screen);
    ASSERT_TRUE(xvfb.Ok());
    mv7::test::WindowManager wm;
    ASSERT_TRUE(wm.Ok()) << "openbox did not start";
    const auto dir = mv7::test::MakeTempDir("run");
    const auto config = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Morva-7";
    std::filesystem::create_directories(config);
    std::ofstream(config / "window-state.json", std::ios::binary) << users;
    UseScenario("none");
    std::filesystem::remove(Logger::TempFolder() + "/morva7.log");  // the last case's
    ::setenv("GDK_SCALE", c.scale, 1);
    const pid_t pid = StartProgram(dir / "out.txt");
    ::unsetenv("GDK_SCALE");
    ProgramGuard guard{pid};
    ASSERT_TRUE(WaitForLog(std::string("(DPI ") + c.scale + ".00)")) << LogText();

    Display* d = XOpenDisplay(xvfb.Display().c_str());
    ASSERT_NE(d, nullptr);
    const mv7::test::ScreenRect area = mv7::test::WorkArea(d);
    Window main = 0;
    mv7::test::ScreenRect outer, client;
    const bool within = mv7::test::WaitUntil(
        [&] {
          if (!main) main = FindWindow(d, DefaultRootWindow(d), "Morva-7");
          if (!main) return false;
          outer = mv7::test::OnScreen(d, main, true);
          client = mv7::test::OnScreen(d, main, false);
          return outer.height > client.height && area.Holds(outer);
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(within) << "work area " << area.width << "x" << area.height << "+" << area.x << "+" << area.y
                        << ", frame " << outer.width << "x" << outer.height << "+" << outer.x << "+"
                        << outer.y << ", client area " << client.width << "x" << client.height << "+"
                        << client.x << "+" << client.y;
    if (c.cut) {
      EXPECT_GE(client.Bottom(), area.Bottom() - 40) << "the window takes the work area's height";
    } else {
      EXPECT_EQ(client.width, 1300);
      EXPECT_EQ(LogText().find("cut to"), std::string::npos) << LogText();
      // Maximised (the frame loses its borders) and restored: the user's size comes back, and
      // the frame's changes cut nothing (the window manager says them before the new size).
      const auto clientNow = [&] { return mv7::test::OnScreen(d, main, false); };
      const LogFrom beforeMaximising{LogText().size()};
      mv7::test::AskMaximised(d, main, true);
      EXPECT_TRUE(
          WaitForLog("OnParentWindowResize: arg=" + std::to_string(area.width) + "x", beforeMaximising))
          << LogText();
      mv7::test::AskMaximised(d, main, false);
      EXPECT_TRUE(WaitForLog("OnParentWindowResize: arg=1300x900", beforeMaximising)) << LogText();
      EXPECT_EQ(LogText().find("cut to", beforeMaximising.at), std::string::npos) << LogText();
      // The program's log can say the size before the X server has it: wait for the server.
      EXPECT_TRUE(mv7::test::WaitUntil(
          [&] { return clientNow().width == 1300 && clientNow().height == client.height; },
          std::chrono::seconds(10)))
          << "client area " << clientNow().width << "x" << clientNow().height << ", before maximising "
          << client.width << "x" << client.height;
      EXPECT_TRUE(mv7::test::WaitUntil([&] { return ReadText(config / "window-state.json") == users; },
                                       std::chrono::seconds(30)))
          << ReadText(config / "window-state.json");
    }
    XCloseDisplay(d);
    ::kill(pid, SIGTERM);
    ASSERT_EQ(Wait(pid), 0) << ReadText(dir / "out.txt");
    EXPECT_EQ(ReadText(config / "window-state.json"), users) << LogText();
  }
}

TEST_F(EditorProgram, ForwardedControlThenCommaOpensPreferences) {
  UseScenario("keys");
  const pid_t pid = StartProgram(mDir / "out.txt");
  ProgramGuard guard{pid};
  ASSERT_TRUE(WaitForLog("mode=send code=Comma")) << LogText();
  EXPECT_TRUE(WaitForLog("Preferences: opened")) << LogText();
  ::kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 0) << ReadText(mDir / "out.txt");
}

TEST_F(EditorProgram, ClipboardTextTravelsBothWaysAndAPictureReadsEmpty) {
  UseScenario("clipboard");
  const pid_t pid = StartProgram(mDir / "out.txt");
  ProgramGuard guard{pid};
  ASSERT_TRUE(WaitForLog("code=mark:written")) << LogText();
  // The page's text, read by another program.
  const pid_t reader = Spawn({"xclip", "-selection", "clipboard", "-o"}, mDir / "read.txt");
  ASSERT_EQ(Wait(reader, 30000), 0);
  EXPECT_EQ(ReadText(mDir / "read.txt"), "\xC3\x84\xE2\x82\xAC");
  EXPECT_TRUE(WaitForLog("code=clip:\xC3\x84\xE2\x82\xAC\n")) << LogText();

  // Another program's text, read by the page.
  std::ofstream(mDir / "text.txt", std::ios::binary) << "from xclip";
  std::size_t mark = LogText().size();
  const pid_t writer =
      Spawn({"xclip", "-quiet", "-selection", "clipboard", "-i"}, mDir / "w1.txt", mDir / "text.txt");
  ProgramGuard writerGuard{writer};
  EXPECT_TRUE(WaitForLog("code=clip:from xclip\n", LogFrom{mark})) << LogText().substr(mark);

  // A picture only: the page gets an empty answer.
  static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0};
  std::ofstream(mDir / "pic.png", std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
  mark = LogText().size();
  const pid_t picture = Spawn({"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i"},
                              mDir / "w2.txt", mDir / "pic.png");
  ProgramGuard pictureGuard{picture};
  EXPECT_TRUE(WaitForLog("code=clip:\n", LogFrom{mark})) << LogText().substr(mark);
  ::kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 0) << ReadText(mDir / "out.txt");
}

// Distinct colours on a grid over the window: a page that drew its panel shows many, a page
// that has not drawn shows its one background.
int ColoursShown(Display* d, Window w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a) || a.width < 64 || a.height < 64) return 0;
  XImage* image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return 0;
  std::set<unsigned long> colours;
  for (int y = 0; y < a.height; y += 7)
    for (int x = 0; x < a.width; x += 7) colours.insert(XGetPixel(image, x, y));
  XDestroyImage(image);
  return static_cast<int>(colours.size());
}

TEST_F(EditorProgram, TheProgramsOwnPageStartsAndDrawsWithoutAnError) {
  ::unsetenv("MV7_EDITOR_PAGE");
  const pid_t pid = StartProgram(mDir / "out.txt");
  ProgramGuard guard{pid};
  // The probe runs with the initial state, when the page has loaded.
  ASSERT_TRUE(WaitForLog("Viewport: {", 1, 60000)) << LogText();
  const std::string log = LogText();
  const std::size_t at = log.find("Viewport: {") + 10;
  const auto probe = nlohmann::json::parse(log.substr(at, log.find('\n', at) - at), nullptr, false);
  ASSERT_TRUE(probe.is_object()) << log.substr(at);
  EXPECT_TRUE(probe["err"].is_null()) << probe.dump() << "\n" << log;
  EXPECT_GE(probe["rootKids"].get<int>(), 0) << "the page's root element is there";
  EXPECT_EQ(probe["ua"].get<std::string>().find("Mac"), std::string::npos) << probe.dump();
  EXPECT_EQ(probe["iw"], 1180);
  EXPECT_EQ(probe["ih"], 760);

  // Its first render waits for the fonts: the panel is drawn in the seconds after the load.
  Display* d = XOpenDisplay(mXvfb.Display().c_str());
  ASSERT_NE(d, nullptr);
  const Window main = FindWindow(d, DefaultRootWindow(d), "Morva-7");
  ASSERT_NE(main, 0u);
  int colours = 0;
  mv7::test::WaitUntil([&] { return (colours = ColoursShown(d, main)) >= 24; }, std::chrono::seconds(60),
                       std::chrono::milliseconds(250));
  XCloseDisplay(d);
  EXPECT_GE(colours, 24) << "the window shows the page's background only";
  ::kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 0) << ReadText(mDir / "out.txt");
}

}  // namespace

#endif
