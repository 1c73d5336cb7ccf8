// The plug-in object as the VST 3 wrapper hosts it: the plug-in class with its host hooks
// (begin, perform and end edit, MIDI and SysEx output) forwarded to the wrapper. The plug-in
// class itself knows no plug-in format.
#pragma once

#include "plugin/framework/EditorParent.h"
#include "plugin/framework/InstanceInfo.h"
#include "plugin/framework/MidiMsg.h"

namespace iplug {

// What the wrapper offers the plug-in's host hooks. Any thread: the wrapper decides per thread
// how each reaches the host.
class Vst3HostSink {
 public:
  virtual void HostBeginEdit(int index) = 0;
  virtual void HostEndEdit(int index) = 0;
  virtual void HostParamChange(int index, double normalized) = 0;
  virtual bool HostMidiOut(const MidiMsg& msg) = 0;
  virtual bool HostSysExOut(const SysExMsg& msg) = 0;
  // The host's window while the editor's view is attached to one; null otherwise.
  virtual EditorParent* HostEditorParent() = 0;
  // Asks the host to resize the editor's view to width x height device pixels; false when
  // nothing was resized.
  virtual bool HostResizeView(int width, int height) = 0;

 protected:
  ~Vst3HostSink() = default;
};

// `Plugin` derives from IPlugAPIBase and IPlugProcessor and is constructed from InstanceInfo.
template <class Plugin>
class HostedPlugin final : public Plugin {
 public:
  HostedPlugin(const InstanceInfo& info, Vst3HostSink& sink) : Plugin(info), mSink(sink) {}

  void NotifyHostBeginEdit(int index) override { mSink.HostBeginEdit(index); }
  void NotifyHostEndEdit(int index) override { mSink.HostEndEdit(index); }
  void NotifyHostParamChange(int index, double normalized) override {
    mSink.HostParamChange(index, normalized);
  }
  bool SendMidiOut(const MidiMsg& msg) override { return mSink.HostMidiOut(msg); }
  bool SendSysExOut(const SysExMsg& msg) override { return mSink.HostSysExOut(msg); }
  EditorParent* EditorParentWindow() override { return mSink.HostEditorParent(); }
  bool EditorResize(int width, int height) override { return mSink.HostResizeView(width, height); }

 private:
  Vst3HostSink& mSink;
};

}  // namespace iplug
