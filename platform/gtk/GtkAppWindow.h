// GtkAppWindow: the real AppWindow, a GTK 3 top-level window holding a menu bar (File:
// "_Preferences..." Ctrl+, and "_Quit") above the editor area, a GtkEventBox that the editor's
// view fills (an empty area shows a dark background).
//
// The editor area's size is set by resizing the window to it plus the menu bar; the limits become
// the window's geometry hints. The room for the editor area is the work area of the window's
// monitor (the primary one before it shows) less the menu bar and the frame the window manager
// added, known once the window shows and the window manager has published the frame's extents:
// that first frame is OnRoomChanged (later ones, as maximising drops the borders, come with sizes
// of the window manager's own). Closing the window is asked of the owner (the close box only
// reports it); the widget goes with this object. Captures render the editor area off-screen at
// device resolution (like a print of the window, right even when it is covered), with the
// snapshots of views that paint through a process of their own (GtkSnapshots.h) painted over
// them, and fall back to reading the screen. Threads: the GTK thread only.
// Tests: tests/platform/gtk/GtkAppWindow_test.cpp, tests/app/EditorProgram_test.cpp.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "platform/AppWindow.h"

namespace mv7::platform {

class GtkAppWindow final : public AppWindow {
 public:
  // Needs a started GTK (StartGtk).
  explicit GtkAppWindow(const std::string& title);
  ~GtkAppWindow() override;
  GtkAppWindow(const GtkAppWindow&) = delete;
  GtkAppWindow& operator=(const GtkAppWindow&) = delete;

  void SetEvents(AppWindowEvents* events) override { mEvents = events; }
  // The GtkEventBox (a GtkBin: its one child fills it).
  WindowHandle EditorParent() override { return mEditorArea; }
  void SetEditorAreaSize(LogicalSize size) override;
  LogicalSize EditorAreaSize() const override;
  void SetEditorAreaLimits(LogicalSize minimum, LogicalSize maximum) override;
  LogicalSize EditorAreaRoom() const override;
  double ScaleFactor() const override;
  void ShowCentred() override;
  void Present() override;
  bool CaptureEditorArea(RgbaImage& image) override;

  GtkWindow* Window() const { return GTK_WINDOW(mWindow); }

 private:
  static void OnPreferencesItem(GtkMenuItem*, gpointer self);
  static void OnQuitItem(GtkMenuItem*, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static void OnAreaAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self);
  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void OnScaleFactor(GObject*, GParamSpec*, gpointer self);
  static gboolean OnFrameMayBeKnown(GtkWidget*, GdkEvent*, gpointer self);
  int MenuBarHeight() const;
  // What the window manager's frame adds to the window's width and height ({0, 0} before it shows).
  LogicalSize FrameSize() const;
  // The same as the window manager published it (_NET_FRAME_EXTENTS); none until it has.
  std::optional<LogicalSize> PublishedFrameSize() const;
  void ApplyLimits();

  GtkWidget* mWindow = nullptr;
  GtkWidget* mMenuBar = nullptr;
  GtkWidget* mEditorArea = nullptr;
  AppWindowEvents* mEvents = nullptr;
  LogicalSize mRequested;
  LogicalSize mReported;
  LogicalSize mMinimum{1, 1};
  LogicalSize mMaximum{100000, 100000};
  GdkWindowState mState = GdkWindowState(0);
  bool mFrameTold = false;  // OnRoomChanged for the first frame
};

}  // namespace mv7::platform
