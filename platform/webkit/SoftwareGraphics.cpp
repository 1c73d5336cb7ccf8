#include "platform/webkit/SoftwareGraphics.h"

#include <cstdlib>

#include "platform/gtk/GioDesktop.h"

namespace mv7::platform {

std::vector<std::pair<std::string, std::string>> GraphicsSettingsFor(
    const RenderingChoice& choice, const std::function<bool(const char* name)>& isSet) {
  std::vector<std::pair<std::string, std::string>> settings;
  if (choice.rendering != WebViewRendering::kUncomposited) return settings;
  static const std::pair<const char*, const char*> kOff[] = {{"GDK_GL", "disable"},
                                                             {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}};
  for (const auto& [name, value] : kOff)
    if (!isSet(name)) settings.emplace_back(name, value);
  return settings;
}

void PrepareGraphics(const RenderingChoice& choice) {
  const auto settings =
      GraphicsSettingsFor(choice, [](const char* name) { return std::getenv(name) != nullptr; });
  for (const auto& [name, value] : settings) {
    setenv(name.c_str(), value.c_str(), 1);
    KeepFromLaunchedPrograms(name.c_str());
  }
}

}  // namespace mv7::platform
