#include "app/ScreenFitWindow.h"

#include <algorithm>

#include "support/Logger.h"

namespace mv7::app {

platform::LogicalSize WithinRoom(platform::LogicalSize size, platform::LogicalSize room) {
  if (room.width <= 0 || room.height <= 0) return size;
  return {std::min(size.width, room.width), std::min(size.height, room.height)};
}

void ScreenFitWindow::SetEditorAreaSize(platform::LogicalSize size) {
  const platform::LogicalSize room = mWindow.EditorAreaRoom();
  const platform::LogicalSize fitted = WithinRoom(size, room);
  // Asking again for the size the area has (a new monitor scale re-applies it) chooses nothing.
  if (size != mWindow.EditorAreaSize()) mCut = fitted != size;
  if (fitted != size) {
    Logger::Instance().Log("MainWindow: editor area %dx%d cut to %dx%d, the room the screen has", size.width,
                           size.height, fitted.width, fitted.height);
  }
  mWindow.SetEditorAreaSize(fitted);
}

void ScreenFitWindow::SetEditorAreaLimits(platform::LogicalSize minimum, platform::LogicalSize maximum) {
  mMinimum = minimum;
  mMaximum = maximum;
  const platform::LogicalSize fitted = WithinRoom(minimum, mWindow.EditorAreaRoom());
  mWindow.SetEditorAreaLimits(
      fitted, {std::max(maximum.width, fitted.width), std::max(maximum.height, fitted.height)});
}

void ScreenFitWindow::Refit() {
  SetEditorAreaLimits(mMinimum, mMaximum);
  const platform::LogicalSize area = mWindow.EditorAreaSize();
  const platform::LogicalSize fitted = WithinRoom(area, mWindow.EditorAreaRoom());
  if (fitted == area) return;
  mCut = true;
  Logger::Instance().Log("MainWindow: editor area %dx%d cut to %dx%d, the room the framed window has",
                         area.width, area.height, fitted.width, fitted.height);
  mWindow.SetEditorAreaSize(fitted);
}

bool ScreenFitWindow::SizeIsUsers() const {
  const platform::LogicalSize area = mWindow.EditorAreaSize();
  return !mCut && area.width >= mMinimum.width && area.height >= mMinimum.height && mWindow.SizeIsUsers();
}

}  // namespace mv7::app
