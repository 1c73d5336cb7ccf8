#include "plugin/harness/TestPlugin.h"

#include <algorithm>

namespace mv7::test {

PluginConfig TestPlugin::Config(bool instrument) {
  PluginConfig c;
  c.nParams = kNumParams;
  c.nPresets = 1;
  c.channelIo = instrument ? "0-2" : "2-2";
  c.pluginName = instrument ? "Harness Synth" : "Harness FX";
  c.productName = c.pluginName;
  c.makerName = "Harness";
  c.version = 0x00010203;
  c.uniqueId = FourCharCode("Hrns");
  c.makerId = FourCharCode("Test");
  c.midiIn = c.midiOut = instrument;
  c.pluginType = instrument ? iplug::kPluginTypeInstrument : iplug::kPluginTypeEffect;
  c.hasEditor = true;
  c.editorWidth = 400;
  c.editorHeight = 300;
  c.minWidth = 200;
  c.maxWidth = 800;
  c.minHeight = 150;
  c.maxHeight = 600;
  c.hostMayResize = true;
  return c;
}

TestPlugin::TestPlugin(const iplug::InstanceInfo& info, bool instrument)
    : IPlugAPIBase(Config(instrument), iplug::kApiStandalone, info), IPlugProcessor(Config(instrument)) {
  ParamAt(kGain)->Define("Gain", 0.5, 0.0, 1.0, 0.01, "", 0, "Test");
  ParamAt(kMode)->DefineEnum("Mode", 0, 3, "", 0, "Test", {"A", "B", "C"});
  StartIdleTimer();
}

TestPlugin::~TestPlugin() { StopIdleTimer(); }

void TestPlugin::RenderBlock(double** inputs, double** outputs, int frames) {
  const double gain = ParamAt(kGain)->Value();
  for (int c = 0; c < NChannels(iplug::kOutput); ++c) {
    for (int i = 0; i < frames; ++i) {
      const double in = IsInstrument() ? (mHeldNotes > 0 ? 1.0 : 0.0)
                                       : (inputs && c < NChannels(iplug::kInput) ? inputs[c][i] : 0.0);
      outputs[c][i] = in * gain;
    }
  }
}

void TestPlugin::HandleMidiMsg(const MidiMsg& msg) {
  midiReceived.push_back(msg);
  if (msg.Kind() == 0x90 && msg.data2 > 0) {
    ++mHeldNotes;
  } else if (msg.Kind() == 0x80 || (msg.Kind() == 0x90 && msg.data2 == 0)) {
    mHeldNotes = std::max(mHeldNotes - 1, 0);
  } else if (msg.Kind() == 0xB0 && msg.data1 == 7) {
    const double normalized = msg.data2 / 127.0;
    ParamAt(kGain)->SetNormalized(normalized);
    QueueParamChangeToUI(kGain, normalized, true);
  }
  IPlugProcessor::HandleMidiMsg(msg);  // MIDI thru
}

void TestPlugin::HandleSysEx(const SysExMsg& msg) {
  sysExReceived.emplace_back(msg.data, msg.data + msg.size);
}

bool TestPlugin::SendMidiOut(const MidiMsg& msg) {
  midiSentOut.push_back(msg);
  return true;
}

void TestPlugin::OnParamChangedFromUI(int paramIdx, ParamChangeSource source) {
  if (source == ParamChangeSource::UI) paramsFromUI.push_back(paramIdx);
}

}  // namespace mv7::test
