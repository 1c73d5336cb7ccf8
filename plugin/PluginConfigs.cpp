#include "plugin/PluginConfigs.h"

#include "params/ParamId.h"
#include "plugin/BuildSettings.h"
#include "plugin/framework/IPlugProcessor.h"

namespace mv7::plugin {

namespace {

PluginConfig CommonConfig() {
  PluginConfig c;
  c.nParams = params::kNumParams;
  c.nPresets = 1;
  c.makerName = kMakerName;
  c.version = kVersion;
  c.makerId = FourCharCode("Vqzt");
  c.latency = 0;
  c.hasEditor = true;
  c.hostMayResize = true;
  return c;
}

}  // namespace

PluginConfig InstrumentConfig() {
  PluginConfig c = CommonConfig();
  c.channelIo = "0-2";
  c.pluginName = "Morva-7";
  c.productName = "Morva-7";
  c.uniqueId = FourCharCode("MV07");
  c.midiIn = true;
  c.midiOut = true;
  c.pluginType = iplug::kPluginTypeInstrument;
  c.editorWidth = 1180;
  c.editorHeight = 760;
  c.minWidth = 910;
  c.maxWidth = 100000;
  c.minHeight = 650;
  c.maxHeight = 100000;
  return c;
}

PluginConfig EffectConfig() {
  PluginConfig c = CommonConfig();
  c.channelIo = "2-2";
  c.pluginName = "Morva-7 FX";
  c.productName = "Morva-7 FX";
  c.uniqueId = FourCharCode("MVfx");
  c.midiIn = false;
  c.midiOut = false;
  c.pluginType = iplug::kPluginTypeEffect;
  c.editorWidth = 900;
  c.editorHeight = 200;
  c.minWidth = 900;
  c.maxWidth = 900;
  c.minHeight = 200;
  c.maxHeight = 200;
  return c;
}

PluginConfig BuildConfig() { return kEffectBuild ? EffectConfig() : InstrumentConfig(); }

}  // namespace mv7::plugin
