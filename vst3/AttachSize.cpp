#include "vst3/AttachSize.h"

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
  if (!(scale > 0.0f)) scale = 1.0f;
  w = static_cast<int>(static_cast<float>(rememberedWidth) * scale + 0.5f);
  h = static_cast<int>(static_cast<float>(rememberedHeight) * scale + 0.5f);
  clamp(w, h);  // a remembered size outside today's limits (a taller page since) is brought in
  return {w, h, true};
}

}  // namespace mv7::vst3
