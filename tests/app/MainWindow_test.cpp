// The main window's behaviour on the fake window, dialogs and clock: opening sizes the editor
// area to the editor, limits and resizing (minimising does not resize the editor), Preferences
// (OK writes settings.ini, Cancel does not), Quit and the close box, the screenshot timer, and a
// window manager's frame that leaves less room.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/Preferences.h"
#include "common/TestEnv.h"
#include "platform/fakes/AppWindowFake.h"
#include "platform/fakes/DialogsFake.h"
#include "platform/fakes/ManualUiLoop.h"
#include "support/Logger.h"

using mv7::app::MainWindow;
using mv7::platform::AppCommand;
using mv7::platform::LogicalSize;
using mv7::platform::PrefsButton;
using mv7::platform::SizeKind;

namespace {

// A Preferences host with nothing to choose (as with --no-io).
class EmptyPrefsHost final : public mv7::app::PreferencesHost {
 public:
  mv7::app::StandaloneSettings settings, start, active;
  mv7::app::StandaloneSettings& Settings() override { return settings; }
  mv7::app::StandaloneSettings& DialogStartSettings() override { return start; }
  const mv7::app::StandaloneSettings& ActiveSettings() const override { return active; }
  std::vector<mv7::app::AudioDriverChoice> AudioDrivers() const override { return {{"Plain"}}; }
  void ListAudioDevices() override {}
  std::vector<mv7::app::AudioDeviceDetails> InputDevices() const override { return {}; }
  std::vector<mv7::app::AudioDeviceDetails> OutputDevices() const override { return {}; }
  bool ReopenAudio() override { return true; }
  bool AudioStreamRunning() const override { return false; }
  std::string AudioProblem() const override { return {}; }
  void OpenDriverControlPanel() override {}
  bool HasMidi() const override { return false; }
  bool MidiServerGone() const override { return false; }
  void ProbeMidiIO() override {}
  std::vector<std::string> MidiInputNames() const override { return {}; }
  std::vector<std::string> MidiOutputNames() const override { return {}; }
  bool SelectMidiOutput(const std::string&) override { return false; }
  std::vector<std::string> SelectMidiInputs(const std::vector<std::string>&) override { return {}; }
  void SaveSettingsIni() override {}
  std::string LinkInPortInUse() const override { return {}; }
  std::string LinkOutPortInUse() const override { return {}; }
  std::uint64_t DeviceRevision() const override { return 0; }
};

class FakeHost final : public mv7::app::MainWindowHost {
 public:
  LogicalSize size{1180, 760};
  bool mayResize = true;
  std::vector<LogicalSize> resizes;
  int opened = 0, closed = 0, saves = 0;
  mv7::platform::AppWindow* window = nullptr;
  EmptyPrefsHost prefs;
  bool hasPrefs = true;

  LogicalSize EditorSize() const override { return size; }
  LogicalSize EditorMinSize() const override { return {910, 650}; }
  LogicalSize EditorMaxSize() const override { return {100000, 100000}; }
  bool HostMayResize() const override { return mayResize; }
  void OnParentWindowResize(int w, int h) override {
    resizes.push_back({w, h});
    size = {w, h};
  }
  void OpenEditor(mv7::platform::AppWindow& w) override {
    ++opened;
    window = &w;
  }
  void CloseEditor() override { ++closed; }
  mv7::app::PreferencesHost* Preferences() override { return hasPrefs ? &prefs : nullptr; }
  void SaveSettingsIni() override { ++saves; }
  std::string AudioProblem() const override { return audioProblem; }
  std::string audioProblem;
  // The page's answer: drawn or not yet (answered at once, as a page that was asked).
  bool drawn = true;
  int frameAsks = 0;
  void AskFirstFrame(std::function<void(bool)> answer) override {
    ++frameAsks;
    answer(drawn);
  }
  // The devices: started once; the editor was open by then.
  int devicesStarted = 0;
  int openedWhenDevicesStarted = 0;
  void StartDevices() override {
    ++devicesStarted;
    openedWhenDevicesStarted = opened;
  }
  // The page's own word that it drew.
  std::function<void()> pageSaysDrawn;
  void WatchFirstFrame(std::function<void()> drawn) override { pageSaysDrawn = std::move(drawn); }
  // The device watch's word that the audio went or came back.
  std::function<void()> audioChanged;
  void WatchAudio(std::function<void()> changed) override { audioChanged = std::move(changed); }
};

mv7::platform::RgbaImage Checkerboard(int w, int h) {
  mv7::platform::RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t(w * h * 4))};
  for (int i = 0; i < w * h; ++i) {
    const std::uint8_t v = ((i % w + i / w) % 2) ? 255 : 0;
    img.pixels[std::size_t(i * 4)] = v;
    img.pixels[std::size_t(i * 4 + 1)] = 40;
    img.pixels[std::size_t(i * 4 + 2)] = 200;
    img.pixels[std::size_t(i * 4 + 3)] = 0;
  }
  return img;
}

