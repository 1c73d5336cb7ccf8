#include "platform/gtk/GioDesktop.h"

#include <gio/gio.h>

#include "support/Logger.h"

namespace mv7::platform {

bool GioDesktop::OpenUri(const std::string& uri) {
  GError* error = nullptr;
  const bool ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  if (!ok) {
    Logger::Instance().Log("Desktop: could not open %.200s: %s", uri.c_str(),
                           error ? error->message : "no handler");
    g_clear_error(&error);
  }
  return ok;
}

}  // namespace mv7::platform
