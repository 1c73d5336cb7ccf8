#include "vst3/ClassInfo.h"

#include <cstring>
#include <mutex>

#include "plugin/BuildSettings.h"
#include "plugin/PluginConfigs.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/vsttypes.h"

namespace mv7::vst3 {

Steinberg::FUID PluginClassUid(std::int32_t makerId, std::int32_t uniqueId) {
  return Steinberg::FUID(kClassUidWord1, kClassUidWord2, static_cast<std::uint32_t>(makerId),
                         static_cast<std::uint32_t>(uniqueId));
}

const Steinberg::PClassInfo2& PluginClassInfo() {
  static Steinberg::PClassInfo2 info;
  static std::once_flag once;
  std::call_once(once, [] {
    const PluginConfig config = plugin::BuildConfig();
    Steinberg::TUID cid;
    PluginClassUid(config.makerId, config.uniqueId).toTUID(cid);
    // The texts are far shorter than their fields; the constructor zero-fills the rest.
    info = Steinberg::PClassInfo2(
        cid, Steinberg::PClassInfo::kManyInstances, kVstAudioEffectClass, config.pluginName.c_str(),
        Steinberg::Vst::kSimpleModeSupported,
        plugin::kInstrumentBuild ? Steinberg::Vst::PlugType::kInstrumentSynth : Steinberg::Vst::PlugType::kFx,
        // The SDK version is that of the VST 3 interfaces this module is built against.
        "", plugin::kVersionText, kVstVersionString);
  });
  return info;
}

Steinberg::PFactoryInfo PluginFactoryInfo() {
  return Steinberg::PFactoryInfo(plugin::kMakerName, "", "", Steinberg::PFactoryInfo::kUnicode);
}

}  // namespace mv7::vst3