struct MainWindowTest : ::testing::Test {
  mv7::platform::AppWindowFake window;
  mv7::platform::DialogsFake dialogs;
  mv7::platform::ManualUiLoop loop;
  FakeHost host;
  int closedCalls = 0;

  std::unique_ptr<MainWindow> Make(std::filesystem::path screenshot = {}) {
    return std::make_unique<MainWindow>(window, dialogs, loop, host, std::move(screenshot),
                                        [this] { ++closedCalls; });
  }
};

}  // namespace

TEST_F(MainWindowTest, OpeningPutsTheEditorInTheWindowAtItsSizeAndLimits) {
  auto main = Make();
  main->Open();
  EXPECT_EQ(host.opened, 1);
  ASSERT_NE(host.window, nullptr);
  EXPECT_EQ(host.window->EditorParent(), window.EditorParent()) << "the editor goes in this window";
  EXPECT_EQ(window.EditorAreaSize(), (LogicalSize{1180, 760}));
  EXPECT_EQ(window.MinimumLimit(), (LogicalSize{910, 650}));
  EXPECT_EQ(window.MaximumLimit(), (LogicalSize{100000, 100000}));
  EXPECT_EQ(window.ShowCount(), 1);
  loop.Advance(0);                        // the devices open on the loop
  EXPECT_EQ(loop.ActiveTimerCount(), 0);  // the page drew at once: nothing left to wait for
}

TEST_F(MainWindowTest, TheLogSaysWhenTheWindowShowedAndWhenThePageFirstDrewThenStopsAsking) {
  const auto logged = [](const std::string& text) {
    std::ifstream in(Logger::Instance().Path());
    for (std::string line; std::getline(in, line);) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  };
  host.drawn = false;
  auto main = Make();
  main->Open();
  EXPECT_TRUE(logged("Startup: window shown at "));
  loop.Advance(1000);
  EXPECT_FALSE(logged("Startup: first complete frame at "));
  host.drawn = true;
  loop.Advance(MainWindow::kFirstFramePollMs);
  EXPECT_TRUE(logged("Startup: first complete frame at "));
  const int asks = host.frameAsks;
  loop.Advance(1000);
  EXPECT_EQ(host.frameAsks, asks);
  EXPECT_EQ(loop.ActiveTimerCount(), 0);
  EXPECT_TRUE(main->IsOpen()) << "no screenshot: the window stays";

  // A page that never draws is asked for a minute, then no more, and the window stays.
  host.drawn = false;
  main = Make();
  main->Open();
  loop.Advance(MainWindow::kFirstFrameLimitMs);
  EXPECT_TRUE(logged("Startup: the page showed no complete frame within 60000 ms"));
  EXPECT_EQ(loop.ActiveTimerCount(), 0);
  EXPECT_TRUE(main->IsOpen());
}

