// iplug::IPlugVST3: the VST 3 face of one plug-in object. One object is the component, the
// audio processor and the edit controller (SingleComponentEffect), and owns the plug-in object
// (made through a factory function, so the plug-in class knows nothing of VST 3). It only
// translates:
//   - buses: one audio bus per bus of the build's channel configuration, one MIDI input and
//     one MIDI output bus when the build declares MIDI; a host layout is accepted when
//     FindIoConfig finds it;
//   - processing: setupProcessing sets the sample rate and the block size (which sizes every
//     scratch buffer); setActive resets the plug-in (OnReset); process copies the host's time
//     into TimeInfo, applies parameter changes at their sample offsets, hands notes and SysEx
//     to the plug-in, renders in 32- or 64-bit floats, and never renders more frames at once
//     than the announced maximum (a longer call is cut into pieces);
//   - MIDI controllers, channel pressure and pitch bend through hidden per-channel parameters
//     and the MIDI mapping (Vst3Midi.h); MIDI and SysEx out as output events;
//   - the 378 parameters with their texts (HostParamText.h) and their groups as units;
//   - state: the plug-in's SaveState / LoadState chunk inside a checked envelope; a state that
//     fails the check, or that LoadState cannot read, is refused and changes nothing; a state
//     loaded is not announced back: the host that called setState reads the values itself
//     (a restart then would read, in Ardour, as the plug-in changing the preset just recalled);
//   - changes made inside the plug-in: begin, perform and end edit on a host thread; from the
//     idle thread, where nothing may call the host, as output parameter changes of the next
//     process call.
//
// Threads. process runs on the host's audio thread and takes no lock. Every other host call
// holds the instance lock for its duration; the plug-in's idle tick runs on the module's idle
// thread under the same lock (IdleThread.h), so the two never run at the same time. Plug-in
// code that a host thread runs outside these calls (an editor's page messages) must hold the
// lock too.
// Files: IPlugVST3.cpp (the component: set-up, activation, buses, state), IPlugVST3Params.cpp
// (the controller: parameters, MIDI mapping, units), IPlugVST3Process.cpp (process and its
// segments), IPlugVST3Output.cpp (edits, changes and MIDI the plug-in sends to the host).
// Tests: tests/vst3/Host_test.cpp (through the built bundle and the test host).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plugin/framework/IPlugAPIBase.h"
#include "plugin/framework/IPlugProcessor.h"
#include "plugin/framework/SpscQueue.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "vst3/FloatBlockIo.h"
#include "vst3/HostedPlugin.h"
#include "vst3/IdleThread.h"
#include "vst3/PlugView.h"
#include "vst3/RemoteEditor.h"
#include "vst3/SingleComponentEffect.h"

namespace iplug {

class IPlugVST3 final : public mv7::vst3::SingleComponentEffect,
                        public Steinberg::Vst::IMidiMapping,
                        public Steinberg::Vst::IUnitInfo,
                        private Vst3HostSink,
                        private mv7::vst3::PlugViewOwner {
 public:
  // Makes the plug-in object; it must derive from IPlugAPIBase and IPlugProcessor.
  using Factory = std::function<std::unique_ptr<IPlugAPIBase>(const InstanceInfo&, Vst3HostSink&)>;

  static constexpr Steinberg::Vst::ParamID kBypassParamId = 0xFFFF;  // effect builds only
  static constexpr int kMaxBlockFrames = 1 << 16;                    // the most a block is ever prepared for
  static constexpr int kMaxIncomingMidi = 1024;                      // notes and controllers per process call
  static constexpr int kMaxParamPoints = 4096;                       // automation points per process call
  static constexpr int kMaxSysExOutPerCall = 16;

  // Host thread. Builds the plug-in object (what its constructor throws passes on).
  explicit IPlugVST3(const Factory& make);
  ~IPlugVST3() override;

  IPlugAPIBase& Plugin() { return *mPlugin; }
  IPlugProcessor& Processor() { return *mProcessor; }

  // --- IPluginBase ---
  tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  tresult PLUGIN_API terminate() override;

  // --- IComponent ---
  tresult PLUGIN_API setActive(TBool state) override;
  tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
  tresult PLUGIN_API getState(Steinberg::IBStream* state) override;
  tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                 int32 index, TBool state) override;

