// The size the editor's view takes when a host attaches it. Some hosts attach the view to a
// window that is still 1 x 1 and size it only when asked. A parent smaller than the editor
// accepts (or larger) is no size the user chose: the view keeps the editor's remembered size
// in the host's pixels and asks the host for it (IPlugFrame::resizeView). A view that cannot be
// resized takes the one size the editor allows at the scale and asks for it whenever the
// parent differs. A parent the editor accepts as it is stays as the host made it.
// Tests: tests/vst3/AttachSize_test.cpp; in a host, tests/vst3/view.
#pragma once

#include <functional>

namespace mv7::vst3 {

// The largest side asked of the host (X11's coordinates are 16-bit).
inline constexpr int kMaxAttachSide = 32767;

struct AttachSize {
  int width = 0, height = 0;  // the host's pixels
  bool askHost = false;       // the host's window must be resized to it
};

// parent: the host's window at attach (0 x 0 when it could not be read); remembered: the
// editor's logical size; scale: the host's pixels per logical one; clamp: the editor's limits
// in the host's pixels (true when the size passed them unchanged).
AttachSize DecideAttachSize(int parentWidth, int parentHeight, int rememberedWidth, int rememberedHeight,
                            float scale, bool resizable, const std::function<bool(int&, int&)>& clamp);

}  // namespace mv7::vst3
