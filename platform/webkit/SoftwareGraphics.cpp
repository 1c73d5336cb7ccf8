#include "platform/webkit/SoftwareGraphics.h"

#include <cstdlib>

#include "platform/gtk/GioDesktop.h"

namespace mv7::platform {

std::optional<std::string> GdkGlSettingFor(const RenderingChoice& choice, const char* current) {
  if (choice.rendering != WebViewRendering::kUncomposited || current) return std::nullopt;
  return "disable";
}

void PrepareGraphics(const RenderingChoice& choice) {
  if (const auto gdkGl = GdkGlSettingFor(choice, std::getenv("GDK_GL"))) {
    setenv("GDK_GL", gdkGl->c_str(), 1);
    KeepFromLaunchedPrograms("GDK_GL");
  }
}

}  // namespace mv7::platform
