// A cheaper start for a web view that draws without compositing (no GPU; RenderingPolicy.h).
//
// GTK probes OpenGL when it opens the display, and on a machine with no GPU that loads and runs
// the LLVM-based software rasteriser (about 0.15 s of the user-interface thread) for a window
// that never draws with it. So, before GTK starts, GTK's OpenGL is turned off (GDK_GL=disable,
// unless the user set GDK_GL); WebKit still makes its own EGL display. With a GPU, or
// MV7_WEBVIEW_GPU=on, nothing changes. Programs the desktop launches for us get GDK_GL as the user
// had it (GioDesktop). Loading the driver ahead on a thread was tried: it held GTK's start back
// (the loader's lock) and the panel came later.
// Tests: tests/platform/webkit/SoftwareGraphics_test.cpp.
#pragma once

#include <optional>
#include <string>

#include "platform/webkit/RenderingPolicy.h"

namespace mv7::platform {

// What GDK_GL becomes for `choice` when it now holds `current` (null: unset); nothing when it stays.
std::optional<std::string> GdkGlSettingFor(const RenderingChoice& choice, const char* current);

// Before GTK starts and before any other thread runs (it sets the environment): applies
// GdkGlSettingFor.
void PrepareGraphics(const RenderingChoice& choice);

}  // namespace mv7::platform
