#include "tools/vst3host/PluginInstance.h"

#include <cstring>
#include <stdexcept>

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

namespace mv7::vst3host {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr float kUntouched = 12345.0f;

class TestHostApplication final : public HostApplication {
 public:
  tresult PLUGIN_API getName(String128 name) override {
    const char16_t text[] = u"Morva-7 VST 3 test host";
    std::memcpy(name, text, sizeof text);
    return kResultOk;
  }
};

}  // namespace

FUnknown* HostContext() {
  // The shipped host application never deletes itself: it lives as long as the process.
  static TestHostApplication* app = new TestHostApplication();
  return app;
}

PluginInstance::PluginInstance(IPluginFactory* factory, const TUID cid) {
  void* obj = nullptr;
  if (factory->createInstance(cid, IComponent::iid, &obj) != kResultOk || !obj)
    throw std::runtime_error("createInstance refused the class");
  FUnknown* object = static_cast<IComponent*>(obj);
  try {
    QueryInterfaces(object);
  } catch (...) {
    object->release();
    throw;
  }
  object->release();
}

PluginInstance::PluginInstance(FUnknown* object) { QueryInterfaces(object); }

void PluginInstance::QueryInterfaces(FUnknown* object) {
  void* obj = nullptr;
  if (object->queryInterface(IComponent::iid, &obj) != kResultOk || !obj)
    throw std::runtime_error("the object is not a component");
  mComponent = static_cast<IComponent*>(obj);
  if (mComponent->queryInterface(IAudioProcessor::iid, &obj) != kResultOk || !obj)
    throw std::runtime_error("the component has no IAudioProcessor");
  mProcessor = static_cast<IAudioProcessor*>(obj);
  if (mComponent->queryInterface(IEditController::iid, &obj) != kResultOk || !obj)
    throw std::runtime_error("the component has no IEditController");
  mController = static_cast<IEditController*>(obj);
}

PluginInstance::~PluginInstance() {
  Stop();
  if (mInitialized) {
    mController->setComponentHandler(nullptr);
    mComponent->terminate();
  }
  if (mController) mController->release();
  if (mProcessor) mProcessor->release();
  if (mComponent) mComponent->release();
}

bool PluginInstance::Initialize() {
  if (mComponent->initialize(HostContext()) != kResultOk) return false;
  mInitialized = true;
  return mController->setComponentHandler(&mHandler) == kResultOk;
}

bool PluginInstance::Start(double sampleRate, int maxBlockFrames, int sampleSize) {
  ProcessSetup setup{kRealtime, sampleSize, maxBlockFrames, sampleRate};
  if (mProcessor->setupProcessing(setup) != kResultOk) return false;
  mSampleSize = sampleSize;
  mSampleRate = sampleRate;
  for (MediaType type : {kAudio, kEvent}) {
    for (BusDirection dir : {kInput, kOutput}) {
      for (int32 i = 0; i < mComponent->getBusCount(type, dir); ++i)
        mComponent->activateBus(type, dir, i, true);
    }
  }
  auto channels = [this](BusDirection dir) {
    int total = 0;
    for (int32 i = 0; i < mComponent->getBusCount(kAudio, dir); ++i) {
      BusInfo info{};
      if (mComponent->getBusInfo(kAudio, dir, i, info) == kResultOk) total += info.channelCount;
    }
    return total;
  };
  mInputChannels = channels(kInput);
  mOutputChannels = channels(kOutput);
  if (mComponent->setActive(true) != kResultOk) return false;
  mActive = true;
  mProcessor->setProcessing(true);
  mFramesDone = 0;
  return true;
}

void PluginInstance::Stop() {
  if (!mActive) return;
  mProcessor->setProcessing(false);
  mComponent->setActive(false);
  mActive = false;
}

