// ScreenFitWindow: the main window as the rest of the program sizes it, kept within the screen.
// It wraps the real window and passes everything on, except that the smallest editor area the
// user may drag to and every size asked for are cut to the room the monitor's work area leaves
// (a screen at scale 2 can be smaller than the editor's minimum). A size that had to be cut is
// the screen's, not the user's: SizeIsUsers says no until a size that fits is asked for (the
// user dragged the page's grip or expanded the panel), and an area below the editor's own
// minimum is never the user's either, so the remembered editor size is not written over by a
// window manager's clamp. The room shrinks once the window manager has framed the shown window
// (its title bar is not known before): Refit then cuts the limits and an area that no longer
// fits, and an area that still fits stays as it is. User-interface thread.
// Tests: tests/app/ScreenFitWindow_test.cpp, tests/app/MainWindow_test.cpp.
#pragma once

#include "platform/AppWindow.h"

namespace mv7::app {

// `size` cut to `room` in each side; an unknown room ({0, 0} or less) cuts nothing.
platform::LogicalSize WithinRoom(platform::LogicalSize size, platform::LogicalSize room);

class ScreenFitWindow final : public platform::AppWindow {
 public:
  explicit ScreenFitWindow(platform::AppWindow& window) : mWindow(window) {}

  void SetEvents(platform::AppWindowEvents* events) override { mWindow.SetEvents(events); }
  platform::WindowHandle EditorParent() override { return mWindow.EditorParent(); }
  void SetEditorAreaSize(platform::LogicalSize size) override;
  platform::LogicalSize EditorAreaSize() const override { return mWindow.EditorAreaSize(); }
  void SetEditorAreaLimits(platform::LogicalSize minimum, platform::LogicalSize maximum) override;
  platform::LogicalSize EditorAreaRoom() const override { return mWindow.EditorAreaRoom(); }
  bool SizeIsUsers() const override;
  double ScaleFactor() const override { return mWindow.ScaleFactor(); }
  void ShowCentred() override { mWindow.ShowCentred(); }
  void Present() override { mWindow.Present(); }
  bool CaptureEditorArea(platform::RgbaImage& image) override { return mWindow.CaptureEditorArea(image); }

  // The room changed (OnRoomChanged): the limits and the present area are cut to it again.
  void Refit();

 private:
  platform::AppWindow& mWindow;
  platform::LogicalSize mMinimum;  // the editor's own, before the cut
  platform::LogicalSize mMaximum;
  bool mCut = false;
};

}  // namespace mv7::app
