// The program's run on fakes: the command line, a second start handing over to the first and
// exiting 0, no display, exceptions, and the exit codes of screenshot runs (which never hand
// over to a running instance).
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/MainProgram.h"
#include "common/TestEnv.h"
#include "platform/fakes/AppWindowFake.h"
#include "platform/fakes/DialogsFake.h"
#include "platform/fakes/ManualUiLoop.h"
#include "platform/fakes/ProcessFake.h"

using mv7::app::CommandLine;
using mv7::app::ParseCommandLine;
using mv7::app::RunProgram;
using mv7::platform::LogicalSize;

namespace {

class Host final : public mv7::app::MainWindowHost {
 public:
  LogicalSize EditorSize() const override { return {1180, 760}; }
  LogicalSize EditorMinSize() const override { return {910, 650}; }
  LogicalSize EditorMaxSize() const override { return {100000, 100000}; }
  bool HostMayResize() const override { return true; }
  void OnParentWindowResize(int, int) override {}
  void OpenEditor(mv7::platform::AppWindow&) override {}
  void CloseEditor() override {}
  mv7::app::PreferencesHost* Preferences() override { return nullptr; }
  std::string AudioProblem() const override { return {}; }
  void SaveSettingsIni() override {}
  void StartDevices() override {}
  void AskFirstFrame(std::function<void(bool)> answer) override { answer(true); }
  void WatchFirstFrame(std::function<void()>) override {}
};

// One run of the program with fakes. `duringLoop` plays the user while the loop runs (by default
// the user closes the window at once).
struct ProgramRun {
  mv7::platform::ProcessFake process;
  mv7::platform::ManualUiLoop loop;
  mv7::platform::DialogsFake dialogs;
  mv7::platform::AppWindowFake* window = nullptr;
  bool display = true;
  bool hostThrows = false;
  bool quit = false;
  int hostsMade = 0;
  int crashHandlerInstalls = 0;
  bool unattended = false;
  CommandLine seen;
  std::optional<mv7::platform::RgbaImage> capture;
  std::function<void(ProgramRun&)> duringLoop = [](ProgramRun& r) { r.window->UserClose(); };

  int operator()(const std::vector<std::string>& args) {
    mv7::app::ProgramServices s;
    s.process = &process;
    s.loop = &loop;
    s.dialogs = &dialogs;
    s.initToolkit = [this](std::string& why) {
      why = "DISPLAY is not set";
      return display;
    };
    s.makeHost = [this](const CommandLine& line) -> std::unique_ptr<mv7::app::MainWindowHost> {
      ++hostsMade;
      seen = line;
      if (hostThrows) throw std::runtime_error("no plug-in");
      return std::make_unique<Host>();
    };
    s.makeWindow = [this] {
      auto w = std::make_unique<mv7::platform::AppWindowFake>();
      w->SetCapture(capture);
      window = w.get();
      return w;
    };
    s.setUnattended = [this](bool u) { unattended = u; };
    s.installCrashHandler = [this] { ++crashHandlerInstalls; };
    s.runLoop = [this] {
      duringLoop(*this);
      return true;
    };
    s.quitLoop = [this] { quit = true; };
    return RunProgram(args, s);
  }
};

}  // namespace

TEST(MainProgram, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    const char* path;
    bool noIo;
  };
  const Case cases[] = {
      {{}, "", false},
      {{"--no-io"}, "", true},
      {{"--screenshot", "out.png", "--no-io"}, "out.png", true},
      {{"--screenshot", "my shots/out.png"}, "my shots/out.png", true},  // one argument, spaces and all
      {{"--screenshot"}, "", false},                                     // no path: no screenshot mode
      {{"--screenshot", "--no-io"}, "--no-io", true},                    // the next token is the path
      {{"-psn_0_123", "--NO-IO", "extra"}, "", false},                   // anything else is ignored
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.screenshotPath.string(), c.path) << c.args.size();
    EXPECT_EQ(line.noIo, c.noIo) << c.args.size();
  }
}

