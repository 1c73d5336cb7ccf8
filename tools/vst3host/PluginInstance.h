// One plug-in instance driven as a host drives it: created from the factory as a component,
// asked for its audio processor and edit controller (the same object for a single-component
// plug-in), initialised with the host context, set up, activated and processed in blocks; its
// state saved and restored through memory streams. An effect's input buses are fed from a
// signal of the caller's (silence when none is set). Host side only: no plug-in code is linked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "tools/vst3host/HostObjects.h"

namespace mv7::vst3host {

// The host context handed to initialize: one per process, never deleted.
Steinberg::FUnknown* HostContext();

class PluginInstance {
 public:
  // What one process call produced.
  struct Output {
    std::vector<std::vector<double>> channels;  // per output channel, the call's frames
    EventList events;
    ParameterChanges changes;
    Steinberg::tresult result = Steinberg::kResultOk;
  };

  // Creates class `cid`; throws std::runtime_error when the factory refuses or an interface is
  // missing.
  PluginInstance(Steinberg::IPluginFactory* factory, const Steinberg::TUID cid);
  // Drives an object made elsewhere (takes its own references).
  explicit PluginInstance(Steinberg::FUnknown* object);
  // Deactivates, terminates and releases.
  ~PluginInstance();
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  Steinberg::Vst::IComponent* Component() const { return mComponent; }
  Steinberg::Vst::IAudioProcessor* Processor() const { return mProcessor; }
  Steinberg::Vst::IEditController* Controller() const { return mController; }
  RecordingHandler& Handler() { return mHandler; }

  // initialize with the host context, then the component handler.
  bool Initialize();
  // setupProcessing, activateBus of every bus, setActive and setProcessing.
  bool Start(double sampleRate, int maxBlockFrames, int sampleSize = Steinberg::Vst::kSample32);
  void Stop();

  // The input signal: the sample of input channel `channel` (counted over every input bus) at
  // the absolute frame `frame` (counted from Start). Empty: silence.
  using InputSignal = std::function<double(int channel, std::int64_t frame)>;
  void SetInput(InputSignal signal) { mInput = std::move(signal); }
  // false: the inputs are given to process as a bus with no channel pointers (a host that
  // deactivated or left out the bus's buffers).
  void SetInputPointers(bool present) { mInputPointers = present; }

  // One process call of `frames` (may exceed the announced maximum: that is for the plug-in to
  // cope with). Output buffers are prefilled with a marker so untouched samples show.
  Output Process(int frames, EventList* events = nullptr, ParameterChanges* changes = nullptr,
                 Steinberg::Vst::ProcessContext* context = nullptr);
  // Blocks of `blockFrames` until `frames` are done; every output channel concatenated. Events
  // and changes are given to the first block.
  std::vector<std::vector<double>> Render(int frames, int blockFrames, EventList* events = nullptr,
                                          ParameterChanges* changes = nullptr);

  bool GetState(std::vector<std::uint8_t>& bytes);
  Steinberg::tresult SetState(const std::vector<std::uint8_t>& bytes);

  int InputChannels() const { return mInputChannels; }
  int OutputChannels() const { return mOutputChannels; }
  double SampleRate() const { return mSampleRate; }

 private:
  void QueryInterfaces(Steinberg::FUnknown* object);

  Steinberg::Vst::IComponent* mComponent = nullptr;
  Steinberg::Vst::IAudioProcessor* mProcessor = nullptr;
  Steinberg::Vst::IEditController* mController = nullptr;
  RecordingHandler mHandler;
  bool mInitialized = false;
  bool mActive = false;
  int mSampleSize = Steinberg::Vst::kSample32;
  int mInputChannels = 0;
  int mOutputChannels = 0;
  InputSignal mInput;
  bool mInputPointers = true;
  double mSampleRate = 48000.0;
  Steinberg::int64 mFramesDone = 0;
};

}  // namespace mv7::vst3host
