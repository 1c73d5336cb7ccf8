#include "vst3/AttachSize.h"

#include <algorithm>
#include <cmath>

namespace mv7::vst3 {

AttachSize DecideAttachSize(int parentWidth, int parentHeight, int rememberedWidth, int rememberedHeight,
                            float scale, bool resizable, const std::function<bool(int&, int&)>& clamp) {
  const bool hasParent = parentWidth > 0 && parentHeight > 0;
  if (!resizable) {
    int w = parentWidth;
    int h = parentHeight;
    clamp(w, h);
    return {w, h, w != parentWidth || h != parentHeight};
  }
  int w = parentWidth;
  int h = parentHeight;
  if (hasParent && clamp(w, h)) return {parentWidth, parentHeight, false};
  if (!(scale > 0.0f) || !std::isfinite(scale)) scale = 1.0f;
  // In range before it becomes an int, whatever the scale.
  const auto scaled = [scale](int side) {
    return static_cast<int>(std::clamp(static_cast<double>(side) * scale + 0.5, 1.0, double{kMaxAttachSide}));
  };
  w = scaled(rememberedWidth);
  h = scaled(rememberedHeight);
  clamp(w, h);  // a remembered size outside today's limits (a taller page since) is brought in
  return {w, h, true};
}

}  // namespace mv7::vst3