  // --- IAudioProcessor ---
  tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, int32 numIns,
                                        Steinberg::Vst::SpeakerArrangement* outputs, int32 numOuts) override;
  uint32 PLUGIN_API getLatencySamples() override;
  tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  tresult PLUGIN_API setProcessing(TBool state) override;
  tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
  uint32 PLUGIN_API getTailSamples() override;
  uint32 PLUGIN_API getProcessContextRequirements() override;

  // --- IEditController ---
  int32 PLUGIN_API getParameterCount() override;
  tresult PLUGIN_API getParameterInfo(int32 paramIndex, Steinberg::Vst::ParameterInfo& info) override;
  tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id,
                                           Steinberg::Vst::ParamValue valueNormalized,
                                           Steinberg::Vst::String128 string) override;
  tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                           Steinberg::Vst::ParamValue& valueNormalized) override;
  Steinberg::Vst::ParamValue PLUGIN_API
  normalizedParamToPlain(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized) override;
  Steinberg::Vst::ParamValue PLUGIN_API
  plainParamToNormalized(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue plainValue) override;
  Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
  tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                        Steinberg::Vst::ParamValue value) override;
  tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
  // The editor's view (PlugView.h) for "editor", when the build has an editor; one at a time.
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

  // --- IMidiMapping ---
  tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, Steinberg::int16 channel,
                                                 Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                 Steinberg::Vst::ParamID& id) override;

  // --- IUnitInfo: the parameters' groups as units below the root; no program lists ---
  int32 PLUGIN_API getUnitCount() override;
  tresult PLUGIN_API getUnitInfo(int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
  int32 PLUGIN_API getProgramListCount() override { return 0; }
  tresult PLUGIN_API getProgramListInfo(int32, Steinberg::Vst::ProgramListInfo&) override {
    return Steinberg::kResultFalse;
  }
  tresult PLUGIN_API getProgramName(Steinberg::Vst::ProgramListID, int32,
                                    Steinberg::Vst::String128) override {
    return Steinberg::kResultFalse;
  }
  tresult PLUGIN_API getProgramInfo(Steinberg::Vst::ProgramListID, int32, Steinberg::Vst::CString,
                                    Steinberg::Vst::String128) override {
    return Steinberg::kResultFalse;
  }
  tresult PLUGIN_API hasProgramPitchNames(Steinberg::Vst::ProgramListID, int32) override {
    return Steinberg::kResultFalse;
  }
  tresult PLUGIN_API getProgramPitchName(Steinberg::Vst::ProgramListID, int32, Steinberg::int16,
                                         Steinberg::Vst::String128) override {
    return Steinberg::kResultFalse;
  }
  Steinberg::Vst::UnitID PLUGIN_API getSelectedUnit() override { return mSelectedUnit; }
  tresult PLUGIN_API selectUnit(Steinberg::Vst::UnitID unitId) override;
  tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType, Steinberg::Vst::BusDirection, int32, int32,
                                  Steinberg::Vst::UnitID& unitId) override;
  tresult PLUGIN_API setUnitProgramData(int32, int32, Steinberg::IBStream*) override {
    return Steinberg::kResultFalse;
  }

  OBJ_METHODS(IPlugVST3, SingleComponentEffect)
  DEFINE_INTERFACES
  DEF_INTERFACE(Steinberg::Vst::IMidiMapping)
  DEF_INTERFACE(Steinberg::Vst::IUnitInfo)
  END_DEFINE_INTERFACES(SingleComponentEffect)
  REFCOUNT_METHODS(SingleComponentEffect)

  // Diagnostics and tests: ticks skipped because a host call held the instance lock.
  long SkippedIdleTicks() const { return mUiLoop->SkippedTicks(); }

 protected:
  bool AcceptArrangement(const Steinberg::Vst::SpeakerArrangement* inputs, int32 numIns,
                         const Steinberg::Vst::SpeakerArrangement* outputs, int32 numOuts) override;

 private:
  struct ParamPoint {
    Steinberg::int32 offset = 0;
    int index = 0;  // a parameter index, or -1 for the bypass
    double value = 0.0;
  };

  std::unique_lock<std::recursive_mutex> LockHost() { return std::unique_lock<std::recursive_mutex>(*mLock); }
  bool IsProcessingThread() const;
  void ApplySetup();
  void BuildBuses();
  void BuildUnits();
  bool IsPluginParam(Steinberg::Vst::ParamID id) const {
    return id < static_cast<Steinberg::Vst::ParamID>(mPlugin->NParams());
  }

  // --- process, on the audio thread ---
  void DrainPendingToHost();
  void CollectParamPoints(Steinberg::Vst::ProcessData& data);
  void CollectEvents(Steinberg::Vst::ProcessData& data);
  void ApplyPoint(const ParamPoint& point);
  void ReadTimeInfo(const Steinberg::Vst::ProcessData& data);
  void SetSegmentTime(int startFrame);
  void RenderSegment(Steinberg::Vst::ProcessData& data, int start, int frames);
  void SilenceOutputs(Steinberg::Vst::ProcessData& data, int start, int frames);
  void AddOutputParam(Steinberg::Vst::ParamID id, double normalized, int offset);
  void AddOutputEvent(Steinberg::Vst::Event& event);
  int OutputOffset(int offsetInSegment) const;

  // --- Vst3HostSink ---
  void HostBeginEdit(int index) override;
  void HostEndEdit(int index) override;
  void HostParamChange(int index, double normalized) override;
  bool HostMidiOut(const MidiMsg& msg) override;
  bool HostSysExOut(const SysExMsg& msg) override;
  EditorParent* HostEditorParent() override;
  bool HostResizeView(int width, int height) override;

  // --- PlugViewOwner ---
  IPlugAPIBase& ViewPlugin() override { return *mPlugin; }
  std::recursive_mutex& ViewLock() override { return *mLock; }
  mv7::vst3::RemoteEditor& ViewRemote() override { return *mRemote; }
  mv7::platform::UiLoop& ViewIdleLoop() override { return *mUiLoop; }
  bool ViewResizable() override { return mProcessor->IsInstrument(); }
  void ViewGone(mv7::vst3::PlugView* view) override;

  // Destroyed last: the idle thread stops (and is joined) only after every lock is released.
  std::shared_ptr<mv7::vst3::IdleThread> mIdleThread;
  std::shared_ptr<std::recursive_mutex> mLock;
  std::unique_ptr<mv7::vst3::InstanceUiLoop> mUiLoop;
  // The editor program's services (web view, desktop, dialogs), live while a view is attached.
  std::unique_ptr<mv7::vst3::RemoteEditor> mRemote;
  mv7::vst3::PlugView* mView = nullptr;  // the view made last, until it goes
  std::unique_ptr<IPlugAPIBase> mPlugin;
  IPlugProcessor* mProcessor = nullptr;
  std::unique_ptr<FloatBlockIo> mFloatIo;

  std::atomic<bool> mActive{false};  // written under the lock, read by process
  bool mHasBypass = false;
  std::atomic<bool> mBypassed{false};
  std::vector<std::string> mUnitNames;       // unit i + 1
  std::vector<Steinberg::int32> mParamUnit;  // per parameter
  Steinberg::Vst::UnitID mSelectedUnit = Steinberg::Vst::kRootUnitId;

  // Changes made on the idle thread, reported to the host by the next process call.
  std::unique_ptr<std::atomic<bool>[]> mHostDirty;
  std::atomic<bool> mAnyHostDirty{false};
  // MIDI and SysEx the plug-in sent outside process (under the instance lock), for the next call.
  SpscQueue<MidiMsg, 64> mMidiOutPending;
  SpscQueue<SysExRecord, 8> mSysExOutPending;

  // The process call under way (audio thread only).
  Steinberg::Vst::ProcessData* mData = nullptr;
  int mSegmentStart = 0;
  TimeInfo mBlockTime;
  bool mTimeMusicValid = false;
  std::vector<MidiMsg> mIncoming;  // capacity kMaxIncomingMidi, offsets absolute in the call
  int mIncomingCount = 0;
  std::vector<ParamPoint> mPoints;  // capacity kMaxParamPoints
  int mPointCount = 0;
  std::vector<SysExRecord> mSysExOut;  // bytes of the call's SysEx output events
  int mSysExOutCount = 0;
  std::vector<float*> mFloatPtrs[2];
  std::vector<double*> mDoublePtrs[2];
};

}  // namespace iplug
