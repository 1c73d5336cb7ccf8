// The current patch to the hardware link as SysEx: the link's dump fills this in; until then a
// load sends nothing to the hardware.
#include "plugin/Morva7.h"

namespace mv7::plugin {

void Morva7::DumpCurrentToMidi() {}

}  // namespace mv7::plugin
