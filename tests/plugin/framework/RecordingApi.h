// A plug-in API base that writes down, in order, every call the framework makes into the
// plug-in and toward the editor and the host, for tests of the framework's order of work.
// Parameters: 0 "Float" 0..1 (default 0.25), 1 "Enum" five choices, 2 "Wide" -100..100.
#pragma once

#include <string>
#include <vector>

#include "platform/fakes/FakeWebView.h"
#include "platform/fakes/ManualUiLoop.h"
#include "plugin/framework/IPlugAPIBase.h"

namespace mv7::test {

inline PluginConfig RecordingConfig() {
  PluginConfig c;
  c.nParams = 3;
  c.channelIo = "0-2";
  c.pluginName = "Recorder";
  c.productName = "Recorder";
  c.makerName = "Tests";
  c.version = 0x0001000F;
  c.uniqueId = FourCharCode("MV07");
  c.makerId = FourCharCode("Vqzt");
  c.editorWidth = 1180;
  c.editorHeight = 760;
  c.minWidth = 910;
  c.maxWidth = 100000;
  c.minHeight = 650;
  c.maxHeight = 100000;
  return c;
}

class RecordingApi : public iplug::IPlugAPIBase {
 public:
  RecordingApi(mv7::platform::UiLoop* loop, int apiKind = iplug::kApiStandalone,
               const PluginConfig& config = RecordingConfig(), mv7::platform::WebViewFactory* views = nullptr)
      : IPlugAPIBase(config, apiKind, iplug::InstanceInfo{loop, views}) {
    if (NParams() >= 3) {
      ParamAt(0)->Define("Float", 0.25, 0.0, 1.0, 0.001);
      ParamAt(1)->DefineEnum("Enum", 0, 5, "", 0, "", {"a", "b", "c", "d", "e"});
      ParamAt(2)->Define("Wide", 0.0, -100.0, 100.0, 0.1);
    }
  }

  // Toward the editor (only what the tick and the parameter paths use).
  void SendParamValueToUI(int idx, double value, bool isNormalized) override {
    Record("param " + std::to_string(idx) + " " + Num(value) + (isNormalized ? " norm" : " real"));
  }
  void SendMidiMsgToUI(const MidiMsg& m) override {
    Record("midi " + std::to_string(m.status) + " " + std::to_string(m.data1) + " " +
           std::to_string(m.data2));
  }
  void SendSysexMsgToUI(const SysExMsg& m) override {
    Record("sysex " + std::to_string(m.size));
    lastSysEx.assign(m.data, m.data + m.size);
  }
  void OnIdle() override { Record("idle"); }

  // Plug-in and host.
  void OnParamChange(int idx) override { Record("change " + std::to_string(idx)); }
  void OnParamChange(int idx, ParamChangeSource source) override {
    Record(std::string("change ") + std::to_string(idx) + " " + ParamChangeSourceText(source));
  }
  void OnParamChangedFromUI(int idx, ParamChangeSource source) override {
    Record("fromUI " + std::to_string(idx) + " " + ParamChangeSourceText(source));
  }
  void NotifyHostParamChange(int idx, double normalized) override {
    Record("host " + std::to_string(idx) + " " + Num(normalized));
  }
  void NotifyHostBeginEdit(int idx) override { Record("begin " + std::to_string(idx)); }
  void NotifyHostEndEdit(int idx) override { Record("end " + std::to_string(idx)); }
  void OnHostIdentified() override { Record("identified " + std::to_string(HostId())); }
  bool EditorResize(int w, int h) override {
    Record("resize " + std::to_string(w) + "x" + std::to_string(h));
    return resizeResult;
  }
  bool OnMessage(int msgTag, int ctrlTag, int size, const void* data) override {
    Record("message " + std::to_string(msgTag) + " " + std::to_string(ctrlTag) + " " + std::to_string(size));
    return true;
  }

  // Test access to the audio-side queues.
  using IPlugAPIBase::mMidiToUI;
  using IPlugAPIBase::mParamChangesToUI;
  using IPlugAPIBase::mSysExToUI;

  std::vector<std::string> calls;
  std::vector<std::uint8_t> lastSysEx;
  bool resizeResult = true;

 private:
  void Record(std::string s) { calls.push_back(std::move(s)); }
  static std::string Num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
  }
};

}  // namespace mv7::test
