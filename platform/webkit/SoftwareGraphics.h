// A cheaper start for a web view that draws without compositing (no GPU; RenderingPolicy.h).
//
// On a machine with no GPU, OpenGL means the LLVM-based software rasteriser, and loading it costs
// about 0.15 s wherever it is probed. Before GTK starts, two probes that such a view never uses
// are turned off for this process: GTK's own OpenGL, probed when it opens the display
// (GDK_GL=disable), and WebKit's DMA-BUF renderer, which serves composited views only and makes
// the first web context load the driver before the web process is even started
// (WEBKIT_DISABLE_DMABUF_RENDERER=1). A variable the user set stays as it is. WebKit still
// makes the EGL display it needs, later, beside the starting web process. With a GPU, or
// MV7_WEBVIEW_GPU=on, nothing changes. Programs the desktop launches for us get both variables as
// the user had them (GioDesktop). Loading the driver ahead on a thread was tried: it held GTK's
// start back (the loader's lock) and the panel came later.
// Tests: tests/platform/webkit/SoftwareGraphics_test.cpp.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/webkit/RenderingPolicy.h"

namespace mv7::platform {

// The variables set for `choice`, with their values, leaving out those `isSet` says the user set.
std::vector<std::pair<std::string, std::string>> GraphicsSettingsFor(
    const RenderingChoice& choice, const std::function<bool(const char* name)>& isSet);

// Before GTK starts and before any other thread runs (it sets the environment): applies
// GraphicsSettingsFor to this process's environment.
void PrepareGraphics(const RenderingChoice& choice);

}  // namespace mv7::platform
