#include "vst3/IPlugVST3.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>

#include "base/source/fstreamer.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "support/Logger.h"
#include "vst3/HostBuses.h"
#include "vst3/HostParamText.h"
#include "vst3/Vst3Midi.h"
#include "vst3/Vst3StateEnvelope.h"
#include "vst3/Vst3Strings.h"

namespace iplug {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The instance whose process call runs on this thread, if any.
thread_local const IPlugVST3* tProcessing = nullptr;

constexpr int kDefaultBlockFrames = 1024;
constexpr double kDefaultSampleRate = 48000.0;

SpeakerArrangement ArrangementFor(int channels) {
  if (channels == 1) return SpeakerArr::kMono;
  if (channels == 2) return SpeakerArr::kStereo;
  if (channels <= 0) return SpeakerArr::kEmpty;
  return channels >= 64 ? ~SpeakerArrangement(0) : (SpeakerArrangement(1) << channels) - 1;
}

// Stable insertion sort by offset: the lists are short and nearly in order, and this never
// allocates (std::stable_sort may).
template <class T, class Key>
void SortByOffset(T* items, int count, Key key) {
  for (int i = 1; i < count; ++i) {
    T item = items[i];
    int j = i;
    while (j > 0 && key(items[j - 1]) > key(item)) {
      items[j] = items[j - 1];
      --j;
    }
    items[j] = item;
  }
}

bool ReadExactly(IBStream* stream, void* buffer, int32 bytes) {
  auto* p = static_cast<std::uint8_t*>(buffer);
  int32 done = 0;
  while (done < bytes) {
    int32 got = 0;
    if (stream->read(p + done, bytes - done, &got) != kResultOk || got <= 0) return false;
    done += got;
  }
  return true;
}

bool WriteAll(IBStream* stream, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto chunk = static_cast<int32>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    int32 written = 0;
    if (stream->write(const_cast<std::uint8_t*>(bytes.data() + done), chunk, &written) != kResultOk ||
        written <= 0)
      return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

IPlugVST3::IPlugVST3(const Factory& make)
    : mIdleThread(mv7::vst3::IdleThread::Acquire()), mLock(std::make_shared<std::recursive_mutex>()) {
  // Held while the plug-in is built: its idle timer starts inside its constructor and must not
  // tick before the object is whole.
  auto hold = LockHost();
  // The plug-in's 20 ms idle timer is made on this loop (IPlugAPIBase::StartIdleTimer). A Linux
  // host lends a run loop only to an open editor, and the tick must run with the editor closed,
  // so the timer runs on the module's own idle thread; each tick holds this instance's lock,
  // which every host call but process holds too, so the two never overlap. The reasons in full
  // are in IdleThread.h.
  mUiLoop = std::make_unique<mv7::vst3::InstanceUiLoop>(mIdleThread, mLock);
  InstanceInfo info;
  info.uiLoop = mUiLoop.get();
  mPlugin = make(info, *this);
  try {
    mProcessor = dynamic_cast<IPlugProcessor*>(mPlugin.get());
    if (!mProcessor) throw std::logic_error("IPlugVST3: the plug-in is not a processor");

    mHasBypass = !mProcessor->IsInstrument();
    mHostDirty = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(mPlugin->NParams()));
    mIncoming.resize(kMaxIncomingMidi);
    mPoints.resize(kMaxParamPoints);
    mSysExOut.resize(kMaxSysExOutPerCall);
    for (Direction d : {kInput, kOutput}) {
      mFloatPtrs[d].assign(static_cast<std::size_t>(mProcessor->NChannels(d)), nullptr);
      mDoublePtrs[d].assign(static_cast<std::size_t>(mProcessor->NChannels(d)), nullptr);
    }
    mFloatIo = std::make_unique<FloatBlockIo>(*mProcessor);
    BuildUnits();
  } catch (...) {
    // Still under the lock, so no tick reaches a plug-in whose wrapper is coming apart.
    mFloatIo.reset();
    mPlugin.reset();
    throw;
  }
}

IPlugVST3::~IPlugVST3() {
  {
    auto hold = LockHost();
    // The plug-in stops its own idle timer first thing in its destructor.
    mFloatIo.reset();
    mPlugin.reset();
    mProcessor = nullptr;
  }
  mUiLoop.reset();
  // mIdleThread goes last, outside every lock (joining the thread must never wait on it).
}

bool IPlugVST3::IsProcessingThread() const { return tProcessing == this; }

// ---------------------------------------------------------------------------------------------
// Set-up

tresult PLUGIN_API IPlugVST3::initialize(FUnknown* context) {
  auto hold = LockHost();
  const tresult result = SingleComponentEffect::initialize(context);
  if (result != kResultOk) return result;

  std::string hostName;
  if (FUnknownPtr<IHostApplication> app(context); app) {
    String128 name{};
    if (app->getName(name) == kResultOk)
      hostName = mv7::vst3::Utf16ToUtf8(reinterpret_cast<const char16_t*>(name), 128);
  }
  mPlugin->SetHost(hostName, 0);

  BuildBuses();
  mPlugin->OnParamsReset(ParamChangeSource::Reset);
  ApplySetup();
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::terminate() {
  auto hold = LockHost();
  if (mActive) {
    mActive.store(false, std::memory_order_release);
    mProcessor->OnActivate(false);
  }
  return SingleComponentEffect::terminate();
}

void IPlugVST3::BuildBuses() {
  RemoveAllBuses();
  int config = 0;
  for (Direction d : {kInput, kOutput}) {
    const int nBuses = MaxBusCount(*mProcessor, d, config);
    for (int b = 0; b < nBuses; ++b) {
      std::string name;
      mProcessor->GetBusName(d, b, nBuses, name);
      const std::u16string wide = mv7::vst3::Utf8ToUtf16(name);
      const int channels = MaxBusChannels(*mProcessor, d, b);
      const SpeakerArrangement arrangement = ArrangementFor(channels < 0 ? 2 : channels);
      const BusType type = b == 0 ? kMain : kAux;
      if (d == kInput) {
        AddAudioInput(wide.c_str(), arrangement, type);
      } else {
        AddAudioOutput(wide.c_str(), arrangement, type);
      }
    }
  }
  if (mProcessor->DoesMidiIn()) AddEventInput(u"MIDI Input", 16);
  if (mProcessor->DoesMidiOut()) AddEventOutput(u"MIDI Output", 16);
}

void IPlugVST3::BuildUnits() {
  std::map<std::string, int> units;
  mUnitNames.clear();
  mParamUnit.assign(static_cast<std::size_t>(mPlugin->NParams()), kRootUnitId);
  for (int i = 0; i < mPlugin->NParams(); ++i) {
    const std::string group = GroupName(*mPlugin->ParamAt(i));
    if (group.empty()) continue;
    auto [it, added] = units.emplace(group, static_cast<int>(mUnitNames.size()) + 1);
    if (added) mUnitNames.push_back(group);
    mParamUnit[static_cast<std::size_t>(i)] = it->second;
  }
}

void IPlugVST3::ApplySetup() {
  const double rate = mSetup.sampleRate > 0.0 ? mSetup.sampleRate : kDefaultSampleRate;
  const int frames = mSetup.maxSamplesPerBlock > 0 ? std::min<int>(mSetup.maxSamplesPerBlock, kMaxBlockFrames)
                                                   : kDefaultBlockFrames;
  mProcessor->SetSampleRate(rate);
  mProcessor->ChangeBlockSize(frames);
  mFloatIo->Prepare();
  mFloatIo->ResizeLatencyLine();
}

tresult PLUGIN_API IPlugVST3::setupProcessing(ProcessSetup& setup) {
  auto hold = LockHost();
  const tresult result = SingleComponentEffect::setupProcessing(setup);
  if (result != kResultOk) return result;
  ApplySetup();
  if (mActive) mProcessor->OnReset();  // a host that changes the setup while active
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::setActive(TBool state) {
  auto hold = LockHost();
  if (state && !mActive) {
    mProcessor->OnActivate(true);
    mProcessor->OnReset();
    mFloatIo->ClearScratchBuffers();
    mActive.store(true, std::memory_order_release);
  } else if (!state && mActive) {
    mActive.store(false, std::memory_order_release);
    mProcessor->OnActivate(false);
  }
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::setProcessing(TBool) { return kResultOk; }

tresult PLUGIN_API IPlugVST3::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
  auto hold = LockHost();
  return SingleComponentEffect::activateBus(type, dir, index, state);
}

tresult PLUGIN_API IPlugVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                 SpeakerArrangement* outputs, int32 numOuts) {
  auto hold = LockHost();
  return SingleComponentEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
}

bool IPlugVST3::AcceptArrangement(const SpeakerArrangement* inputs, int32 numIns,
                                  const SpeakerArrangement* outputs, int32 numOuts) {
  std::vector<int> ins, outs;
  for (int32 i = 0; i < numIns; ++i) ins.push_back(SpeakerArr::getChannelCount(inputs[i]));
  for (int32 i = 0; i < numOuts; ++i) outs.push_back(SpeakerArr::getChannelCount(outputs[i]));
  return FindIoConfig(*mProcessor, ins, outs) >= 0;
}

uint32 PLUGIN_API IPlugVST3::getLatencySamples() {
  return static_cast<uint32>(std::max(mProcessor->Latency(), 0));
}

// Notes keep sounding after the last event, and the effects' tails after the notes.
uint32 PLUGIN_API IPlugVST3::getTailSamples() { return kInfiniteTail; }

uint32 PLUGIN_API IPlugVST3::getProcessContextRequirements() {
  using R = IProcessContextRequirements;
  return R::kNeedProjectTimeMusic | R::kNeedBarPositionMusic | R::kNeedCycleMusic | R::kNeedTempo |
         R::kNeedTimeSignature | R::kNeedTransportState;
}

// ---------------------------------------------------------------------------------------------
// State

tresult PLUGIN_API IPlugVST3::getState(IBStream* state) {
  if (!state) return kInvalidArgument;
  auto hold = LockHost();
  ByteChunk chunk;
  if (!mPlugin->SaveState(chunk)) {
    Logger::Instance().Log("Vst3: getState: the plug-in could not save its state");
    return kResultFalse;
  }
  return WriteAll(state, mv7::vst3::WrapState(chunk, mPlugin->VersionNumber())) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API IPlugVST3::setState(IBStream* state) {
  if (!state) return kInvalidArgument;
  auto hold = LockHost();
  std::uint8_t headerBytes[mv7::vst3::kStateHeaderBytes];
  std::string error;
  mv7::vst3::StateHeader header;
  ByteChunk payload;
  bool ok = ReadExactly(state, headerBytes, sizeof headerBytes);
  if (!ok) error = "the state ends inside its header";
  if (ok) ok = mv7::vst3::ReadStateHeader(headerBytes, header, error);
  std::vector<std::uint8_t> body;
  if (ok) {
    body.resize(header.payloadSize);
    ok = body.empty() || ReadExactly(state, body.data(), static_cast<int32>(body.size()));
    if (!ok) error = "the state ends inside its payload";
  }
  if (ok) ok = mv7::vst3::CheckStatePayload(header, body, payload, error);
  if (!ok) {
    Logger::Instance().Log("Vst3: setState refused: %s", error.c_str());
    return kResultFalse;
  }

  // Loading writes into the live object as it reads; keep what is there to put back when the
  // plug-in cannot read the chunk.
  ByteChunk previous;
  const bool haveBackup = mPlugin->SaveState(previous);
  if (mPlugin->LoadState(payload, 0) < 0) {
    Logger::Instance().Log("Vst3: setState refused: the plug-in could not read the %d-byte state",
                           payload.Size());
    if (haveBackup) mPlugin->LoadState(previous, 0);
    return kResultFalse;
  }
  if (componentHandler) componentHandler->restartComponent(kParamValuesChanged);
  return kResultOk;
}

// ---------------------------------------------------------------------------------------------
// Parameters

int32 PLUGIN_API IPlugVST3::getParameterCount() {
  return mPlugin->NParams() + (mHasBypass ? 1 : 0) +
         (mProcessor->DoesMidiIn() ? mv7::vst3::kMidiProxyCount : 0);
}

tresult PLUGIN_API IPlugVST3::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
  auto hold = LockHost();
  std::memset(&info, 0, sizeof info);
  const auto put = [](String128 out, const std::string& text) {
    mv7::vst3::Utf8ToUtf16(text, reinterpret_cast<char16_t*>(out), 128);
  };
  const int nParams = mPlugin->NParams();
  if (paramIndex < 0) return kInvalidArgument;
  if (paramIndex < nParams) {
    const IParam& p = *mPlugin->ParamAt(paramIndex);
    info.id = static_cast<ParamID>(paramIndex);
    put(info.title, p.Name());
    put(info.units, DisplayLabel(p));
    const bool linear = dynamic_cast<const IParam::ShapeLinear*>(&p.GetShape()) != nullptr;
    if ((p.Type() == kTypeEnum || p.Type() == kTypeBool || p.Stepped()) && linear && p.Step() > 0.0) {
      info.stepCount = std::max(1, static_cast<int32>(std::lround((p.MaxValue() - p.MinValue()) / p.Step())));
    }
    info.defaultNormalizedValue = p.DefaultValue(true);
    info.unitId = mParamUnit[static_cast<std::size_t>(paramIndex)];
    info.flags = p.CanAutomate() ? ParameterInfo::kCanAutomate : ParameterInfo::kNoFlags;
    if (p.Type() == kTypeEnum && p.NDisplayTexts() > 0) info.flags |= ParameterInfo::kIsList;
    return kResultOk;
  }
  int32 rest = paramIndex - nParams;
  if (mHasBypass) {
    if (rest == 0) {
      info.id = kBypassParamId;
      put(info.title, "Bypass");
      info.stepCount = 1;
      info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass | ParameterInfo::kIsList;
      return kResultOk;
    }
    --rest;
  }
  if (mProcessor->DoesMidiIn() && rest < mv7::vst3::kMidiProxyCount) {
    const int channel = rest / mv7::vst3::kMidiProxyControllers;
    const int controller = rest % mv7::vst3::kMidiProxyControllers;
    info.id = mv7::vst3::MidiProxyId(channel, controller);
    const std::string what = controller == kPitchBend    ? "Pitch Bend"
                             : controller == kAfterTouch ? "Channel Pressure"
                                                         : "MIDI CC " + std::to_string(controller);
    put(info.title, what + " | Ch " + std::to_string(channel + 1));
    info.defaultNormalizedValue = controller == kPitchBend ? 0.5 : 0.0;
    info.flags = ParameterInfo::kIsHidden;  // the host sends it through the MIDI mapping only
    return kResultOk;
  }
  return kInvalidArgument;
}

tresult PLUGIN_API IPlugVST3::getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                    String128 string) {
  if (!string) return kInvalidArgument;
  auto hold = LockHost();
  std::string text;
  if (IsPluginParam(id)) {
    text = FormatDisplayText(*mPlugin->ParamAt(static_cast<int>(id)), valueNormalized, true);
  } else if (mHasBypass && id == kBypassParamId) {
    text = valueNormalized >= 0.5 ? "On" : "Off";
  } else if (mv7::vst3::IsMidiProxy(id)) {
    text = std::to_string(static_cast<int>(std::lround(std::clamp(valueNormalized, 0.0, 1.0) * 127.0)));
  } else {
    return kInvalidArgument;
  }
  mv7::vst3::Utf8ToUtf16(text, reinterpret_cast<char16_t*>(string), 128);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
  if (!string) return kInvalidArgument;
  auto hold = LockHost();
  const std::string text = mv7::vst3::Utf16ToUtf8(reinterpret_cast<const char16_t*>(string));
  if (IsPluginParam(id)) {
    const IParam& p = *mPlugin->ParamAt(static_cast<int>(id));
    valueNormalized = p.NormalizeValue(ParseText(p, text));
    return kResultOk;
  }
  if (mHasBypass && id == kBypassParamId) {
    valueNormalized = (text == "On" || text == "1") ? 1.0 : 0.0;
    return kResultOk;
  }
  return kInvalidArgument;
}

ParamValue PLUGIN_API IPlugVST3::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
  if (IsPluginParam(id)) return mPlugin->ParamAt(static_cast<int>(id))->ValueFromNormalized(valueNormalized);
  return valueNormalized;
}

