// The plug-in object's calls into subsystems that are not wired yet. Each hook does nothing
// until its own subsystem fills it in; the callers already sit where the work belongs.
#include "plugin/Morva7.h"

#include "page/native/PageLoader.h"
#include "page/native/PageResource.h"
#include "support/Folders.h"

namespace mv7::plugin {

// The page loader: extracts the page and navigates the ready view to it.
void Morva7::LoadIndexHtml() {
  page::LoadIndexHtml(page::EmbeddedIndexHtml(), GetSettingsFolder(),
                      {[this](const std::string& path) { LoadFile(path); },
                       [this](const std::string& html) { LoadHtmlText(html); }});
}

}  // namespace mv7::plugin
