// Page requests whose subsystems are not wired yet: the message handler already calls them
// where the work belongs, and each answers nothing until its subsystem fills it in.
#include "plugin/Morva7.h"

namespace mv7::plugin {

// Patches: the preset actions and the library listing.
void Morva7::HandlePresetAction(std::string_view payload) {}
void Morva7::SendPresetLibrary() {}

// The controller map's files.
void Morva7::SaveMidiMap() {}
void Morva7::LoadMidiMap() {}
void Morva7::SaveDefaultMidiMap() {}

}  // namespace mv7::plugin