TEST_F(MainWindowTest, TheDevicesOpenOnceThePageHasDrawnOrAfterAFewSecondsWithoutIt) {
  host.drawn = false;
  auto main = Make();
  main->Open();
  loop.Advance(1000);
  EXPECT_EQ(host.devicesStarted, 0) << "the page has not drawn";
  ASSERT_TRUE(host.pageSaysDrawn);
  host.pageSaysDrawn();
  EXPECT_EQ(host.devicesStarted, 0) << "not inside the view's answer";
  loop.Advance(0);
  EXPECT_EQ(host.devicesStarted, 1);
  EXPECT_EQ(host.openedWhenDevicesStarted, 1) << "the editor first";
  host.pageSaysDrawn();  // a page loaded again says it again
  loop.Advance(MainWindow::kDevicesLatestMs * 2);
  EXPECT_EQ(host.devicesStarted, 1) << "once";

  main = Make();
  main->Open();
  loop.Advance(MainWindow::kDevicesLatestMs - 1);
  EXPECT_EQ(host.devicesStarted, 1);
  loop.Advance(1);
  EXPECT_EQ(host.devicesStarted, 2) << "a page that does not draw keeps them waiting no longer";

  // The page asked and answering that it drew does as much.
  host.drawn = true;
  main = Make();
  main->Open();
  loop.Advance(0);
  EXPECT_EQ(host.devicesStarted, 3);

  // A window closed before then opens nothing.
  main = Make();
  main->Open();
  main->Close();
  loop.Advance(MainWindow::kDevicesLatestMs * 2);
  EXPECT_EQ(host.devicesStarted, 3);
}

TEST_F(MainWindowTest, ThePagesOwnWordEndsTheStartWithoutWaitingForTheNextAsk) {
  const auto logged = [](const std::string& text) {
    std::ifstream in(Logger::Instance().Path());
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
    return n;
  };
  const int before = logged("Startup: first complete frame at ");
  host.drawn = false;
  auto main = Make();
  main->Open();
  loop.Advance(MainWindow::kFirstFramePollMs * 3);
  ASSERT_TRUE(host.pageSaysDrawn);
  host.pageSaysDrawn();
  EXPECT_EQ(logged("Startup: first complete frame at "), before + 1);
  loop.Advance(0);  // the devices open on the loop
  EXPECT_EQ(loop.ActiveTimerCount(), 0) << "asked no more";
  host.drawn = true;
  host.pageSaysDrawn();  // a page loaded again says it again
  loop.Advance(1000);
  EXPECT_EQ(logged("Startup: first complete frame at "), before + 1) << "the start ends once";

  // A screenshot is taken half a second after the page's word.
  main = Make("shot.png");
  main->Open();
  host.drawn = false;
  loop.Advance(0);
  host.pageSaysDrawn();
  loop.Advance(MainWindow::kScreenshotDelayMs);
  EXPECT_TRUE(main->ScreenshotWritten().has_value());
  EXPECT_EQ(closedCalls, 1);
}

TEST_F(MainWindowTest, AnAudioStartThatFailedIsANoticeOnceTheWindowAndEditorAreUp) {
  {
    auto main = Make();
    main->Open();
    loop.Advance(0);
    EXPECT_TRUE(dialogs.Notices().empty()) << "audio started: nothing to say";
  }
  host.audioProblem = "JACK: the audio device could not be opened (no server).";
  auto main = Make();
  main->Open();
  EXPECT_TRUE(dialogs.Notices().empty()) << "said once the devices were tried";
  loop.Advance(0);
  EXPECT_EQ(window.ShowCount(), 2) << "shown again, audio or not";
  EXPECT_EQ(host.opened, 2);
  ASSERT_EQ(dialogs.Notices().size(), 1u);
  EXPECT_NE(dialogs.Notices()[0].text.find("could not be opened (no server)"), std::string::npos);
  EXPECT_NE(dialogs.Notices()[0].text.find("Preferences"), std::string::npos);
  EXPECT_TRUE(dialogs.Messages().empty()) << "no box that waits";
}

TEST_F(MainWindowTest, TheAudioNoticeFollowsTheDeviceWatchAndThePreferencesDialog) {
  host.audioProblem = "JACK: no JACK server \"default\" is running; the audio starts when it answers.";
  auto main = Make();
  main->Open();
  loop.Advance(0);
  ASSERT_EQ(dialogs.Notices().size(), 1u);
  ASSERT_TRUE(host.audioChanged);

  host.audioProblem.clear();  // the server answered and the audio runs
  host.audioChanged();
  EXPECT_TRUE(dialogs.Notices().empty()) << "an old notice goes once audio runs";

  host.audioProblem = "JACK: the server stopped; the audio starts again when it answers.";
  host.audioChanged();
  ASSERT_EQ(dialogs.Notices().size(), 1u) << "one notice, what holds now";
  EXPECT_EQ(dialogs.Notices()[0].text.find(host.audioProblem), 0u);

  // A dialog that closes while the audio cannot run says so again.
  host.audioProblem = "JACK: the audio device could not be opened (busy).";
  main->OnCommand(mv7::platform::AppCommand::kPreferences);
  ASSERT_EQ(dialogs.Notices().size(), 1u);
  EXPECT_EQ(dialogs.Notices()[0].text.find(host.audioProblem), 0u);
}

