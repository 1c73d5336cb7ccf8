// AppWindowFake: an AppWindow for tests. It records every size, limit and request, captures a
// picture the test gives it, and lets the test play the user (resize, menu commands, close box,
// a move to a monitor of another scale).
#pragma once

#include <optional>

#include "platform/AppWindow.h"

namespace mv7::platform {

class AppWindowFake final : public AppWindow {
 public:
  void SetEvents(AppWindowEvents* events) override { mEvents = events; }
  WindowHandle EditorParent() override { return &mParentToken; }
  void SetEditorAreaSize(LogicalSize size) override;
  LogicalSize EditorAreaSize() const override { return mSize; }
  void SetEditorAreaLimits(LogicalSize minimum, LogicalSize maximum) override;
  LogicalSize EditorAreaRoom() const override { return mRoom; }
  double ScaleFactor() const override { return mScale; }
  void ShowCentred() override { ++mShowCount; }
  void Present() override { ++mPresentCount; }
  bool CaptureEditorArea(RgbaImage& image) override;

  // --- What the test reads ---
  int ShowCount() const { return mShowCount; }
  int PresentCount() const { return mPresentCount; }
  LogicalSize MinimumLimit() const { return mMinimum; }
  LogicalSize MaximumLimit() const { return mMaximum; }
  int SizeRequests() const { return mSizeRequests; }
  // The largest editor area asked for since the start.
  LogicalSize LargestRequest() const { return mLargestRequest; }

  // --- What the test plays ---
  // The user dragged the window (or minimised or maximised it): the area takes the size within
  // the limits (a minimised window reports its last size) and the receiver hears of it.
  void UserResize(LogicalSize size, SizeKind kind = SizeKind::kRestored);
  void UserCommand(AppCommand command);
  void UserClose();
  void MoveToScale(double scale);
  // The room the monitor's work area leaves ({0, 0}: unknown).
  void SetRoom(LogicalSize room) { mRoom = room; }
  // The window manager framed the shown window: the room becomes `room` and the receiver hears of it.
  void FrameRoom(LogicalSize room);
  // The window manager gave the area a size of its own (at map time, or a clamp to the screen),
  // whatever the limits; the receiver hears of it.
  void Impose(LogicalSize size);
  // What CaptureEditorArea returns; unset: the capture fails.
  void SetCapture(std::optional<RgbaImage> image) { mCapture = std::move(image); }

 private:
  AppWindowEvents* mEvents = nullptr;
  int mParentToken = 0;
  LogicalSize mSize;
  LogicalSize mMinimum{0, 0};
  LogicalSize mMaximum{1 << 30, 1 << 30};
  double mScale = 1.0;
  int mShowCount = 0;
  int mPresentCount = 0;
  int mSizeRequests = 0;
  LogicalSize mLargestRequest;
  LogicalSize mRoom;
  std::optional<RgbaImage> mCapture;
};

}  // namespace mv7::platform
