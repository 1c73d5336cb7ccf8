// The plug-in object's call into the page loader (page/native), kept apart so that the plug-in
// library's other files do not see the embedded page.
#include "plugin/Morva7.h"

#include "page/native/PageLoader.h"
#include "page/native/PageResource.h"
#include "support/Folders.h"

namespace mv7::plugin {

// Extracts the page and navigates the ready view to it.
void Morva7::LoadIndexHtml() {
  page::LoadIndexHtml(page::EmbeddedIndexHtml(), GetSettingsFolder(),
                      {[this](const std::string& path) { LoadFile(path); },
                       [this](const std::string& html) { LoadHtmlText(html); }});
}

}  // namespace mv7::plugin
