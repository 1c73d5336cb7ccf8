// GioDesktop: the real Desktop. Addresses go to GIO's default handler for their scheme (the
// user's browser for http and https), never through a shell, so no address can become a
// command. User-interface thread. Tests: tests/platform/webkit/WebKitView_test.cpp.
#pragma once

#include "platform/Desktop.h"

namespace mv7::platform {

class GioDesktop final : public Desktop {
 public:
  bool OpenUri(const std::string& uri) override;
};

}  // namespace mv7::platform