ParamValue PLUGIN_API IPlugVST3::plainParamToNormalized(ParamID id, ParamValue plainValue) {
  if (IsPluginParam(id)) return mPlugin->ParamAt(static_cast<int>(id))->NormalizeValue(plainValue);
  return plainValue;
}

ParamValue PLUGIN_API IPlugVST3::getParamNormalized(ParamID id) {
  if (IsPluginParam(id)) return mPlugin->ParamAt(static_cast<int>(id))->NormalizedValue();
  if (mHasBypass && id == kBypassParamId) return mBypassed.load() ? 1.0 : 0.0;
  return 0.0;
}

tresult PLUGIN_API IPlugVST3::setParamNormalized(ParamID id, ParamValue value) {
  auto hold = LockHost();
  if (IsPluginParam(id)) {
    const int index = static_cast<int>(id);
    IParam& p = *mPlugin->ParamAt(index);
    const double target = p.ValueFromNormalized(value);
    // The host also sends the change to process(); whichever arrives first applies it.
    if (p.Set(target) != p.Value()) mPlugin->OnParamChange(index, ParamChangeSource::Host, -1);
    mPlugin->SendParamValueToUI(index, p.NormalizedValue(), true);
    return kResultOk;
  }
  if (mHasBypass && id == kBypassParamId) {
    mBypassed.store(value >= 0.5);
    return kResultOk;
  }
  return mv7::vst3::IsMidiProxy(id) ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API IPlugVST3::setComponentHandler(IComponentHandler* handler) {
  auto hold = LockHost();
  return SingleComponentEffect::setComponentHandler(handler);
}

tresult PLUGIN_API IPlugVST3::getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                          CtrlNumber controller, ParamID& id) {
  if (!mProcessor->DoesMidiIn() || busIndex != 0 || channel < 0 || channel >= mv7::vst3::kMidiProxyChannels ||
      controller < 0 || controller >= mv7::vst3::kMidiProxyControllers)
    return kResultFalse;
  id = mv7::vst3::MidiProxyId(channel, controller);
  return kResultTrue;
}

