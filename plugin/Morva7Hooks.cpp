// The plug-in object's calls into subsystems that are not wired yet. Each hook does nothing
// until its own subsystem fills it in; the callers already sit where the work belongs.
#include "plugin/Morva7.h"

#include "page/native/PageLoader.h"
#include "page/native/PageResource.h"
#include "support/Folders.h"

namespace mv7::plugin {

// The controller map: reads default-midi-map.mvm from the settings folder (instrument builds).
void Morva7::ApplyDefaultMidiMap() {}

// The editor's stored preferences (preferences.json) and the knob mode read from them.
void Morva7::LoadUIPrefs() {}

// The remembered editor size (window-state.json, instrument builds).
void Morva7::LoadWindowState() {}

// The idle tick's watch of the editor's size and its save (instrument builds).
void Morva7::PollWindowState() {}

// The page loader: extracts the page and navigates the ready view to it.
void Morva7::LoadIndexHtml() {
  page::LoadIndexHtml(page::EmbeddedIndexHtml(), GetSettingsFolder(),
                      {[this](const std::string& path) { LoadFile(path); },
                       [this](const std::string& html) { LoadHtmlText(html); }});
}

}  // namespace mv7::plugin
