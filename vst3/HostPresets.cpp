#include "vst3/HostPresets.h"

#include <cstdio>

namespace iplug {

std::string PresetNameAt(IPluginBase& plugin, int index) {
  const PresetSlot* slot = plugin.PresetAt(index);
  return slot ? slot->name : std::string();
}

bool RecallPreset(IPluginBase& plugin, int index, int& currentIndex) {
  PresetSlot* slot = plugin.PresetAt(index);
  if (!slot) return false;

  bool ok = false;
  if (slot->initialized) {
    ok = plugin.LoadState(slot->chunk, 0) > 0;
  } else {
    int userPresets = 0;
    for (int i = 0; i < plugin.NPresets(); ++i) {
      if (plugin.PresetAt(i)->name.find("user preset") != std::string::npos) ++userPresets;
    }
    char name[64];
    std::snprintf(name, sizeof name, "%s %d", "user preset", userPresets + 1);
    slot->initialized = true;
    slot->name = name;
    slot->chunk.Clear();
    ok = plugin.SaveState(slot->chunk);
  }
  if (!ok) return false;

  currentIndex = index;
  plugin.OnStateRestored();  // the preset-change notification does nothing in this program
  return true;
}

}  // namespace iplug
