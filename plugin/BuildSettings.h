// The build settings of the plug-in library. One source tree makes four deliverables: the
// instrument or the effect, each as a standalone program or as a plug-in. The settings are
// compile definitions given by plugin/CMakeLists.txt (mv7_add_plugin_library), one library per
// combination; code that differs between builds tests these constants, never a run-time flag.
#pragma once

#ifndef MV7_EFFECT_BUILD
#define MV7_EFFECT_BUILD 0  // 1: stereo input into the output stage, no voices rendered
#endif
#ifndef MV7_PLUGIN_BUILD
#define MV7_PLUGIN_BUILD 0  // 1: loaded by a plug-in host; 0: the standalone program
#endif

namespace mv7::plugin {

inline constexpr bool kEffectBuild = MV7_EFFECT_BUILD != 0;
inline constexpr bool kInstrumentBuild = !kEffectBuild;
inline constexpr bool kPluginBuild = MV7_PLUGIN_BUILD != 0;
inline constexpr bool kStandaloneBuild = !kPluginBuild;

}  // namespace mv7::plugin