int32 PLUGIN_API IPlugVST3::getUnitCount() { return 1 + static_cast<int32>(mUnitNames.size()); }

tresult PLUGIN_API IPlugVST3::getUnitInfo(int32 unitIndex, UnitInfo& info) {
  if (unitIndex < 0 || unitIndex >= getUnitCount()) return kInvalidArgument;
  std::memset(&info, 0, sizeof info);
  info.id = unitIndex;
  info.parentUnitId = unitIndex == 0 ? kNoParentUnitId : kRootUnitId;
  info.programListId = kNoProgramListId;
  const std::string name =
      unitIndex == 0 ? std::string("Root") : mUnitNames[static_cast<std::size_t>(unitIndex - 1)];
  mv7::vst3::Utf8ToUtf16(name, reinterpret_cast<char16_t*>(info.name), 128);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::selectUnit(UnitID unitId) {
  if (unitId < 0 || unitId >= getUnitCount()) return kInvalidArgument;
  mSelectedUnit = unitId;
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unitId) {
  unitId = kRootUnitId;
  return kResultOk;
}

// ---------------------------------------------------------------------------------------------
// Changes and output made inside the plug-in

void IPlugVST3::HostBeginEdit(int index) {
  if (componentHandler && !IsProcessingThread() && !mv7::vst3::IdleThread::OnIdleThread())
    componentHandler->beginEdit(static_cast<ParamID>(index));
}

void IPlugVST3::HostEndEdit(int index) {
  if (componentHandler && !IsProcessingThread() && !mv7::vst3::IdleThread::OnIdleThread())
    componentHandler->endEdit(static_cast<ParamID>(index));
}

void IPlugVST3::HostParamChange(int index, double normalized) {
  if (index < 0 || index >= mPlugin->NParams()) return;
  if (IsProcessingThread()) {
    AddOutputParam(static_cast<ParamID>(index), normalized, OutputOffset(0));
  } else if (mv7::vst3::IdleThread::OnIdleThread()) {
    mHostDirty[static_cast<std::size_t>(index)].store(true, std::memory_order_relaxed);
    mAnyHostDirty.store(true, std::memory_order_release);
  } else if (componentHandler) {
    componentHandler->performEdit(static_cast<ParamID>(index), normalized);
  }
}

bool IPlugVST3::HostMidiOut(const MidiMsg& msg) {
  if (!mProcessor->DoesMidiOut()) return false;
  if (!IsProcessingThread()) return mMidiOutPending.Push(msg);
  Event event;
  if (!mv7::vst3::EventFromMidi(msg, OutputOffset(msg.offset), event)) return false;
  AddOutputEvent(event);
  return true;
}

bool IPlugVST3::HostSysExOut(const SysExMsg& msg) {
  if (!mProcessor->DoesMidiOut() || msg.size <= 0 || msg.size > SysExRecord::kMaxBytes || !msg.data)
    return false;
  if (!IsProcessingThread()) return PushSysExRecord(mSysExOutPending, msg.offset, msg.size, msg.data);
  if (mSysExOutCount >= kMaxSysExOutPerCall) return false;
  SysExRecord& stored = mSysExOut[static_cast<std::size_t>(mSysExOutCount++)];
  stored.size = msg.size;
  std::memcpy(stored.data, msg.data, static_cast<std::size_t>(msg.size));
  Event event{};
  event.busIndex = 0;
  event.sampleOffset = OutputOffset(msg.offset);
  event.type = Event::kDataEvent;
  event.data.type = DataEvent::kMidiSysEx;
  event.data.size = static_cast<uint32>(msg.size);
  event.data.bytes = stored.data;
  AddOutputEvent(event);
  return true;
}

int IPlugVST3::OutputOffset(int offsetInSegment) const {
  const int last = mData && mData->numSamples > 0 ? mData->numSamples - 1 : 0;
  return std::clamp(mSegmentStart + std::max(offsetInSegment, 0), 0, last);
}

void IPlugVST3::AddOutputParam(ParamID id, double normalized, int offset) {
  if (!mData || !mData->outputParameterChanges) return;
  int32 index = 0;
  if (IParamValueQueue* queue = mData->outputParameterChanges->addParameterData(id, index))
    queue->addPoint(offset, normalized, index);
}

void IPlugVST3::AddOutputEvent(Event& event) {
  if (mData && mData->outputEvents) mData->outputEvents->addEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Processing (audio thread: no lock, no allocation)

tresult PLUGIN_API IPlugVST3::process(ProcessData& data) {
  struct Scope {
    IPlugVST3& self;
    Scope(IPlugVST3& s, ProcessData& d) : self(s) {
      tProcessing = &s;
      s.mData = &d;
      s.mSegmentStart = 0;
      s.mSysExOutCount = 0;
    }
    ~Scope() {
      self.mData = nullptr;
      tProcessing = nullptr;
    }
  } scope(*this, data);

  for (int32 b = 0; b < data.numOutputs && data.outputs; ++b) data.outputs[b].silenceFlags = 0;
  DrainPendingToHost();
  mIncomingCount = 0;
  CollectParamPoints(data);
  const int frames = data.numSamples;

  const bool active = mActive.load(std::memory_order_acquire);
  if (frames <= 0 || !active || mProcessor->BlockSize() <= 0) {
    // A flush of parameters (or a host that processes while inactive): values, no sound.
    for (int i = 0; i < mPointCount; ++i) ApplyPoint(mPoints[static_cast<std::size_t>(i)], 0);
    if (frames > 0) SilenceOutputs(data, 0, frames);
    return active || frames <= 0 ? kResultOk : kNotInitialized;
  }

  ReadTimeInfo(data);

  // What the page played waits for the block; what it sent as SysEx goes out to the host.
  MidiMsg fromPage;
  while (mPlugin->PopMidiFromUI(fromPage)) {
    fromPage.offset = 0;
    mProcessor->HandleMidiMsg(fromPage);
  }
  SysExRecord sysExFromPage;
  while (mPlugin->PopSysExFromUI(sysExFromPage)) HostSysExOut(sysExFromPage.View());

  CollectEvents(data);
  SortByOffset(mIncoming.data(), mIncomingCount, [](const MidiMsg& m) { return m.offset; });

  const int blockFrames = mProcessor->BlockSize();
  int nextPoint = 0;
  int nextMidi = 0;
  int pos = 0;
  while (pos < frames) {
    while (nextPoint < mPointCount && mPoints[static_cast<std::size_t>(nextPoint)].offset <= pos)
      ApplyPoint(mPoints[static_cast<std::size_t>(nextPoint++)], 0);
    // A piece ends at the block size, at the next automation point, or at the end of the call.
    int end = std::min(frames, pos + blockFrames);
    if (nextPoint < mPointCount)
      end = std::min(end, static_cast<int>(mPoints[static_cast<std::size_t>(nextPoint)].offset));
    mSegmentStart = pos;
    const bool lastPiece = end >= frames;
    while (nextMidi < mIncomingCount &&
           (mIncoming[static_cast<std::size_t>(nextMidi)].offset < end || lastPiece)) {
      MidiMsg msg = mIncoming[static_cast<std::size_t>(nextMidi++)];
      msg.offset = std::max(msg.offset - pos, 0);  // later than the call: carried to the next block
      mProcessor->HandleMidiMsg(msg);
      mPlugin->QueueMidiToUI(msg);
    }
    SetSegmentTime(pos);
    RenderSegment(data, pos, end - pos);
    pos = end;
  }
  while (nextPoint < mPointCount) ApplyPoint(mPoints[static_cast<std::size_t>(nextPoint++)], 0);
  return kResultOk;
}

void IPlugVST3::DrainPendingToHost() {
  if (mAnyHostDirty.exchange(false, std::memory_order_acquire)) {
    for (int i = 0; i < mPlugin->NParams(); ++i) {
      if (mHostDirty[static_cast<std::size_t>(i)].exchange(false, std::memory_order_relaxed))
        AddOutputParam(static_cast<ParamID>(i), mPlugin->ParamAt(i)->NormalizedValue(), 0);
    }
  }
  MidiMsg msg;
  while (mMidiOutPending.Pop(msg)) {
    msg.offset = 0;
    HostMidiOut(msg);
  }
  SysExRecord record;
  while (mSysExOutPending.Pop(record)) {
    record.offset = 0;
    HostSysExOut(record.View());
  }
}

void IPlugVST3::CollectParamPoints(ProcessData& data) {
  mPointCount = 0;
  IParameterChanges* changes = data.inputParameterChanges;
  if (!changes) return;
  const int32 nQueues = changes->getParameterCount();
  const int lastFrame = std::max(data.numSamples, 0);
  for (int32 q = 0; q < nQueues; ++q) {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (!queue) continue;
    const ParamID id = queue->getParameterId();
    const int32 nPoints = queue->getPointCount();
    for (int32 k = 0; k < nPoints; ++k) {
      int32 offset = 0;
      ParamValue value = 0.0;
      if (queue->getPoint(k, offset, value) != kResultOk) continue;
      offset = std::clamp(offset, 0, lastFrame);
      if (mv7::vst3::IsMidiProxy(id)) {
        if (mProcessor->DoesMidiIn() && mIncomingCount < kMaxIncomingMidi)
          mIncoming[static_cast<std::size_t>(mIncomingCount++)] = mv7::vst3::MidiFromProxy(id, value, offset);
      } else if ((IsPluginParam(id) || (mHasBypass && id == kBypassParamId)) &&
                 mPointCount < kMaxParamPoints) {
        mPoints[static_cast<std::size_t>(mPointCount++)] =
            ParamPoint{offset, IsPluginParam(id) ? static_cast<int>(id) : -1, value};
      }
    }
  }
  SortByOffset(mPoints.data(), mPointCount, [](const ParamPoint& p) { return p.offset; });
}

void IPlugVST3::CollectEvents(ProcessData& data) {
  IEventList* events = data.inputEvents;
  if (!events) return;
  const int32 count = events->getEventCount();
  for (int32 i = 0; i < count; ++i) {
    Event event{};
    if (events->getEvent(i, event) != kResultOk) continue;
    if (event.type == Event::kDataEvent) {
      if (event.data.type == DataEvent::kMidiSysEx && event.data.bytes && event.data.size > 0 &&
          event.data.size <= static_cast<uint32>(std::numeric_limits<int32>::max())) {
        const SysExMsg msg{0, static_cast<int32>(event.data.size), event.data.bytes};
        mProcessor->HandleSysEx(msg);
        mPlugin->QueueSysExToUI(msg);
      }
      continue;
    }
    MidiMsg msg;
    if (mv7::vst3::MidiFromEvent(event, msg) && mIncomingCount < kMaxIncomingMidi) {
      msg.offset = std::max(msg.offset, 0);
      mIncoming[static_cast<std::size_t>(mIncomingCount++)] = msg;
    }
  }
}

void IPlugVST3::ApplyPoint(const ParamPoint& point, int sampleOffset) {
  if (point.index < 0) {
    mBypassed.store(point.value >= 0.5);
    return;
  }
  IParam& p = *mPlugin->ParamAt(point.index);
  const double target = p.ValueFromNormalized(point.value);
  if (p.Set(target) != p.Value()) mPlugin->OnParamChange(point.index, ParamChangeSource::Host, sampleOffset);
}

void IPlugVST3::ReadTimeInfo(const ProcessData& data) {
  TimeInfo t;
  mTimeMusicValid = false;
  if (const ProcessContext* c = data.processContext) {
    t.samplePos = static_cast<double>(c->projectTimeSamples);
    if (c->state & ProcessContext::kTempoValid && c->tempo > 0.0) t.tempo = c->tempo;
    if (c->state & ProcessContext::kProjectTimeMusicValid) {
      t.ppqPos = c->projectTimeMusic;
      mTimeMusicValid = true;
    }
    if (c->state & ProcessContext::kBarPositionValid) t.lastBarPos = c->barPositionMusic;
    if (c->state & ProcessContext::kCycleValid) {
      t.cycleStart = c->cycleStartMusic;
      t.cycleEnd = c->cycleEndMusic;
    }
    if (c->state & ProcessContext::kTimeSigValid && c->timeSigNumerator > 0 && c->timeSigDenominator > 0) {
      t.numerator = c->timeSigNumerator;
      t.denominator = c->timeSigDenominator;
    }
    t.transportIsRunning = (c->state & ProcessContext::kPlaying) != 0;
    t.transportLoopEnabled = (c->state & ProcessContext::kCycleActive) != 0;
  }
  mBlockTime = t;
}

void IPlugVST3::SetSegmentTime(int startFrame) {
  TimeInfo t = mBlockTime;
  if (startFrame > 0) {
    if (t.samplePos >= 0.0) t.samplePos += startFrame;
    if (mTimeMusicValid) t.ppqPos += startFrame * t.tempo / (60.0 * mProcessor->SampleRate());
  }
  mProcessor->SetTimeInfo(t);
}

void IPlugVST3::RenderSegment(ProcessData& data, int start, int frames) {
  const bool doubles = data.symbolicSampleSize == kSample64;
  int counts[2] = {0, 0};  // connected channels, in order
  for (Direction d : {kInput, kOutput}) {
    const int nChannels = mProcessor->NChannels(d);
    const int32 nBuses = d == kInput ? data.numInputs : data.numOutputs;
    AudioBusBuffers* buses = d == kInput ? data.inputs : data.outputs;
    int channel = 0;
    for (int32 b = 0; b < nBuses && buses; ++b) {
      for (int32 c = 0; c < buses[b].numChannels && channel < nChannels; ++c, ++channel) {
        void* const* list = doubles ? reinterpret_cast<void* const*>(buses[b].channelBuffers64)
                                    : reinterpret_cast<void* const*>(buses[b].channelBuffers32);
        const bool connected = list && list[c];
        mProcessor->SetChannelsConnected(d, channel, 1, connected);
        if (!connected) continue;
        if (doubles) {
          mDoublePtrs[d][static_cast<std::size_t>(counts[d]++)] = buses[b].channelBuffers64[c] + start;
        } else {
          mFloatPtrs[d][static_cast<std::size_t>(counts[d]++)] = buses[b].channelBuffers32[c] + start;
        }
      }
    }
    if (channel < nChannels) mProcessor->SetChannelsConnected(d, channel, nChannels - channel, false);
  }

  const bool bypass = mHasBypass && mBypassed.load(std::memory_order_relaxed);
  if (doubles) {
    mProcessor->AttachChannelBuffers(kInput, 0, mProcessor->NChannels(kInput), mDoublePtrs[kInput].data());
    mProcessor->AttachChannelBuffers(kOutput, 0, mProcessor->NChannels(kOutput), mDoublePtrs[kOutput].data());
    if (bypass) {
      mFloatIo->PassThroughBlock(frames);
    } else {
      mProcessor->RunRenderBlock(frames);
    }
  } else {
    mFloatIo->AttachFloatInputs(kInput, 0, mProcessor->NChannels(kInput), mFloatPtrs[kInput].data(), frames);
    mFloatIo->AttachFloatInputs(kOutput, 0, mProcessor->NChannels(kOutput), mFloatPtrs[kOutput].data(),
                                frames);
    if (bypass) {
      mFloatIo->BypassFloatBlock(frames);
    } else {
      mFloatIo->RenderFloatBlock(frames);
    }
  }

  // Host channels beyond the plug-in's own carry silence.
  int channel = 0;
  for (int32 b = 0; b < data.numOutputs && data.outputs; ++b) {
    for (int32 c = 0; c < data.outputs[b].numChannels; ++c, ++channel) {
      if (channel < mProcessor->NChannels(kOutput)) continue;
      if (doubles) {
        if (data.outputs[b].channelBuffers64 && data.outputs[b].channelBuffers64[c])
          std::fill_n(data.outputs[b].channelBuffers64[c] + start, frames, 0.0);
      } else if (data.outputs[b].channelBuffers32 && data.outputs[b].channelBuffers32[c]) {
        std::fill_n(data.outputs[b].channelBuffers32[c] + start, frames, 0.0f);
      }
    }
  }
}

void IPlugVST3::SilenceOutputs(ProcessData& data, int start, int frames) {
  for (int32 b = 0; b < data.numOutputs && data.outputs; ++b) {
    AudioBusBuffers& bus = data.outputs[b];
    for (int32 c = 0; c < bus.numChannels; ++c) {
      if (data.symbolicSampleSize == kSample64) {
        if (bus.channelBuffers64 && bus.channelBuffers64[c])
          std::fill_n(bus.channelBuffers64[c] + start, frames, 0.0);
      } else if (bus.channelBuffers32 && bus.channelBuffers32[c]) {
        std::fill_n(bus.channelBuffers32[c] + start, frames, 0.0f);
      }
    }
    bus.silenceFlags = ~uint64(0);
  }
}

}  // namespace iplug
