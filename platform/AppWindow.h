// The application-window seam: the standalone program's main window, made of a menu bar (File:
// "Preferences..." with Ctrl+, and "Quit") and an editor area that the editor's view fills.
// Sizes are in the toolkit's logical pixels; ScaleFactor() tells how many device pixels make one.
// The system's own code (app/MainWindow) decides sizes and reacts to events; the window only
// carries them out and reports what the user did.
//
// Real implementation: platform/gtk (GtkAppWindow); fake for tests: fakes/AppWindowFake, which records
// sizes and limits and lets a test play the user. Tests: tests/platform, tests/app.
// Every call and every event is on the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/WebView.h"

namespace mv7::platform {

struct LogicalSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

// Pixels of a capture, 8-bit red, green, blue, alpha, rows top to bottom without padding.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4
};

enum class AppCommand { kPreferences, kQuit };

// How the window's state changed with a resize, so minimising does not resize the editor.
enum class SizeKind { kRestored, kMaximized, kMinimized };

class AppWindowEvents {
 public:
  // The editor area has a new size (logical pixels).
  virtual void OnEditorAreaResized(LogicalSize size, SizeKind kind) = 0;
  // A menu item or its accelerator.
  virtual void OnCommand(AppCommand command) = 0;
  // The close box (or the window manager) asks the window to close.
  virtual void OnCloseRequested() = 0;
  // The device-pixel scale changed (the window moved to another monitor).
  virtual void OnScaleChanged(double scale) = 0;
  // EditorAreaRoom changed: the window manager framed the shown window (its frame is not known
  // before, so the room told until then counted none). Once, with the first frame.
  virtual void OnRoomChanged() = 0;

 protected:
  ~AppWindowEvents() = default;
};

class AppWindow {
 public:
  // Destroying the window removes it from the screen; no event follows.
  virtual ~AppWindow() = default;

  // Who hears the window's events (null: nobody). The receiver must outlive the window or be
  // unset first.
  virtual void SetEvents(AppWindowEvents* events) = 0;

  // Where the editor's view goes (a toolkit container); valid until the window is destroyed.
  virtual WindowHandle EditorParent() = 0;

  // Sizes the window so that its editor area is `size`, without moving it.
  virtual void SetEditorAreaSize(LogicalSize size) = 0;
  virtual LogicalSize EditorAreaSize() const = 0;
  // The smallest and largest editor area the user may drag the window to.
  virtual void SetEditorAreaLimits(LogicalSize minimum, LogicalSize maximum) = 0;
  // The largest editor area the work area of the window's monitor holds (the primary monitor's
  // before the window shows), less the menu bar and the window's frame (none until the window
  // manager has framed the shown window: OnRoomChanged follows); {0, 0} when unknown.
  virtual LogicalSize EditorAreaRoom() const = 0;
  // Whether the editor area's present size is one the user chose. A plain window cannot tell
  // and says yes; one that cut a size to the screen (app/ScreenFitWindow) says no until the user
  // chooses another.
  virtual bool SizeIsUsers() const { return true; }
  // Device pixels per logical pixel of the monitor the window is on (1 when unknown).
  virtual double ScaleFactor() const = 0;

  // Shows the window centred on the primary screen.
  virtual void ShowCentred() = 0;
  // Brings the window to the front (a second start of the program asks for this).
  virtual void Present() = 0;
  // The editor area's pixels at device resolution; false when it cannot be read.
  virtual bool CaptureEditorArea(RgbaImage& image) = 0;
};

}  // namespace mv7::platform
