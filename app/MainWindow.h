// MainWindow: what the standalone program's main window does, over the AppWindow seam. It opens
// the editor inside the window's editor area and sizes the area to the editor, keeps the editor
// sized with the window (not while minimised), limits dragging to the editor's limits, opens the
// Preferences dialog (File > Preferences..., Ctrl+,) and writes settings.ini when it ends with OK,
// says what the audio cannot do in a notice (after the devices opened, after the dialog closed,
// and whenever the device watch lost or brought back the audio; a notice that no longer holds is
// closed), opens the devices once the page has drawn its first complete frame (three seconds after the
// window shows at the latest) and says without waiting what the audio start could not do, closes on
// Quit or the close box, logs when the window showed and when the page drew its first complete
// frame (the end of the start: the editor page says so, and every page is also asked every 50 ms
// until then, for a minute at most), and in screenshot mode saves the editor area 500 ms after the
// page's first complete frame (or, when none comes within a minute, as it is, and the log says so;
// a loaded machine can take half of that to draw the page) and then closes.
//
// Sizes are the toolkit's logical pixels throughout: the toolkit scales windows to the monitor
// itself, so limits are the editor's limits as they stand, and a change of monitor scale only
// re-applies the editor's size. The window, and the editor through it, sizes the window within
// the screen's work area (ScreenFitWindow), so it never opens larger than the screen and a size
// the screen imposed is not remembered as the user's; once the window manager has framed the
// window, what no longer fits with the frame is cut again.
//
// MainWindowHost is what the window needs of the application host (the program adapts the host,
// tests use a fake). Threads: the user-interface thread only. Tests: tests/app/MainWindow_test.cpp.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ScreenFitWindow.h"
#include "platform/AppWindow.h"
#include "platform/Dialogs.h"
#include "platform/UiLoop.h"

namespace mv7::app {

class PreferencesHost;

class MainWindowHost {
 public:
  virtual ~MainWindowHost() = default;
  // The editor's size and limits, logical pixels.
  virtual platform::LogicalSize EditorSize() const = 0;
  virtual platform::LogicalSize EditorMinSize() const = 0;
  virtual platform::LogicalSize EditorMaxSize() const = 0;
  // The plug-in follows the window's size.
  virtual bool HostMayResize() const = 0;
  virtual void OnParentWindowResize(int width, int height) = 0;
  // Opens the editor in `window`'s editor area; closes it again.
  virtual void OpenEditor(platform::AppWindow& window) = 0;
  virtual void CloseEditor() = 0;
  // What the audio start could not do ("" when it started or was not asked to).
  virtual std::string AudioProblem() const = 0;
  // What the Preferences dialog edits; null when there is nothing to edit.
  virtual PreferencesHost* Preferences() = 0;
  virtual void SaveSettingsIni() = 0;
  // Opens the MIDI and audio devices. Asked for once the editor's page has drawn its first
  // complete frame (or after a few seconds without one): the page is drawn sooner, as opening
  // them takes the user-interface thread a while.
  virtual void StartDevices() = 0;
  // Asks whether the editor's page has shown its first complete frame; `answer` may run later
  // (or never, while the page cannot be asked), on the user-interface thread.
  virtual void AskFirstFrame(std::function<void(bool drawn)> answer) = 0;
  // Calls `drawn` on the user-interface thread when the page says it has shown its first
  // complete frame (the editor page says so itself; another page is only asked).
  virtual void WatchFirstFrame(std::function<void()> drawn) = 0;
  // Calls `changed` on the user-interface thread whenever the host's device watch lost or
  // brought back the audio (AudioProblem then says what holds now).
  virtual void WatchAudio(std::function<void()> changed) { (void)changed; }
};

// The notice shown when the window opens without audio.
inline constexpr const char* kAudioNoticeCaption = "Audio";
inline constexpr const char* kAudioNoticeHint = "Choose another device in File > Preferences... (Ctrl+,).";

class MainWindow final : public platform::AppWindowEvents {
 public:
  static constexpr int kScreenshotDelayMs = 500;  // after the page's first complete frame
  static constexpr int kFirstFramePollMs = 50;    // how often the page is asked
  static constexpr int kFirstFrameLimitMs = 60000;
  static constexpr int kDevicesLatestMs =
      3000;  // the devices open by then, the page answering or not  // then the window is captured as it is

  // `onClosed` runs once, when the window has closed (the program then lets the host go and ends
  // its loop). An empty `screenshotPath` means no screenshot mode.
  MainWindow(platform::AppWindow& window, platform::Dialogs& dialogs, platform::UiLoop& loop,
             MainWindowHost& host, std::filesystem::path screenshotPath, std::function<void()> onClosed);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Opens the editor, sizes and shows the window; in screenshot mode starts asking for the page's
  // first complete frame.
  void Open();
  // Closes the editor and the window (Quit, the close box, the end of a screenshot run).
  void Close();
  bool IsOpen() const { return mOpen; }
  // Another start of the program asked for the window.
  void BringToFront();
  // Whether the screenshot was written: empty until it was tried.
  std::optional<bool> ScreenshotWritten() const { return mScreenshotWritten; }

  // --- AppWindowEvents ---
  void OnEditorAreaResized(platform::LogicalSize size, platform::SizeKind kind) override;
  void OnCommand(platform::AppCommand command) override;
  void OnCloseRequested() override { Close(); }
  void OnScaleChanged(double scale) override;
  void OnRoomChanged() override;

 private:
  void StartDevicesSoon();
  void StartDevices();
  void PollFirstFrame();
  void OnFirstFrame();
  void TakeScreenshot();
  void RunPreferences();
  // The audio notice as AudioProblem stands: an old one closed, a new one shown when there is a problem.
  void SayAudio();

  ScreenFitWindow mFit;          // the window within the screen: what everyone sizes
  platform::AppWindow& mWindow;  // mFit
  platform::Dialogs& mDialogs;
  platform::UiLoop& mLoop;
  MainWindowHost& mHost;
  std::filesystem::path mScreenshotPath;
  std::function<void()> mOnClosed;
  platform::UiLoop::TimerId mFramePollTimer = platform::UiLoop::kNoTimer;
  platform::UiLoop::TimerId mScreenshotTimer = platform::UiLoop::kNoTimer;
  platform::UiLoop::TimerId mDevicesTimer = platform::UiLoop::kNoTimer;
  int mFrameWaitedMs = 0;
  std::chrono::steady_clock::time_point mFrameWaitStart;
  bool mFrameSeen = false;
  bool mDevicesStarted = false;
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);  // for answers that come late
  std::optional<bool> mScreenshotWritten;
  bool mOpen = false;
  bool mInPreferences = false;
  bool mCloseAfterPreferences = false;
};

}  // namespace mv7::app
