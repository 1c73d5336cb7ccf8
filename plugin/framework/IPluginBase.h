// iplug::IPluginBase: the plug-in base between the editor delegate and the API base. It holds
// the default state functions (every parameter's real value in index order), the preset slots
// and the packed version. The plug-in class replaces SaveState and LoadState with its own state
// chunk. Tests: tests/plugin/framework/PluginBase_test.cpp.
#pragma once

#include <string>
#include <vector>

#include "plugin/framework/ByteChunk.h"
#include "plugin/framework/PluginConfig.h"
#include "plugin/framework/WebViewEditorDelegate.h"

namespace iplug {

struct PresetSlot {
  bool initialized = false;
  std::string name = "empty";
  ByteChunk chunk;
};

class IPluginBase : public WebViewEditorDelegate {
 public:
  IPluginBase(const PluginConfig& config, mv7::platform::WebViewFactory* webViews);

  // Any thread the host uses for state. Default: SerializeParams.
  virtual bool SaveState(ByteChunk& chunk);
  // Default: UnserializeParams. Returns the position after the last field read, or -1.
  virtual int LoadState(const ByteChunk& chunk, int startPos);

  // Appends every parameter's real value (f64) in index order; false when an append fails.
  bool SerializeParams(ByteChunk& chunk) const;
  // Reads values in index order while they are there (ClampValue of each), then
  // OnParamsReset(Preset). Returns the position after the last value, or -1 when the chunk ran
  // out (the values read so far stay applied).
  int UnserializeParams(const ByteChunk& chunk, int startPos);

  // 0xMMMMmmbb, or major * 10000 + minor * 100 + patch when `decimal`.
  int VersionNumber(bool decimal = false) const;

  int NPresets() const { return static_cast<int>(mPresets.size()); }
  PresetSlot* PresetAt(int index) {
    return index >= 0 && index < NPresets() ? &mPresets[static_cast<std::size_t>(index)] : nullptr;
  }

 protected:
  int mVersion;
  std::vector<PresetSlot> mPresets;
};

}  // namespace iplug
