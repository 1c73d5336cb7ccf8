// The configuration records of the two kinds of build (the standalone program and the plug-in
// of one kind share theirs), and the one of the build being compiled.
#pragma once

#include "plugin/framework/PluginConfig.h"

namespace mv7::plugin {

inline constexpr int kVersion = 0x0001000F;  // 1.0.15
inline constexpr const char* kVersionText = "1.0.15";
inline constexpr const char* kMakerName = "Morva Instruments";

PluginConfig InstrumentConfig();
PluginConfig EffectConfig();
// InstrumentConfig or EffectConfig, by the build setting.
PluginConfig BuildConfig();

}  // namespace mv7::plugin
