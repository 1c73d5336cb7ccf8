// The instrument behind its VST 3 wrapper, driven as a host drives it (started at 48 kHz with
// blocks of up to 256 frames), for the harnesses of the host-facing calls.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "plugin/Morva7.h"
#include "tools/vst3host/PluginInstance.h"
#include "vst3/HostedPlugin.h"
#include "vst3/IPlugVST3.h"

namespace mv7::fuzz {

inline constexpr int kVst3Block = 256;
inline constexpr int kVst3Params = 378;

inline std::unique_ptr<vst3host::PluginInstance> MakeVst3Instance() {
  auto* object = new iplug::IPlugVST3([](const iplug::InstanceInfo& info, iplug::Vst3HostSink& sink) {
    return std::make_unique<iplug::HostedPlugin<plugin::Morva7>>(info, sink);
  });
  Steinberg::FUnknown* unknown = static_cast<Steinberg::Vst::IAudioProcessor*>(object);
  auto instance = std::make_unique<vst3host::PluginInstance>(unknown);
  unknown->release();  // the instance holds its own references
  Check(instance->Initialize(), "the instance initialises");
  Check(instance->Start(48000.0, kVst3Block), "the instance starts");
  return instance;
}

// Every parameter the host sees is a finite normalised value.
inline bool HostParamsInRange(vst3host::PluginInstance& instance) {
  for (int id = 0; id < kVst3Params; ++id) {
    const double v = instance.Controller()->getParamNormalized(static_cast<Steinberg::Vst::ParamID>(id));
    if (!std::isfinite(v) || v < 0.0 || v > 1.0) return false;
  }
  return true;
}

inline bool AllFinite(const std::vector<std::vector<double>>& channels) {
  for (const auto& c : channels) {
    if (!Finite(c)) return false;
  }
  return true;
}

}  // namespace mv7::fuzz
