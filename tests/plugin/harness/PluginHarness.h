// The headless plug-in harness: one plug-in object built with the fakes (a manual UI loop and a
// fake web view) and driven the way the standalone host and the page drive it, on the test's
// thread. It plays the framework class: at the start of every block it hands the pushed MIDI
// and SysEx to the plug-in (and shows them to the editor, as device input is shown), then the
// editor's MIDI, then renders one block and keeps the output. On the UI side it sets
// parameters as the page does, ticks the 20 ms timer and reads back the scripts the page got.
//
// The plug-in is anything derived from both iplug::IPlugAPIBase and iplug::IPlugProcessor,
// made by a factory from the harness's InstanceInfo; the default is TestPlugin. A later plug-in
// class comes in as
//   PluginHarness h([](const iplug::InstanceInfo& info) { return std::make_unique<Morva7>(info); });
// Tests of the harness itself: tests/plugin/harness.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/fakes/DialogsFake.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeWebView.h"
#include "platform/fakes/ManualUiLoop.h"
#include "plugin/framework/IPlugAPIBase.h"
#include "plugin/framework/IPlugProcessor.h"
#include "plugin/framework/InstanceInfo.h"
#include "plugin/harness/PageScripts.h"

namespace mv7::test {

class PluginHarness {
 public:
  using Factory = std::function<std::unique_ptr<iplug::IPlugAPIBase>(const iplug::InstanceInfo&)>;
  // Fills input channel `channel` at the absolute frame `frame` (frames count from Reset).
  using InputSignal = std::function<double(int channel, std::int64_t frame)>;

  // The TestPlugin instrument.
  PluginHarness();
  // The plug-in `make` returns; it must also derive from iplug::IPlugProcessor. `linkPorts`, when
  // given, is the MIDI system of the plug-in's hardware link in place of the fake (a real one for
  // the tests over JACK); it must outlive the harness.
  explicit PluginHarness(const Factory& make, platform::MidiPorts* linkPorts = nullptr);
  // Destroys the plug-in before the fakes it uses.
  ~PluginHarness();
  PluginHarness(const PluginHarness&) = delete;
  PluginHarness& operator=(const PluginHarness&) = delete;

  iplug::IPlugAPIBase& Api() { return *mPlugin; }
  iplug::IPlugProcessor& Processor() { return *mProcessor; }
  template <class P>
  P& Plugin() {
    return dynamic_cast<P&>(*mPlugin);
  }
  platform::ManualUiLoop& Loop() { return mLoop; }
  platform::FakeWebViewFactory& WebViews() { return mWebViews; }
  // The file choosers the plug-in shows: queue the user's answers here.
  platform::DialogsFake& Dialogs() { return mDialogs; }
  // The fake MIDI system the plug-in's hardware link sees unless the harness was given another
  // (no ports until a test names some).
  platform::FakeMidiPorts& MidiPorts() { return mMidiPorts; }

  // --- Audio side ---
  // As a host starts processing: OnParamsReset(Reset), OnActivate(true), block size, sample
  // rate, OnReset; connects every output (and the inputs of an effect) to the harness's
  // buffers and forgets earlier output.
  void Reset(double sampleRate, int blockSize);
  // Delivered at the start of the next block, as MIDI from a device.
  void PushMidi(const MidiMsg& msg);
  void PushSysEx(const std::vector<std::uint8_t>& bytes);
  // The signal on the inputs (an effect's); silence when not set.
  void SetInput(InputSignal signal) { mInput = std::move(signal); }
  // Renders `count` blocks of the block size. Throws std::logic_error before Reset.
  void RenderBlocks(int count = 1);
  // Every frame of channel `channel` rendered since Reset or ClearOutput.
  const std::vector<double>& Output(int channel) const {
    return mOutput.at(static_cast<std::size_t>(channel));
  }
  void ClearOutput();
  // The SysEx the editor side sent to the host's MIDI output during the blocks rendered since
  // the last call.
  std::vector<std::vector<std::uint8_t>> TakeSysExToHost() { return std::exchange(mSysExToHost, {}); }
  std::int64_t FramesRendered() const { return mFrames; }

  // --- UI side ---
  // A knob turn on the page: begin-edit, SetParamFromUI, end-edit.
  void SetParamFromUI(int index, double normalized);
  // MIDI played on the page (reaches the plug-in at the start of the next block).
  void SendMidiFromPage(const MidiMsg& msg) { Api().SendMidiFromUI(msg); }
  // Opens the editor and lets the fake view become ready and load its page (which sends the
  // parameter schema and every value); the scripts of the opening are forgotten.
  void OpenEditor();
  void CloseEditor();
  // Advances the UI loop by `count` idle-timer intervals.
  void Tick(int count = 1);
  // The editor's current view, or null while none is open.
  platform::FakeWebView* View() { return mWebViews.Current(); }
  // The scripts the page got since the last call (empty while no view is open).
  std::vector<std::string> TakeScripts();

 private:
  void Attach();

  platform::ManualUiLoop mLoop;
  platform::FakeWebViewFactory mWebViews;
  platform::DialogsFake mDialogs;
  platform::FakeMidiPorts mMidiPorts;
  std::unique_ptr<iplug::IPlugAPIBase> mPlugin;
  iplug::IPlugProcessor* mProcessor = nullptr;
  int mBlockSize = 0;
  std::int64_t mFrames = 0;
  InputSignal mInput;
  std::vector<std::vector<double>> mInBuffers, mOutBuffers, mOutput;
  std::vector<double*> mInPointers, mOutPointers;
  std::vector<MidiMsg> mPendingMidi;
  std::vector<std::vector<std::uint8_t>> mPendingSysEx;
  std::vector<std::vector<std::uint8_t>> mSysExToHost;
  int mParentWindow = 0;  // its address stands for the editor's parent window
};

}  // namespace mv7::test
