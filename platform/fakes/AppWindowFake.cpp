#include "platform/fakes/AppWindowFake.h"

#include <algorithm>

namespace mv7::platform {

void AppWindowFake::SetEditorAreaSize(LogicalSize size) {
  ++mSizeRequests;
  mSize = size;
  mLargestRequest = {std::max(mLargestRequest.width, size.width),
                     std::max(mLargestRequest.height, size.height)};
}

void AppWindowFake::Impose(LogicalSize size) {
  mSize = size;
  if (mEvents) mEvents->OnEditorAreaResized(mSize, SizeKind::kRestored);
}

void AppWindowFake::SetEditorAreaLimits(LogicalSize minimum, LogicalSize maximum) {
  mMinimum = minimum;
  mMaximum = maximum;
}

bool AppWindowFake::CaptureEditorArea(RgbaImage& image) {
  if (!mCapture) return false;
  image = *mCapture;
  return true;
}

void AppWindowFake::UserResize(LogicalSize size, SizeKind kind) {
  if (kind != SizeKind::kMinimized) {
    mSize = {std::clamp(size.width, mMinimum.width, mMaximum.width),
             std::clamp(size.height, mMinimum.height, mMaximum.height)};
  }
  if (mEvents) mEvents->OnEditorAreaResized(mSize, kind);
}

void AppWindowFake::UserCommand(AppCommand command) {
  if (mEvents) mEvents->OnCommand(command);
}

void AppWindowFake::UserClose() {
  if (mEvents) mEvents->OnCloseRequested();
}

void AppWindowFake::FrameRoom(LogicalSize room) {
  mRoom = room;
  if (mEvents) mEvents->OnRoomChanged();
}

void AppWindowFake::MoveToScale(double scale) {
  mScale = scale;
  if (mEvents) mEvents->OnScaleChanged(scale);
}

}  // namespace mv7::platform
