// Page requests whose subsystems are not wired yet: the message handler already calls them
// where the work belongs, and each answers nothing until its subsystem fills it in.
#include "plugin/Morva7.h"

namespace mv7::plugin {

// The hardware link's ports.
void Morva7::MidiPortSelect(std::string_view payload) {}
void Morva7::SendMidiPortList(std::string_view failedDirection, std::string_view failedName) {}

}  // namespace mv7::plugin