TEST(MainProgram, SecondStartHandsOverAndExits) {
  ProgramRun first, second;
  int secondCode = -1;
  first.duringLoop = [&](ProgramRun& r) {
    secondCode = second({});
    r.window->UserCommand(mv7::platform::AppCommand::kQuit);
  };
  EXPECT_EQ(first({}), 0);
  EXPECT_EQ(secondCode, 0);
  EXPECT_EQ(second.hostsMade, 0);
  EXPECT_EQ(second.crashHandlerInstalls, 0);  // a start that hands over touches nothing
  EXPECT_EQ(first.crashHandlerInstalls, 1);
  EXPECT_EQ(second.window, nullptr);
  EXPECT_EQ(first.process.ActivationRequests(), 1);
  EXPECT_EQ(first.window->PresentCount(), 1);
  EXPECT_TRUE(first.quit);

  // The first has released the name: a third start runs.
  ProgramRun third;
  EXPECT_EQ(third({}), 0);
  EXPECT_EQ(third.hostsMade, 1);
}

TEST(MainProgram, NoDisplayExitsNonZeroBeforeMakingAnything) {
  ProgramRun run;
  run.display = false;
  EXPECT_EQ(run({}), 1);
  EXPECT_EQ(run.hostsMade, 0);
  ProgramRun next;  // the name was given back
  EXPECT_EQ(next({}), 0);
}

TEST(MainProgram, HostFailureExitsNonZero) {
  ProgramRun run;
  run.hostThrows = true;
  EXPECT_EQ(run({"--no-io"}), 1);
  EXPECT_TRUE(run.seen.noIo);
}

TEST(MainProgram, ScreenshotExitCodeSaysWhetherTheFileWasWritten) {
  const auto dir = mv7::test::MakeTempDir("shot");
  auto advance = [](ProgramRun& r) { r.loop.Advance(600); };
  {
    ProgramRun run;
    run.capture = mv7::platform::RgbaImage{2, 2, std::vector<std::uint8_t>(16, 128)};
    run.duringLoop = advance;
    EXPECT_EQ(run({"--screenshot", (dir / "a.png").string()}), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "a.png"));
    EXPECT_TRUE(run.seen.noIo);
    EXPECT_TRUE(run.unattended);
  }
  {
    ProgramRun run;  // the capture fails
    run.duringLoop = advance;
    EXPECT_EQ(run({"--screenshot", (dir / "b.png").string()}), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "b.png"));
  }
  {
    ProgramRun run;  // closed by the user before the timer
    run.capture = mv7::platform::RgbaImage{2, 2, std::vector<std::uint8_t>(16, 128)};
    EXPECT_EQ(run({"--screenshot", (dir / "c.png").string()}), 1);
  }
}

TEST(MainProgram, ScreenshotRunDoesNotHandOverToARunningInstance) {
  ProgramRun running;
  mv7::platform::ProcessFake holder;  // holds the program's name, as a running instance would
  ASSERT_EQ(holder.ClaimSingleInstance(mv7::app::ProgramName(), nullptr),
            mv7::platform::InstanceClaim::kFirst);
  const auto dir = mv7::test::MakeTempDir("shot");
  ProgramRun run;
  run.capture = mv7::platform::RgbaImage{2, 2, std::vector<std::uint8_t>(16, 0)};
  run.duringLoop = [](ProgramRun& r) { r.loop.Advance(500); };
  EXPECT_EQ(run({"--screenshot", (dir / "shot.png").string()}), 0);
  EXPECT_EQ(holder.ActivationRequests(), 0);
  EXPECT_EQ(run.hostsMade, 1);
}

TEST(MainProgram, DumpRunsNeedNoDisplayAndDoNotClaimTheName) {
  ProgramRun run;
  run.process.SetEnv("MV7_DUMP_SCHEMA_PATH", "/nonexistent/schema.json");
  run.display = false;
  run.hostThrows = true;  // stands for the plug-in ending the process while it is made
  EXPECT_EQ(run({}), 1);
  EXPECT_EQ(run.hostsMade, 1);
  EXPECT_TRUE(run.unattended);
  mv7::platform::ProcessFake other;
  EXPECT_EQ(other.ClaimSingleInstance(mv7::app::ProgramName(), nullptr),
            mv7::platform::InstanceClaim::kFirst);
}
