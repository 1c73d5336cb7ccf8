// The effect build's editor has one fixed size, 900 x 200 logical pixels: whatever size the
// window or the host proposes is answered with it. In the plug-in the host works in the
// display's pixels, so on a scaled display the fixed size is given scaled.
#include <cmath>

#include "plugin/Morva7.h"

namespace mv7::plugin {

namespace {

constexpr int kEffectEditorWidth = 900;
constexpr int kEffectEditorHeight = 200;

}  // namespace

bool Morva7::ClampEditorSize(int& width, int& height) {
  if constexpr (kInstrumentBuild) {
    return ClampInstrumentEditorSize(width, height);
  } else {
    int targetWidth = kEffectEditorWidth;
    int targetHeight = kEffectEditorHeight;
    if constexpr (kPluginBuild) {
      // The scale is known only once the editor has a parent window; a scale that is no
      // number or not positive is read as 1.
      if (ViewParent() && WebViewFactory()) {
        const double s = WebViewFactory()->WindowDpiScale(ViewParent());
        if (std::isfinite(s) && s > 0.0 && s != 1.0) {
          targetWidth = static_cast<int>(s * kEffectEditorWidth + 0.5);
          targetHeight = static_cast<int>(s * kEffectEditorHeight + 0.5);
        }
      }
    }
    const bool already = width == targetWidth && height == targetHeight;
    width = targetWidth;
    height = targetHeight;
    return already;
  }
}

}  // namespace mv7::plugin
