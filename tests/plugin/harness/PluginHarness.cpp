#include "plugin/harness/PluginHarness.h"

#include <stdexcept>

#include "plugin/harness/TestPlugin.h"

namespace mv7::test {

PluginHarness::PluginHarness()
    : PluginHarness([](const iplug::InstanceInfo& info) { return std::make_unique<TestPlugin>(info); }) {}

PluginHarness::PluginHarness(const Factory& make, platform::MidiPorts* linkPorts) {
  iplug::InstanceInfo info;
  info.uiLoop = &mLoop;
  info.webViews = &mWebViews;
  info.dialogs = &mDialogs;
  info.midiPorts = linkPorts ? linkPorts : &mMidiPorts;
  mPlugin = make(info);
  if (!mPlugin) throw std::logic_error("PluginHarness: the factory made no plug-in");
  mProcessor = dynamic_cast<iplug::IPlugProcessor*>(mPlugin.get());
  if (!mProcessor) throw std::logic_error("PluginHarness: the plug-in is not an iplug::IPlugProcessor");
}

PluginHarness::~PluginHarness() { mPlugin.reset(); }

void PluginHarness::Reset(double sampleRate, int blockSize) {
  if (blockSize <= 0) throw std::logic_error("PluginHarness: the block size must be positive");
  Api().OnParamsReset(ParamChangeSource::Reset);
  Processor().OnActivate(true);
  Processor().ChangeBlockSize(blockSize);
  Processor().SetSampleRate(sampleRate);
  Processor().OnReset();

  mBlockSize = blockSize;
  const auto nIn = static_cast<std::size_t>(Processor().NChannels(iplug::kInput));
  const auto nOut = static_cast<std::size_t>(Processor().NChannels(iplug::kOutput));
  mInBuffers.assign(nIn, std::vector<double>(static_cast<std::size_t>(blockSize), 0.0));
  mOutBuffers.assign(nOut, std::vector<double>(static_cast<std::size_t>(blockSize), 0.0));
  mInPointers.clear();
  mOutPointers.clear();
  for (auto& b : mInBuffers) mInPointers.push_back(b.data());
  for (auto& b : mOutBuffers) mOutPointers.push_back(b.data());
  mOutput.assign(nOut, {});
  mFrames = 0;
}

void PluginHarness::Attach() {
  // As the standalone framework class does for every block: an instrument's inputs stay
  // unconnected, every output is connected.
  iplug::IPlugProcessor& p = Processor();
  const bool inputs = !p.IsInstrument();
  p.SetChannelsConnected(iplug::kInput, 0, p.NChannels(iplug::kInput), inputs);
  p.SetChannelsConnected(iplug::kOutput, 0, p.NChannels(iplug::kOutput), true);
  if (inputs) p.AttachChannelBuffers(iplug::kInput, 0, p.NChannels(iplug::kInput), mInPointers.data());
  p.AttachChannelBuffers(iplug::kOutput, 0, p.NChannels(iplug::kOutput), mOutPointers.data());
}

void PluginHarness::PushMidi(const MidiMsg& msg) { mPendingMidi.push_back(msg); }

void PluginHarness::PushSysEx(const std::vector<std::uint8_t>& bytes) { mPendingSysEx.push_back(bytes); }

void PluginHarness::RenderBlocks(int count) {
  if (mBlockSize <= 0) throw std::logic_error("PluginHarness: Reset before rendering");
  for (int block = 0; block < count; ++block) {
    Attach();
    for (std::size_t c = 0; c < mInBuffers.size(); ++c) {
      for (int i = 0; i < mBlockSize; ++i)
        mInBuffers[c][static_cast<std::size_t>(i)] = mInput ? mInput(static_cast<int>(c), mFrames + i) : 0.0;
    }
    // Device input first (shown to the editor too), then what the editor played.
    for (const MidiMsg& msg : mPendingMidi) {
      Processor().HandleMidiMsg(msg);
      Api().QueueMidiToUI(msg);
    }
    mPendingMidi.clear();
    for (const auto& bytes : mPendingSysEx) {
      const SysExMsg msg{0, static_cast<std::int32_t>(bytes.size()), bytes.data()};
      Processor().HandleSysEx(msg);
      Api().QueueSysExToUI(msg);
    }
    mPendingSysEx.clear();
    MidiMsg fromPage;
    while (Api().PopMidiFromUI(fromPage)) Processor().HandleMidiMsg(fromPage);
    // The editor's SysEx goes to the host's MIDI output, as a plug-in's does.
    SysExRecord toHost;
    while (Api().PopSysExFromUI(toHost)) mSysExToHost.emplace_back(toHost.data, toHost.data + toHost.size);

    Processor().RunRenderBlock(mBlockSize);
    for (std::size_t c = 0; c < mOutBuffers.size(); ++c)
      mOutput[c].insert(mOutput[c].end(), mOutBuffers[c].begin(), mOutBuffers[c].end());
    mFrames += mBlockSize;
  }
}

void PluginHarness::ClearOutput() {
  for (auto& channel : mOutput) channel.clear();
}

void PluginHarness::SetParamFromUI(int index, double normalized) {
  Api().BeginParamChangeFromUI(index);
  Api().SetParamFromUI(index, normalized);
  Api().EndParamChangeFromUI(index);
}

void PluginHarness::OpenEditor() {
  Api().OpenWindow(&mParentWindow);
  if (platform::FakeWebView* view = View()) {
    view->CompleteCreation();
    view->CompleteNavigation(true);
    view->TakeScripts();
  }
}

void PluginHarness::CloseEditor() { Api().CloseEditorWindow(); }

void PluginHarness::Tick(int count) { mLoop.Advance(static_cast<std::int64_t>(iplug::kIdleTimerMs) * count); }

std::vector<std::string> PluginHarness::TakeScripts() {
  platform::FakeWebView* view = View();
  return view ? view->TakeScripts() : std::vector<std::string>{};
}

}  // namespace mv7::test
