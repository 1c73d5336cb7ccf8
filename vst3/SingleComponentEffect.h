// A VST 3 plug-in made of one object: the component (buses, activation, state), the audio
// processor and the edit controller (parameters) at once, as the hosts allow when the
// component answers for IEditController itself and names no separate controller class.
// It keeps the bus lists and the processing setup and leaves parameters, state and processing
// to the class above it. The system's copy of the VST 3 interfaces has the separate component
// and controller bases but not this one.
//
// IComponent and IEditController both declare setState and getState with the same signature,
// so one override serves both; the class above treats it as the component's state.
// Threads: the audio processor's process runs on the host's audio thread, the rest on the
// host's other threads (as the host chooses).
#pragma once

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace mv7::vst3 {

class SingleComponentEffect : public Steinberg::Vst::EditController,
                              public Steinberg::Vst::IComponent,
                              public Steinberg::Vst::IAudioProcessor,
                              public Steinberg::Vst::IProcessContextRequirements {
 public:
  using tresult = Steinberg::tresult;
  using int32 = Steinberg::int32;
  using uint32 = Steinberg::uint32;
  using TBool = Steinberg::TBool;

  SingleComponentEffect();
  ~SingleComponentEffect() override;

  // --- Buses (before the host first asks, usually in initialize) ---
  Steinberg::Vst::AudioBus* AddAudioInput(const char16_t* name,
                                          Steinberg::Vst::SpeakerArrangement arrangement,
                                          Steinberg::Vst::BusType type = Steinberg::Vst::kMain,
                                          int32 flags = Steinberg::Vst::BusInfo::kDefaultActive);
  Steinberg::Vst::AudioBus* AddAudioOutput(const char16_t* name,
                                           Steinberg::Vst::SpeakerArrangement arrangement,
                                           Steinberg::Vst::BusType type = Steinberg::Vst::kMain,
                                           int32 flags = Steinberg::Vst::BusInfo::kDefaultActive);
  Steinberg::Vst::EventBus* AddEventInput(const char16_t* name, int32 channels = 16,
                                          Steinberg::Vst::BusType type = Steinberg::Vst::kMain,
                                          int32 flags = Steinberg::Vst::BusInfo::kDefaultActive);
  Steinberg::Vst::EventBus* AddEventOutput(const char16_t* name, int32 channels = 16,
                                           Steinberg::Vst::BusType type = Steinberg::Vst::kMain,
                                           int32 flags = Steinberg::Vst::BusInfo::kDefaultActive);
  void RemoveAllBuses();
  Steinberg::Vst::BusList* BusesOf(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir);
  const Steinberg::Vst::ProcessSetup& Setup() const { return mSetup; }

  // --- IPluginBase (component and controller) ---
  tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  tresult PLUGIN_API terminate() override;

  // --- IComponent ---
  tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
  tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
  int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
  tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir, int32 index,
                                Steinberg::Vst::BusInfo& bus) override;
  tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                    Steinberg::Vst::RoutingInfo& outInfo) override;
  tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                 int32 index, TBool state) override;
  tresult PLUGIN_API setActive(TBool state) override;
  // Component state; also answers the controller's state calls (one object, one state).
  tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
  tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

  // --- IEditController: the controller's view of the component state is the component ---
  tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;

  // --- IAudioProcessor ---
  // Accepts the arrangements when each bus exists and AcceptArrangement agrees.
  tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, int32 numIns,
                                        Steinberg::Vst::SpeakerArrangement* outputs, int32 numOuts) override;
  tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, int32 index,
                                       Steinberg::Vst::SpeakerArrangement& arr) override;
  tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override;
  uint32 PLUGIN_API getLatencySamples() override { return 0; }
  tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  tresult PLUGIN_API setProcessing(TBool state) override { return Steinberg::kResultOk; }
  tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override = 0;
  uint32 PLUGIN_API getTailSamples() override { return Steinberg::Vst::kNoTail; }

  // --- IProcessContextRequirements ---
  uint32 PLUGIN_API getProcessContextRequirements() override { return 0; }

  OBJ_METHODS(SingleComponentEffect, EditController)
  DEFINE_INTERFACES
  DEF_INTERFACE(Steinberg::Vst::IComponent)
  DEF_INTERFACE(Steinberg::Vst::IAudioProcessor)
  DEF_INTERFACE(Steinberg::Vst::IProcessContextRequirements)
  END_DEFINE_INTERFACES(EditController)
  REFCOUNT_METHODS(EditController)

 protected:
  // Whether the plug-in takes these channel counts (one per bus, in bus order).
  virtual bool AcceptArrangement(const Steinberg::Vst::SpeakerArrangement* inputs, int32 numIns,
                                 const Steinberg::Vst::SpeakerArrangement* outputs, int32 numOuts) {
    return true;
  }

  Steinberg::Vst::BusList mAudioInputs{Steinberg::Vst::kAudio, Steinberg::Vst::kInput};
  Steinberg::Vst::BusList mAudioOutputs{Steinberg::Vst::kAudio, Steinberg::Vst::kOutput};
  Steinberg::Vst::BusList mEventInputs{Steinberg::Vst::kEvent, Steinberg::Vst::kInput};
  Steinberg::Vst::BusList mEventOutputs{Steinberg::Vst::kEvent, Steinberg::Vst::kOutput};
  Steinberg::Vst::ProcessSetup mSetup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 1024, 48000.0};
};

}  // namespace mv7::vst3
