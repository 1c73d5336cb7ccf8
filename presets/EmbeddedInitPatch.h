// The Init patch carried inside every deliverable: presets/Init.mvp, embedded at build time
// (EmbeddedInitPatch.cpp.in). Every value is its parameter's default; the text has its own key
// order and integer zeros, and is only ever parsed, never written out. Any thread.
#pragma once

#include <string_view>

namespace mv7::presets {

extern const std::string_view EmbeddedInitPatch;

}  // namespace mv7::presets
