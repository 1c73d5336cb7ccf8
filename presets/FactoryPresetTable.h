// The factory patches carried inside every deliverable: the documents checked in under
// presets/factory/<folder>/<name>.mvp (written by tools/factory-presets), embedded at build time
// by EmbedFactoryPresets.cmake and sorted by path in ascending byte order. Any thread.
#pragma once

#include <span>
#include <string_view>

namespace mv7::presets {

struct FactoryPreset {
  std::string_view path;  // "<folder>/<name>.mvp", UTF-8, one folder level
  std::string_view json;  // the whole stored document text
};

std::span<const FactoryPreset> FactoryPresetTable();

}  // namespace mv7::presets
