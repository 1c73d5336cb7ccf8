// The host's program list over the plug-in base's preset slots: a slot's name, and the host's
// program change, which returns to the state a slot holds or, the first time an empty slot is
// chosen, captures the current state into it ("user preset N").
// The wrapper declares no program list (getProgramListCount is 0), so nothing calls these yet
// but their tests; a wrapper that offers one would call them under the instance lock.
// Tests: tests/vst3/HostPresets_test.cpp.
#pragma once

#include <string>

#include "plugin/framework/IPluginBase.h"

namespace iplug {

// The name of slot `index`; empty for an index outside the slots.
std::string PresetNameAt(IPluginBase& plugin, int index);

// The host's program change. False for an index outside the slots, or when the slot's state
// could not be loaded or saved (the current index then stays). On success `currentIndex`
// becomes `index` and every value is sent to the page (OnStateRestored).
bool RecallPreset(IPluginBase& plugin, int index, int& currentIndex);

}  // namespace iplug
