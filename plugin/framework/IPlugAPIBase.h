// iplug::IPlugAPIBase: connects the parameters and the editor to the outside world. It keeps
// the build's names, ids and editor size, identifies the host, and owns the single-producer
// single-consumer queues between the audio thread and the user-interface thread together with
// the 20 ms idle timer that drains them. Changes made in the editor reach a parameter through
// SetParamValue: atomic store, host notification, then OnParamChange.
//
// Threads, per queue (each has exactly one producer and one consumer):
//   mParamChangesToUI, mMidiToUI, mSysExToUI   audio thread -> idle tick (user-interface thread)
//   mMidiFromUI, mSysExFromUI                  user-interface thread -> audio thread, drained by
//                                              the framework class at the start of a block
// The tick (OnTimerTick) drains, in this order: parameter changes (not in the plug-in builds,
// whose host shows them), MIDI, SysEx, then calls the idle hook OnIdle.
// Tests: tests/plugin/framework/ApiBase_test.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "params/ParamKeyTables.h"
#include "plugin/framework/EditorParent.h"
#include "plugin/framework/HostTable.h"
#include "plugin/framework/IPluginBase.h"
#include "plugin/framework/InstanceInfo.h"
#include "plugin/framework/MidiMsg.h"
#include "plugin/framework/PluginConfig.h"
#include "plugin/framework/SpscQueue.h"
#include "plugin/framework/Timer.h"

namespace iplug {

inline constexpr int kApiVst3 = 1;        // the VST 3 wrapper
inline constexpr int kApiStandalone = 5;  // the standalone framework class
inline constexpr int kIdleTimerMs = 20;
inline constexpr int kMaxNameLength = 128;

// A parameter change for the page: index and real value.
struct ParamChangeToUI {
  std::int32_t index = 0;
  double value = 0.0;
};

class IPlugAPIBase : public IPluginBase, public mv7::params::ParamSink {
 public:
  static constexpr int kParamChangesToUISize = 512;
  static constexpr int kMidiQueueSize = 32;
  static constexpr int kSysExQueueSize = 4;

  // Fills the configuration fields and the editor size and limits (each pair of limits ordered
  // so the smaller is the minimum). The framework class then calls StartIdleTimer.
  IPlugAPIBase(const PluginConfig& config, int apiKind, const InstanceInfo& info);
  // Stops the idle timer before anything else goes.
  ~IPlugAPIBase() override;

  // --- Configuration (read-only after construction) ---
  const std::string& PluginName() const { return mPluginName; }
  const std::string& ProductName() const { return mProductName; }
  const std::string& MakerName() const { return mMakerName; }
  std::int32_t UniqueId() const { return mUniqueId; }
  std::int32_t MakerId() const { return mMakerId; }
  std::int32_t Version() const { return mVersion; }
  int ApiKind() const { return mApiKind; }
  bool HasEditor() const { return mHasEditor; }
  bool HostMayResize() const { return mHostMayResize; }

  // --- Host identification ---
  // Stores the name, its id from the host table and the version, then OnHostIdentified.
  void SetHost(const std::string& name, int version);
  const std::string& HostName() const { return mHostName; }
  int HostId() const { return mHostId; }
  int HostVersion() const { return mHostVersion; }

  // --- Idle timer (user-interface thread) ---
  // Starts a 20 ms timer on the instance's UI loop calling OnTimerTick; a previous timer is
  // deleted after the new one is stored. Without a UI loop nothing starts.
  void StartIdleTimer();
  // The framework class calls this first in its destructor, so that no tick reaches a
  // half-destroyed plug-in; the API base's own destructor stops it again.
  void StopIdleTimer();
  bool IdleTimerRunning() const { return mIdleTimer && mIdleTimer->IsRunning(); }
  // One tick: drains the queues to the editor, then OnIdle. Runs under the timer-list lock.
  void OnTimerTick(Timer& timer);

  // --- Parameters (user-interface thread) ---
  // The real value through the parameter's shape (snapped and clamped) is stored atomically;
  // then NotifyHostParamChange(index, normalized as passed) and OnParamChange(index, UI).
  // An index outside the list is ignored.
  void SetParamValue(int index, double normalized) override;
  IParam* ParamAt(int index) { return IEditorDelegate::ParamAt(index); }
  const IParam* ParamAt(int index) const override { return IEditorDelegate::ParamAt(index); }
  // SetParamValue, then OnParamChangedFromUI(index, UI).
  void SetParamFromUI(int index, double normalized) override;
  // Forward to the host's begin-edit and end-edit.
  void BeginParamChangeFromUI(int index) override;
  void EndParamChangeFromUI(int index) override;
  // NotifyHostParamChange(i, normalised value of i) for every parameter in index order.
  void ReportAllParamsToHost() override;
  // True when every parameter's value is within 1e-5 of values[firstIndex + i] (true for no
  // parameters); false when `values` is too short.
  virtual bool StateMatches(std::span<const double> values, int firstIndex) const;

