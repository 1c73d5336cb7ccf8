// How the web view draws. WebKit composites the page through OpenGL; on a machine with no GPU
// that OpenGL is the software rasteriser, and compositing the panel then costs more than a core
// while the meters move. So the view composites only where a GPU render node exists, and draws
// without compositing elsewhere. MV7_WEBVIEW_GPU=on|off overrides the choice (auto: decide).
// Tests: tests/platform/webkit/RenderingPolicy_test.cpp.
#pragma once

#include <filesystem>
#include <string>

namespace mv7::platform {

enum class WebViewRendering { kComposited, kUncomposited };

struct RenderingChoice {
  WebViewRendering rendering = WebViewRendering::kUncomposited;
  std::string reason;  // for the log
};

// The choice for an override text (null or "auto" to decide) and whether a GPU render node exists.
RenderingChoice ChooseWebViewRendering(const char* overrideText, bool hasRenderNode);

// Whether `driFolder` (normally /dev/dri) holds a render node (renderD*).
bool HasGpuRenderNode(const std::filesystem::path& driFolder = "/dev/dri");

// The choice for this process (MV7_WEBVIEW_GPU and /dev/dri), decided at the first call.
const RenderingChoice& ProcessWebViewRendering();

}  // namespace mv7::platform