TEST_F(MainWindowTest, ResizingFollowsTheWindowButNotWhileMinimised) {
  auto main = Make();
  main->Open();
  window.UserResize({1300, 800});
  window.UserResize({10, 10}, SizeKind::kMinimized);
  window.UserResize({1400, 900}, SizeKind::kMaximized);
  window.UserResize({100, 100});  // held at the limits
  EXPECT_EQ(host.resizes, (std::vector<LogicalSize>{{1300, 800}, {1400, 900}, {910, 650}}));

  host.mayResize = false;
  window.UserResize({1000, 700});
  EXPECT_EQ(host.resizes.size(), 3u);
}

TEST_F(MainWindowTest, NewMonitorScaleKeepsTheEditorSize) {
  auto main = Make();
  main->Open();
  const int before = window.SizeRequests();
  window.MoveToScale(2.0);
  EXPECT_EQ(window.SizeRequests(), before + 1);
  EXPECT_EQ(window.EditorAreaSize(), (LogicalSize{1180, 760}));
}

// The window manager frames the shown window, leaving less room than was counted before it
// showed: an area that no longer fits is cut again and is not the user's; one that fits stays.
TEST_F(MainWindowTest, AFrameThatLeavesLessRoomCutsOnlyWhatNoLongerFits) {
  window.SetRoom({960, 570});  // 1920 x 1200 at scale 2, less the menu bar
  auto main = Make();
  main->Open();
  ASSERT_EQ(window.EditorAreaSize(), (LogicalSize{960, 570}));
  window.FrameRoom({958, 557});
  EXPECT_EQ(window.EditorAreaSize(), (LogicalSize{958, 557}));
  EXPECT_EQ(window.MinimumLimit(), (LogicalSize{910, 557}));
  EXPECT_EQ(window.MaximumLimit(), (LogicalSize{100000, 100000}));
  EXPECT_FALSE(host.window->SizeIsUsers());

  window.SetRoom({1280, 770});  // moved to a larger screen: the editor's size fits again
  window.MoveToScale(1.0);
  ASSERT_EQ(window.EditorAreaSize(), (LogicalSize{1180, 760}));
  ASSERT_TRUE(host.window->SizeIsUsers());
  const int requests = window.SizeRequests();
  window.FrameRoom({1278, 762});
  EXPECT_EQ(window.SizeRequests(), requests);
  EXPECT_EQ(window.EditorAreaSize(), (LogicalSize{1180, 760}));
  EXPECT_EQ(window.MinimumLimit(), (LogicalSize{910, 650})) << "the editor's own minimum, cut no more";
  EXPECT_TRUE(host.window->SizeIsUsers());
}

TEST_F(MainWindowTest, PreferencesOkWritesTheSettingsCancelDoesNot) {
  auto main = Make();
  main->Open();
  dialogs.SetPreferencesScript([](mv7::platform::PreferencesForm&) { return PrefsButton::kOk; });
  window.UserCommand(AppCommand::kPreferences);
  EXPECT_EQ(dialogs.PreferencesRuns(), 1);
  EXPECT_EQ(host.saves, 1);

  dialogs.SetPreferencesScript([](mv7::platform::PreferencesForm&) { return PrefsButton::kCancel; });
  window.UserCommand(AppCommand::kPreferences);
  EXPECT_EQ(dialogs.PreferencesRuns(), 2);
  EXPECT_EQ(host.saves, 1);
  // The dialog took its Cancel copy from the host's settings.
  EXPECT_TRUE(host.prefs.start.Equals(host.prefs.settings));
}

