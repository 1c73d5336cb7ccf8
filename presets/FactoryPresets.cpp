// The factory patch set and its installation: an empty hook until the factory table lands.
#include "presets/FactoryPresets.h"

namespace mv7::presets {

void SyncFactoryPresets(const std::filesystem::path& root) {}

}  // namespace mv7::presets
