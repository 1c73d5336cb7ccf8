#include "vst3/IPlugVST3.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "dsp/voice/Clamp.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "support/Logger.h"
#include "vst3/HostBuses.h"
#include "vst3/HostParamText.h"
#include "vst3/LazyMidiPorts.h"
#include "vst3/Vst3StateEnvelope.h"
#include "vst3/Vst3Strings.h"

// The component: construction, set-up and activation, buses, and the state.
namespace iplug {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr int kDefaultBlockFrames = 1024;
constexpr double kDefaultSampleRate = 48000.0;

SpeakerArrangement ArrangementFor(int channels) {
  if (channels == 1) return SpeakerArr::kMono;
  if (channels == 2) return SpeakerArr::kStereo;
  if (channels <= 0) return SpeakerArr::kEmpty;
  return channels >= 64 ? ~SpeakerArrangement(0) : (SpeakerArrangement(1) << channels) - 1;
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

// Up to `bytes` bytes appended to `out` in pieces of at most 64 KiB, so that memory follows what
// the stream holds, not what a header claims. False when the stream ends first.
bool ReadInPieces(IBStream* stream, std::size_t bytes, std::vector<std::uint8_t>& out) {
  constexpr std::size_t kPiece = 64 * 1024;
  while (out.size() < bytes) {
    const std::size_t start = out.size();
    const std::size_t piece = std::min(kPiece, bytes - start);
    out.resize(start + piece);
    if (!ReadExactly(stream, out.data() + start, static_cast<int32>(piece))) {
      out.resize(start);
      return false;
    }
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
  mRemote = std::make_unique<mv7::vst3::RemoteEditor>([this] { return mView ? mView->ExtraZoom() : 1.0; });
  InstanceInfo info;
  info.uiLoop = mUiLoop.get();
  info.webViews = mRemote.get();
  info.desktop = mRemote.get();
  info.dialogs = mRemote.get();
  info.midiPorts = &mv7::vst3::ModuleMidiPorts();
  // The page's start never holds the host's GUI thread (nor the idle thread all instances
  // share) for the patch files.
  info.listLibraryInBackground = true;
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
  if (mView) mView->Detach();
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
  // A view still attached is closed: the plug-in's editor must not outlive the host's use.
  if (mView) mView->Detach();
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
  mProcessor->SetRenderingOffline(mSetup.processMode == kOffline);
  mProcessor->ChangeBlockSize(frames);
  mFloatIo->Prepare();
  mFloatIo->ResizeLatencyLine();
}

tresult PLUGIN_API IPlugVST3::setupProcessing(ProcessSetup& setup) {
  auto hold = LockHost();
  // A rate outside what the engines are built for is refused; the previous setup stays.
  if (!(setup.sampleRate >= mv7::dsp::kMinSampleRate && setup.sampleRate <= mv7::dsp::kMaxSampleRate)) {
    Logger::Instance().Log("Vst3: setupProcessing refused: sample rate %g Hz is outside %g..%g Hz",
                           setup.sampleRate, mv7::dsp::kMinSampleRate, mv7::dsp::kMaxSampleRate);
    return kResultFalse;
  }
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
    ok = ReadInPieces(state, header.payloadSize, body);
    if (!ok) error = "the state ends inside its payload";
  }
  if (ok) ok = mv7::vst3::CheckStatePayload(header, body, payload, error);
  if (!ok) {
    Logger::Instance().Log("Vst3: setState refused: %s", error.c_str());
    return kResultFalse;
  }

  // The plug-in checks a chunk before it applies any of it: a refused load changes nothing.
  if (mPlugin->LoadState(payload, 0) < 0) {
    Logger::Instance().Log("Vst3: setState refused: the plug-in could not read the %d-byte state",
                           payload.Size());
    return kResultFalse;
  }
  // No restartComponent(kParamValuesChanged): the host that loaded the state reads the values
  // itself once this call returns (Ardour and JUCE's hosting both do). Told again, Ardour takes
  // the restart for the plug-in changing its values on its own and marks the preset it has just
  // recalled as modified: it compares the float it keeps of each value with the double it reads
  // back, so nearly every value looks changed.
  return kResultOk;
}

}  // namespace iplug