  // --- From the editor toward the audio thread (user-interface thread) ---
  // Into mMidiFromUI; dropped when full.
  void QueueMidiFromUI(const MidiMsg& msg) override;
  void SendMidiFromUI(const MidiMsg& msg) override { QueueMidiFromUI(msg); }
  // Into mSysExFromUI; false when the message is over 512 bytes or the queue is full.
  bool QueueSysExFromUI(const SysExMsg& msg) override;
  bool SendSysExFromUI(const SysExMsg& msg) override { return QueueSysExFromUI(msg); }
  // Whether SendSysExFromUI queues for the audio thread and the host (true here) rather than
  // sending at once (the standalone program).
  virtual bool SysExFromUIQueued() const { return true; }
  // OnMessage with the same arguments.
  void SendMessageFromUI(int msgTag, int ctrlTag, int dataSize, const void* data) override;
  // needsHostResize: the result of EditorResize; otherwise true and nothing is resized.
  bool RequestEditorResize(int width, int height, bool needsHostResize) override;

  // --- The audio side (audio thread; never allocates, never locks) ---
  // Shows a parameter change in the editor at the next tick: {index, real value} into
  // mParamChangesToUI (a normalised value is mapped through the shape first); dropped when
  // the queue is full or the index has no parameter.
  virtual void QueueParamChangeToUI(int index, double value, bool isNormalized);
  // For the framework class: the editor's MIDI and SysEx waiting for the next block.
  bool PopMidiFromUI(MidiMsg& msg) { return mMidiFromUI.Pop(msg); }
  bool PopSysExFromUI(SysExRecord& record) { return mSysExFromUI.Pop(record); }
  // For the framework class and the MIDI input: show MIDI and SysEx in the editor at the next
  // tick; false when the queue is full (or the SysEx is over 512 bytes).
  bool QueueMidiToUI(const MidiMsg& msg) { return mMidiToUI.Push(msg); }
  bool QueueSysExToUI(const SysExMsg& msg) {
    return PushSysExRecord(mSysExToUI, msg.offset, msg.size, msg.data);
  }

  // --- Hooks of the API base, in slot order ---
  virtual bool OnAboutRequested() { return false; }
  virtual bool OnHelpRequested() { return false; }
  virtual void OnHostIdentified() {}
  // The idle hook, last step of every tick (user-interface thread). It runs while the
  // process-wide timer-list lock is held: it may start and stop timers on this thread, but it
  // must never wait on anything (another thread, a lock, a join) that starts or stops a timer,
  // or the two threads wait for each other for ever.
  virtual void OnIdle() {}
  // Resizes the editor's host window; false when nothing was resized.
  virtual bool EditorResize(int width, int height) { return false; }
  // The window the editor lives in, when the framework class sizes it for the plug-in (the
  // standalone program); null otherwise.
  virtual EditorParent* EditorParentWindow() { return nullptr; }
  // The editor's page has shown its first complete frame; `marks` are its start steps (JSON).
  // The standalone program ends its start with it; nothing else needs it.
  virtual void OnEditorFirstFrame(std::string_view marks) {}
  // The host's begin-edit, end-edit and value notifications; the plug-in wrapper's.
  virtual void NotifyHostBeginEdit(int index) {}
  virtual void NotifyHostEndEdit(int index) {}
  virtual void NotifyHostParamChange(int index, double normalized) {}

 protected:
  // The loop the idle timer runs on (null: none); any thread may post to it.
  mv7::platform::UiLoop* UiLoopOrNull() const { return mUiLoop; }

  SpscQueue<ParamChangeToUI, kParamChangesToUISize> mParamChangesToUI;
  SpscQueue<MidiMsg, kMidiQueueSize> mMidiFromUI;
  SpscQueue<MidiMsg, kMidiQueueSize> mMidiToUI;
  SpscQueue<SysExRecord, kSysExQueueSize> mSysExFromUI;
  SpscQueue<SysExRecord, kSysExQueueSize> mSysExToUI;

 private:
  std::string mPluginName;
  std::string mProductName;
  std::string mMakerName;
  std::int32_t mUniqueId;
  std::int32_t mMakerId;
  std::int32_t mVersion;
  int mApiKind;
  bool mHasEditor;
  bool mHostMayResize;
  std::string mHostName;
  int mHostId = kHostUninit;
  int mHostVersion = 0;
  mv7::platform::UiLoop* mUiLoop;
  std::unique_ptr<Timer> mIdleTimer;
};

}  // namespace iplug
