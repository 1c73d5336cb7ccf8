#include "app/MainWindow.h"

#include <chrono>
#include <utility>

#include "app/Preferences.h"
#include "app/Screenshot.h"
#include "support/FileIo.h"
#include "support/Logger.h"
#include "support/StartupClock.h"

namespace mv7::app {

MainWindow::MainWindow(platform::AppWindow& window, platform::Dialogs& dialogs, platform::UiLoop& loop,
                       MainWindowHost& host, std::filesystem::path screenshotPath,
                       std::function<void()> onClosed)
    : mFit(window),
      mWindow(mFit),
      mDialogs(dialogs),
      mLoop(loop),
      mHost(host),
      mScreenshotPath(std::move(screenshotPath)),
      mOnClosed(std::move(onClosed)) {}

MainWindow::~MainWindow() {
  if (mFramePollTimer != platform::UiLoop::kNoTimer) mLoop.StopTimer(mFramePollTimer);
  if (mScreenshotTimer != platform::UiLoop::kNoTimer) mLoop.StopTimer(mScreenshotTimer);
  if (mDevicesTimer != platform::UiLoop::kNoTimer) mLoop.StopTimer(mDevicesTimer);
  mWindow.SetEvents(nullptr);
}

void MainWindow::Open() {
  if (mOpen) return;
  mOpen = true;
  mWindow.SetEvents(this);
  mHost.OpenEditor(mWindow);
  mWindow.SetEditorAreaLimits(mHost.EditorMinSize(), mHost.EditorMaxSize());
  const platform::LogicalSize size = mHost.EditorSize();
  mWindow.SetEditorAreaSize(size);
  mWindow.ShowCentred();
  Logger::Instance().Log("MainWindow: editor area %dx%d at scale %.2f", size.width, size.height,
                         mWindow.ScaleFactor());
  LogStartupStep("window shown");
  // The devices open once the page has drawn its first complete frame: opening them blocks this
  // thread, which the web view needs while it loads and lays the page out. A page that has not
  // drawn within kDevicesLatestMs keeps them waiting no longer.
  mDevicesTimer = mLoop.StartTimer(kDevicesLatestMs, [this] { StartDevices(); });
  // The window shows before the page has drawn: its first complete frame ends the start (and is
  // what a screenshot waits for). The editor page says when it has drawn; other pages are asked.
  std::weak_ptr<bool> alive = mAlive;
  mHost.WatchFirstFrame([this, alive] {
    if (alive.lock()) OnFirstFrame();
  });
  mFrameWaitStart = std::chrono::steady_clock::now();
  mFramePollTimer = mLoop.StartTimer(kFirstFramePollMs, [this] { PollFirstFrame(); });
  if (mFramePollTimer == platform::UiLoop::kNoTimer && !mScreenshotPath.empty()) {
    Logger::Instance().Log("Screenshot: no timer; %s not written", PathToUtf8(mScreenshotPath).c_str());
    mScreenshotWritten = false;
    Close();
    return;
  }
  PollFirstFrame();
}

void MainWindow::StartDevicesSoon() {
  if (mDevicesStarted) return;
  // Not inside the web view's answer: they take a while.
  std::weak_ptr<bool> alive = mAlive;
  mLoop.Post([this, alive] {
    if (alive.lock()) StartDevices();
  });
}

void MainWindow::StartDevices() {
  if (mDevicesTimer != platform::UiLoop::kNoTimer) mLoop.StopTimer(mDevicesTimer);
  mDevicesTimer = platform::UiLoop::kNoTimer;
  if (!mOpen || mDevicesStarted) return;
  mDevicesStarted = true;
  mHost.StartDevices();
  // The window and its editor come first, audio or not; what failed is said without waiting.
  SayAudio();
  std::weak_ptr<bool> alive = mAlive;
  mHost.WatchAudio([this, alive] {
    if (alive.lock() && mOpen) SayAudio();
  });
}

void MainWindow::SayAudio() {
  mDialogs.CloseNotices(kAudioNoticeCaption);
  if (const std::string problem = mHost.AudioProblem(); !problem.empty()) {
    mDialogs.ShowNotice(kAudioNoticeCaption, problem + "\n\n" + kAudioNoticeHint,
                        platform::MessageIcon::kWarning);
  }
}

void MainWindow::PollFirstFrame() {
  if (!mOpen || mFrameSeen) return;
  // The polls counted, or the clock where a busy machine runs them late.
  const auto waited = std::chrono::steady_clock::now() - mFrameWaitStart;
  if (mFrameWaitedMs >= kFirstFrameLimitMs || waited >= std::chrono::milliseconds(kFirstFrameLimitMs)) {
    if (mScreenshotPath.empty()) {
      Logger::Instance().Log("Startup: the page showed no complete frame within %d ms", kFirstFrameLimitMs);
      mLoop.StopTimer(mFramePollTimer);
      mFramePollTimer = platform::UiLoop::kNoTimer;
      mFrameSeen = true;  // asked no more
      return;
    }
    Logger::Instance().Log(
        "Screenshot: the page showed no complete frame within %d ms; the window is captured as it is",
        kFirstFrameLimitMs);
    TakeScreenshot();
    return;
  }
  std::weak_ptr<bool> alive = mAlive;
  mHost.AskFirstFrame([this, alive](bool drawn) {
    if (drawn && alive.lock()) OnFirstFrame();
  });
  mFrameWaitedMs += kFirstFramePollMs;
}

void MainWindow::OnFirstFrame() {
  StartDevicesSoon();
  if (!mOpen || mFrameSeen) return;
  mFrameSeen = true;
  if (mFramePollTimer != platform::UiLoop::kNoTimer) mLoop.StopTimer(mFramePollTimer);
  mFramePollTimer = platform::UiLoop::kNoTimer;
  LogStartupStep("first complete frame");
  if (mScreenshotPath.empty()) return;
  Logger::Instance().Log("Screenshot: the page's first complete frame came after about %d ms",
                         mFrameWaitedMs);
  mScreenshotTimer = mLoop.StartTimer(kScreenshotDelayMs, [this] { TakeScreenshot(); });
  if (mScreenshotTimer == platform::UiLoop::kNoTimer) TakeScreenshot();
}

void MainWindow::Close() {
  if (!mOpen) return;
  if (mInPreferences) {
    // The dialog works on the host, which goes with the window: close once the dialog is done.
    mCloseAfterPreferences = true;
    return;
  }
  mOpen = false;
  if (mFramePollTimer != platform::UiLoop::kNoTimer) {
    mLoop.StopTimer(mFramePollTimer);
    mFramePollTimer = platform::UiLoop::kNoTimer;
  }
  if (mScreenshotTimer != platform::UiLoop::kNoTimer) {
    mLoop.StopTimer(mScreenshotTimer);
    mScreenshotTimer = platform::UiLoop::kNoTimer;
  }
  if (mDevicesTimer != platform::UiLoop::kNoTimer) {
    mLoop.StopTimer(mDevicesTimer);
    mDevicesTimer = platform::UiLoop::kNoTimer;
  }
  mHost.CloseEditor();
  mWindow.SetEvents(nullptr);
  if (mOnClosed) mOnClosed();
}

void MainWindow::BringToFront() {
  if (!mOpen) return;
  Logger::Instance().Log("MainWindow: another start of the program asked for the window");
  mWindow.Present();
}

void MainWindow::TakeScreenshot() {
  for (platform::UiLoop::TimerId* timer : {&mFramePollTimer, &mScreenshotTimer}) {
    if (*timer != platform::UiLoop::kNoTimer) mLoop.StopTimer(*timer);
    *timer = platform::UiLoop::kNoTimer;
  }
  mScreenshotWritten = CaptureWindowToPng(mWindow, mScreenshotPath);
  Close();
}

void MainWindow::OnEditorAreaResized(platform::LogicalSize size, platform::SizeKind kind) {
  if (!mOpen || kind == platform::SizeKind::kMinimized) return;
  if (mHost.HostMayResize()) mHost.OnParentWindowResize(size.width, size.height);
}

void MainWindow::OnCommand(platform::AppCommand command) {
  switch (command) {
    case platform::AppCommand::kPreferences:
      RunPreferences();
      return;
    case platform::AppCommand::kQuit:
      Close();
      return;
  }
}

void MainWindow::OnScaleChanged(double scale) {
  if (!mOpen) return;
  // The toolkit rescales the window itself; the editor area keeps the editor's logical size.
  mWindow.SetEditorAreaSize(mHost.EditorSize());
  Logger::Instance().Log("MainWindow: monitor scale now %.2f", scale);
}

void MainWindow::OnRoomChanged() {
  if (mOpen) mFit.Refit();
}

void MainWindow::RunPreferences() {
  StartDevices();  // the dialog lists and opens them
  PreferencesHost* prefs = mHost.Preferences();
  // The dialog is modal; a second request while it is up (a stray accelerator) is ignored.
  if (!mOpen || !prefs || mInPreferences) return;
  mInPreferences = true;
  bool ok = false;
  {
    PreferencesModel model(*prefs, mDialogs);
    ok = mDialogs.RunPreferences(model);
  }
  mInPreferences = false;
  if (ok) mHost.SaveSettingsIni();
  // The stream the settings describe runs now, or the notice says why not.
  if (mOpen) SayAudio();
  if (mCloseAfterPreferences) Close();
}

}  // namespace mv7::app
