/*
 * Decides whether the web view renders composited and records the reason. An MV7_WEBVIEW_GPU value
 * of on/1 or off/0 decides outright. Otherwise, the presence of a renderD entry in the DRI folder
 * decides. ProcessWebViewRendering makes this choice once per process.
 */
#include "platform/webkit/RenderingPolicy.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace mv7::platform {

RenderingChoice ChooseWebViewRendering(const char* overrideText, bool hasRenderNode) {
  const std::string_view text = overrideText ? overrideText : "";
  if (text == "on" || text == "1") return {WebViewRendering::kComposited, "MV7_WEBVIEW_GPU=on"};
  if (text == "off" || text == "0") return {WebViewRendering::kUncomposited, "MV7_WEBVIEW_GPU=off"};
  // An unrecognised value is noted in the reason. For example, "maybe" with a render node gives "a
  // GPU render node is present (MV7_WEBVIEW_GPU=maybe not understood)".
  const std::string unknown = text.empty() || text == "auto"
                                  ? std::string()
                                  : " (MV7_WEBVIEW_GPU=" + std::string(text) + " not understood)";
  if (hasRenderNode) return {WebViewRendering::kComposited, "a GPU render node is present" + unknown};
  return {WebViewRendering::kUncomposited, "no GPU render node" + unknown};
}

bool HasGpuRenderNode(const std::filesystem::path& driFolder) {
  std::error_code ec;
  // A missing or unreadable folder sets ec and ends the loop, which reads as no render node.
  for (std::filesystem::directory_iterator it(driFolder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

const RenderingChoice& ProcessWebViewRendering() {
  // The environment and the folder are read once; later changes to either are not seen.
  static const RenderingChoice choice =
      ChooseWebViewRendering(std::getenv("MV7_WEBVIEW_GPU"), HasGpuRenderNode());
  return choice;
}

}  // namespace mv7::platform