PluginInstance::Output PluginInstance::Process(int frames, EventList* events, ParameterChanges* changes,
                                               ProcessContext* context) {
  Output out;
  const auto nFrames = static_cast<std::size_t>(std::max(frames, 0));
  const std::size_t nChannels = static_cast<std::size_t>(mOutputChannels);
  std::vector<std::vector<float>> floats(nChannels, std::vector<float>(nFrames, kUntouched));
  std::vector<std::vector<double>> doubles(nChannels, std::vector<double>(nFrames, kUntouched));
  std::vector<float*> floatPtrs;
  std::vector<double*> doublePtrs;
  for (std::size_t c = 0; c < nChannels; ++c) {
    floatPtrs.push_back(floats[c].data());
    doublePtrs.push_back(doubles[c].data());
  }
  AudioBusBuffers outputs;
  outputs.numChannels = static_cast<int32>(nChannels);
  if (mSampleSize == kSample64) {
    outputs.channelBuffers64 = doublePtrs.data();
  } else {
    outputs.channelBuffers32 = floatPtrs.data();
  }

  // The inputs, all in one bus of the plug-in's input channel count.
  const std::size_t nIn = static_cast<std::size_t>(mInputChannels);
  std::vector<std::vector<float>> floatsIn(nIn, std::vector<float>(nFrames, 0.0f));
  std::vector<std::vector<double>> doublesIn(nIn, std::vector<double>(nFrames, 0.0));
  std::vector<float*> floatInPtrs;
  std::vector<double*> doubleInPtrs;
  for (std::size_t c = 0; c < nIn; ++c) {
    for (std::size_t i = 0; i < nFrames && mInput; ++i) {
      doublesIn[c][i] = mInput(static_cast<int>(c), mFramesDone + static_cast<std::int64_t>(i));
      floatsIn[c][i] = static_cast<float>(doublesIn[c][i]);
    }
    floatInPtrs.push_back(floatsIn[c].data());
    doubleInPtrs.push_back(doublesIn[c].data());
  }
  AudioBusBuffers inputs;
  inputs.numChannels = static_cast<int32>(nIn);
  if (!mInputPointers) {
    // Neither list is given.
  } else if (mSampleSize == kSample64) {
    inputs.channelBuffers64 = doubleInPtrs.data();
  } else {
    inputs.channelBuffers32 = floatInPtrs.data();
  }

  ProcessContext defaultContext{};
  defaultContext.sampleRate = mSampleRate;
  defaultContext.projectTimeSamples = mFramesDone;
  defaultContext.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
  defaultContext.tempo = 120.0;
  defaultContext.timeSigNumerator = 4;
  defaultContext.timeSigDenominator = 4;

  EventList noEvents;
  ParameterChanges noChanges;
  ProcessData data;
  data.processMode = kRealtime;
  data.symbolicSampleSize = mSampleSize;
  data.numSamples = frames;
  data.numInputs = nIn > 0 ? 1 : 0;
  data.inputs = nIn > 0 ? &inputs : nullptr;
  data.numOutputs = nChannels > 0 ? 1 : 0;
  data.outputs = nChannels > 0 ? &outputs : nullptr;
  data.inputParameterChanges = changes ? changes : &noChanges;
  data.outputParameterChanges = &out.changes;
  data.inputEvents = events ? events : &noEvents;
  data.outputEvents = &out.events;
  data.processContext = context ? context : &defaultContext;
  out.result = mProcessor->process(data);
  mFramesDone += frames;

  out.channels.assign(nChannels, std::vector<double>(nFrames));
  for (std::size_t c = 0; c < nChannels; ++c) {
    for (std::size_t i = 0; i < nFrames; ++i)
      out.channels[c][i] = mSampleSize == kSample64 ? doubles[c][i] : static_cast<double>(floats[c][i]);
  }
  return out;
}

std::vector<std::vector<double>> PluginInstance::Render(int frames, int blockFrames, EventList* events,
                                                        ParameterChanges* changes) {
  std::vector<std::vector<double>> all(static_cast<std::size_t>(mOutputChannels));
  int done = 0;
  bool first = true;
  while (done < frames) {
    const int n = std::min(blockFrames, frames - done);
    Output out = Process(n, first ? events : nullptr, first ? changes : nullptr);
    first = false;
    for (std::size_t c = 0; c < all.size(); ++c)
      all[c].insert(all[c].end(), out.channels[c].begin(), out.channels[c].end());
    done += n;
  }
  return all;
}

bool PluginInstance::GetState(std::vector<std::uint8_t>& bytes) {
  MemoryStream stream;
  if (mComponent->getState(&stream) != kResultOk) return false;
  const auto* data = reinterpret_cast<const std::uint8_t*>(stream.getData());
  bytes.assign(data, data + stream.getSize());
  return true;
}

tresult PluginInstance::SetState(const std::vector<std::uint8_t>& bytes) {
  MemoryStream stream;
  int32 written = 0;
  if (!bytes.empty())
    stream.write(const_cast<std::uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
  stream.seek(0, IBStream::kIBSeekSet, nullptr);
  return mComponent->setState(&stream);
}

}  // namespace mv7::vst3host