TEST_F(MainWindowTest, CloseRequestedDuringPreferencesWaitsForTheDialog) {
  auto main = Make();
  main->Open();
  dialogs.SetPreferencesScript([&](mv7::platform::PreferencesForm&) {
    window.UserClose();  // the window manager's close while the modal dialog is up
    EXPECT_EQ(host.closed, 0);
    return PrefsButton::kOk;
  });
  window.UserCommand(AppCommand::kPreferences);
  EXPECT_EQ(host.saves, 1);
  EXPECT_EQ(host.closed, 1);
  EXPECT_EQ(closedCalls, 1);
}

TEST_F(MainWindowTest, QuitAndCloseBoxCloseOnce) {
  for (AppCommand how : {AppCommand::kQuit, AppCommand::kPreferences}) {
    closedCalls = 0;
    host.closed = 0;
    auto main = Make();
    main->Open();
    if (how == AppCommand::kQuit) {
      window.UserCommand(AppCommand::kQuit);
    } else {
      window.UserClose();
    }
    window.UserClose();  // a second request finds the window gone
    EXPECT_FALSE(main->IsOpen());
    EXPECT_EQ(host.closed, 1);
    EXPECT_EQ(closedCalls, 1);
    window.UserCommand(AppCommand::kPreferences);  // no longer heard
    EXPECT_EQ(dialogs.PreferencesRuns(), 0);
  }
}

TEST_F(MainWindowTest, SecondStartBringsTheWindowToTheFront) {
  auto main = Make();
  main->Open();
  main->BringToFront();
  EXPECT_EQ(window.PresentCount(), 1);
}

TEST_F(MainWindowTest, ScreenshotIsTakenHalfASecondAfterThePagesFirstFrameThenTheWindowCloses) {
  const auto path = mv7::test::MakeTempDir("shot") / "out.png";
  window.SetCapture(Checkerboard(8, 4));
  auto main = Make(path);
  main->Open();
  loop.Advance(499);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(main->IsOpen());
  loop.Advance(1);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(main->ScreenshotWritten(), true);
  EXPECT_FALSE(main->IsOpen());
  EXPECT_EQ(closedCalls, 1);
  EXPECT_EQ(loop.ActiveTimerCount(), 0);
}

TEST_F(MainWindowTest, ScreenshotWaitsForThePageToDrawButNotForever) {
  window.SetCapture(Checkerboard(8, 4));
  host.drawn = false;
  const auto late = mv7::test::MakeTempDir("shot") / "late.png";
  auto main = Make(late);
  main->Open();
  loop.Advance(3000);
  EXPECT_FALSE(std::filesystem::exists(late)) << "the page has not drawn yet";
  EXPECT_GT(host.frameAsks, 10);
  host.drawn = true;
  loop.Advance(MainWindow::kFirstFramePollMs);  // the next question finds the frame
  loop.Advance(MainWindow::kScreenshotDelayMs - 1);
  EXPECT_FALSE(std::filesystem::exists(late));
  loop.Advance(1);
  EXPECT_TRUE(std::filesystem::exists(late));
  EXPECT_FALSE(main->IsOpen());
  EXPECT_EQ(loop.ActiveTimerCount(), 0);

  // A page that never draws: the window as it is, after the limit.
  host.drawn = false;
  const auto never = mv7::test::MakeTempDir("shot") / "never.png";
  main = Make(never);
  main->Open();
  loop.Advance(MainWindow::kFirstFrameLimitMs - 1);
  EXPECT_FALSE(std::filesystem::exists(never));
  loop.Advance(1);
  EXPECT_TRUE(std::filesystem::exists(never));
  EXPECT_EQ(main->ScreenshotWritten(), true);
  EXPECT_FALSE(main->IsOpen());
  EXPECT_EQ(loop.ActiveTimerCount(), 0);
}

TEST_F(MainWindowTest, FailedScreenshotStillClosesAndSaysSo) {
  const auto path = mv7::test::MakeTempDir("shot") / "out.png";
  auto main = Make(path);  // the fake's capture fails
  main->Open();
  loop.Advance(500);
  EXPECT_EQ(main->ScreenshotWritten(), false);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(main->IsOpen());
}
