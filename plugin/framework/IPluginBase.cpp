#include "plugin/framework/IPluginBase.h"

#include <algorithm>
#include <cstdint>

namespace iplug {

IPluginBase::IPluginBase(const PluginConfig& config, mv7::platform::WebViewFactory* webViews)
    : WebViewEditorDelegate(config.nParams, webViews),
      mVersion(config.version),
      mPresets(static_cast<std::size_t>(std::max(config.nPresets, 0))) {}

bool IPluginBase::SaveState(ByteChunk& chunk) { return SerializeParams(chunk); }

int IPluginBase::LoadState(const ByteChunk& chunk, int startPos) {
  return UnserializeParams(chunk, startPos);
}

bool IPluginBase::SerializeParams(ByteChunk& chunk) const {
  for (const IParam& param : Params()) {
    if (chunk.Put(param.Value()) <= 0) return false;
  }
  return true;
}

int IPluginBase::UnserializeParams(const ByteChunk& chunk, int startPos) {
  // Every value must be there before any is set: a refused chunk changes nothing.
  const std::int64_t needed =
      static_cast<std::int64_t>(Params().size()) * static_cast<std::int64_t>(sizeof(double));
  if (startPos < 0 || startPos + needed > chunk.Size()) return -1;
  int pos = startPos;
  for (IParam& param : Params()) {
    if (pos < 0) break;
    double value = 0.0;
    pos = chunk.Get(value, pos);
    if (pos >= 0) param.Set(value);
  }
  OnParamsReset(ParamChangeSource::Preset);
  return pos;
}

int IPluginBase::VersionNumber(bool decimal) const {
  if (!decimal) return mVersion;
  const int major = (mVersion >> 16) & 0xFFFF;
  const int minor = (mVersion >> 8) & 0xFF;
  const int patch = mVersion & 0xFF;
  return major * 10000 + minor * 100 + patch;
}

}  // namespace iplug
