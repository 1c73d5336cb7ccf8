// The effect build's editor has one fixed size, 900 x 200 logical pixels: whatever size the
// window or the host proposes is answered with it. In the plug-in the host works in the
// display's pixels, so on a scaled display the fixed size is given scaled (Morva7HostEditor.cpp).
#include "plugin/Morva7.h"

namespace mv7::plugin {

namespace {

constexpr int kEffectEditorWidth = 900;
constexpr int kEffectEditorHeight = 200;

}  // namespace

bool Morva7::ClampEditorSize(int& width, int& height) {
  if constexpr (kPluginBuild) {
    return ClampHostedEditorSize(width, height);  // scaled as the host's pixels are
  } else if constexpr (kInstrumentBuild) {
    return ClampInstrumentEditorSize(width, height);
  } else {
    const bool already = width == kEffectEditorWidth && height == kEffectEditorHeight;
    width = kEffectEditorWidth;
    height = kEffectEditorHeight;
    return already;
  }
}

}  // namespace mv7::plugin
