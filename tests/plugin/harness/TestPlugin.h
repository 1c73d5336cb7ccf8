// A minimal plug-in on the framework bases, standing in for the real plug-in class in the
// framework's own tests. Two parameters: Gain (0..1, default 0.5) and Mode (three choices).
// As an instrument it outputs Gain on both channels while any note is held; as an effect it
// outputs its input times Gain. Controller 7 sets Gain from the audio thread and shows the new
// value in the editor, the way a MIDI-driven parameter change travels. It records what reached
// it so tests can check the framework's calls.
#pragma once

#include <atomic>
#include <vector>

#include "plugin/framework/IPlugAPIBase.h"
#include "plugin/framework/IPlugProcessor.h"

namespace mv7::test {

class TestPlugin : public iplug::IPlugAPIBase, public iplug::IPlugProcessor {
 public:
  enum ParamIndex { kGain = 0, kMode, kNumParams };

  static PluginConfig Config(bool instrument);

  explicit TestPlugin(const iplug::InstanceInfo& info, bool instrument = true);
  ~TestPlugin() override;

  // Processor.
  void RenderBlock(double** inputs, double** outputs, int frames) override;
  void HandleMidiMsg(const MidiMsg& msg) override;
  void HandleSysEx(const SysExMsg& msg) override;
  void OnReset() override { ++resetCount; }
  bool SendMidiOut(const MidiMsg& msg) override;

  // Editor and API base.
  void OnParamChange(int paramIdx) override { paramChanges.push_back(paramIdx); }
  void OnParamChangedFromUI(int paramIdx, ParamChangeSource source) override;
  void OnIdle() override { ++idleCount; }
  void NotifyHostBeginEdit(int index) override { hostEdits.push_back(+(index + 1)); }
  void NotifyHostEndEdit(int index) override { hostEdits.push_back(-(index + 1)); }

  // What reached the plug-in, in order.
  std::vector<MidiMsg> midiReceived;
  std::vector<MidiMsg> midiSentOut;
  std::vector<std::vector<std::uint8_t>> sysExReceived;
  std::vector<int> paramChanges;  // OnParamChange(index)
  std::vector<int> paramsFromUI;  // OnParamChangedFromUI with source UI
  std::vector<int> hostEdits;     // +(i+1) begin-edit, -(i+1) end-edit
  int idleCount = 0;
  int resetCount = 0;

 private:
  int mHeldNotes = 0;
};

}  // namespace mv7::test
