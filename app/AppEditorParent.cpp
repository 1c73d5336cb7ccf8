/*
 * Converts between the window's logical editor-area size and the editor's device pixels,
 * multiplying by the window's scale factor one way and dividing the other, rounding to nearest.
 * While no window is set, each method does nothing or reports false or a scale of 1.
 */
#include "app/AppEditorParent.h"

#include <cmath>

namespace mv7::app {
namespace {

// A scale that is NaN, infinite, zero or negative counts as 1, so the size is never divided by
// zero.
double SaneScale(double s) { return std::isfinite(s) && s > 0.0 ? s : 1.0; }

}  // namespace

bool AppEditorParent::ClientSize(int& width, int& height) const {
  if (!mWindow) return false;
  const platform::LogicalSize size = mWindow->EditorAreaSize();
  const double s = SaneScale(mWindow->ScaleFactor());
  // Adding 0.5 before truncating rounds non-negative sizes, e.g. 801 logical at 1.25 gives 1001.25
  // + 0.5, so 1001.
  width = static_cast<int>(size.width * s + 0.5);
  height = static_cast<int>(size.height * s + 0.5);
  return true;
}

float AppEditorParent::DpiScale() const {
  return mWindow ? static_cast<float>(SaneScale(mWindow->ScaleFactor())) : 1.0f;
}

void AppEditorParent::ResizeClient(int width, int height) {
  if (!mWindow) return;
  const double s = SaneScale(mWindow->ScaleFactor());
  // The inverse rounding: 1001 device pixels at 1.25 give 800.8 + 0.5, so 801.
  mWindow->SetEditorAreaSize({static_cast<int>(width / s + 0.5), static_cast<int>(height / s + 0.5)});
}

void AppEditorParent::SetLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) {
  if (mWindow) mWindow->SetEditorAreaLimits({minWidth, minHeight}, {maxWidth, maxHeight});
}

}  // namespace mv7::app
