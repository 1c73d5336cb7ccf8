// The desktop seam: hands an address to the user's own applications (a web link to the
// browser, a document to its viewer). Real implementation: platform/gtk (GioDesktop, through
// GIO's default handlers; never a shell, so no address can become a command); fake for tests:
// DesktopFake, which records. User-interface thread. Tests: tests/platform.
#pragma once

#include <string>

namespace mv7::platform {

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Opens `uri` with the desktop's handler for its scheme; false when none took it.
  virtual bool OpenUri(const std::string& uri) = 0;
};

}  // namespace mv7::platform
