/*
 * Implements the component and processor side of a VST 3 plug-in that is also its own edit
 * controller. Buses are added by the subclass into four lists, one per media type and direction.
 * BusesOf picks the list for a query, and the bus count, info, activation and arrangement calls
 * all resolve through it. Arrangements and processing setup are checked before they are stored.
 * State calls are left for the subclass.
 */
#include "vst3/SingleComponentEffect.h"

namespace mv7::vst3 {

using namespace Steinberg;
using namespace Steinberg::Vst;

SingleComponentEffect::SingleComponentEffect() = default;

SingleComponentEffect::~SingleComponentEffect() = default;

AudioBus* SingleComponentEffect::AddAudioInput(const char16_t* name, SpeakerArrangement arrangement,
                                               BusType type, int32 flags) {
  // IPtr with addRef false takes over the reference that new created, so the list owns the bus.
  // The returned pointer stays valid until RemoveAllBuses.
  auto* bus = new AudioBus(reinterpret_cast<const TChar*>(name), type, flags, arrangement);
  mAudioInputs.push_back(IPtr<Vst::Bus>(bus, false));
  return bus;
}

AudioBus* SingleComponentEffect::AddAudioOutput(const char16_t* name, SpeakerArrangement arrangement,
                                                BusType type, int32 flags) {
  auto* bus = new AudioBus(reinterpret_cast<const TChar*>(name), type, flags, arrangement);
  mAudioOutputs.push_back(IPtr<Vst::Bus>(bus, false));
  return bus;
}

EventBus* SingleComponentEffect::AddEventInput(const char16_t* name, int32 channels, BusType type,
                                               int32 flags) {
  auto* bus = new EventBus(reinterpret_cast<const TChar*>(name), type, flags, channels);
  mEventInputs.push_back(IPtr<Vst::Bus>(bus, false));
  return bus;
}

EventBus* SingleComponentEffect::AddEventOutput(const char16_t* name, int32 channels, BusType type,
                                                int32 flags) {
  auto* bus = new EventBus(reinterpret_cast<const TChar*>(name), type, flags, channels);
  mEventOutputs.push_back(IPtr<Vst::Bus>(bus, false));
  return bus;
}

void SingleComponentEffect::RemoveAllBuses() {
  mAudioInputs.clear();
  mAudioOutputs.clear();
  mEventInputs.clear();
  mEventOutputs.clear();
}

// Returns null for any other media type or direction, and callers treat null as "no such bus".
BusList* SingleComponentEffect::BusesOf(MediaType type, BusDirection dir) {
  if (type == kAudio) return dir == kInput ? &mAudioInputs : dir == kOutput ? &mAudioOutputs : nullptr;
  if (type == kEvent) return dir == kInput ? &mEventInputs : dir == kOutput ? &mEventOutputs : nullptr;
  return nullptr;
}

tresult PLUGIN_API SingleComponentEffect::initialize(FUnknown* context) {
  return EditController::initialize(context);
}

tresult PLUGIN_API SingleComponentEffect::terminate() {
  RemoveAllBuses();
  // Buses are released before the controller base shuts down.
  return EditController::terminate();
}

tresult PLUGIN_API SingleComponentEffect::getControllerClassId(TUID) {
  // Returning false tells the host that no separate controller class exists.
  return kResultFalse;  // no separate controller: this object is it
}

tresult PLUGIN_API SingleComponentEffect::setIoMode(IoMode) { return kNotImplemented; }

int32 PLUGIN_API SingleComponentEffect::getBusCount(MediaType type, BusDirection dir) {
  BusList* list = BusesOf(type, dir);
  return list ? static_cast<int32>(list->size()) : 0;
}

tresult PLUGIN_API SingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index,
                                                     BusInfo& info) {
  BusList* list = BusesOf(type, dir);
  if (!list || index < 0 || index >= static_cast<int32>(list->size())) return kInvalidArgument;
  Vst::Bus* bus = list->at(static_cast<std::size_t>(index));
  // Type and direction come from the query, since the list already encodes them. The bus fills in
  // its own details.
  info.mediaType = type;
  info.direction = dir;
  return bus->getInfo(info) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::getRoutingInfo(RoutingInfo&, RoutingInfo&) {
  return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index,
                                                      TBool state) {
  BusList* list = BusesOf(type, dir);
  if (!list || index < 0 || index >= static_cast<int32>(list->size())) return kInvalidArgument;
  list->at(static_cast<std::size_t>(index))->setActive(state);
  return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::setActive(TBool) { return kResultOk; }

tresult PLUGIN_API SingleComponentEffect::setState(IBStream*) { return kNotImplemented; }

tresult PLUGIN_API SingleComponentEffect::getState(IBStream*) { return kNotImplemented; }

tresult PLUGIN_API SingleComponentEffect::setComponentState(IBStream*) {
  // Component and controller are one object, so the stream has already been read by setState.
  return kResultOk;  // the component's own setState has already applied it
}

tresult PLUGIN_API SingleComponentEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                             SpeakerArrangement* outputs, int32 numOuts) {
  // The order of checks matters: negative counts are invalid arguments, counts that differ from
  // the bus lists are a refusal, and null arrays are rejected only when their count is non-zero.
  // Only then is the subclass asked.
  if (numIns < 0 || numOuts < 0) return kInvalidArgument;
  if (numIns != static_cast<int32>(mAudioInputs.size()) ||
      numOuts != static_cast<int32>(mAudioOutputs.size()))
    return kResultFalse;
  if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kInvalidArgument;
  if (!AcceptArrangement(inputs, numIns, outputs, numOuts)) return kResultFalse;
  // The cast holds because AddAudioInput and AddAudioOutput put only AudioBus objects in the audio
  // lists.
  for (int32 i = 0; i < numIns; ++i)
    static_cast<AudioBus*>(mAudioInputs.at(static_cast<std::size_t>(i)).get())->setArrangement(inputs[i]);
  for (int32 i = 0; i < numOuts; ++i)
    static_cast<AudioBus*>(mAudioOutputs.at(static_cast<std::size_t>(i)).get())->setArrangement(outputs[i]);
  return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::getBusArrangement(BusDirection dir, int32 index,
                                                            SpeakerArrangement& arr) {
  // Only audio buses carry an arrangement.
  BusList* list = BusesOf(kAudio, dir);
  if (!list || index < 0 || index >= static_cast<int32>(list->size())) return kInvalidArgument;
  arr = static_cast<AudioBus*>(list->at(static_cast<std::size_t>(index)).get())->getArrangement();
  return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize) {
  return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::setupProcessing(ProcessSetup& setup) {
  // An unsupported sample size is refused, and the earlier setup is kept.
  if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
  mSetup = setup;
  return kResultOk;
}

}  // namespace mv7::vst3
