// Morva7: the plug-in object, the centre of every deliverable. One object per instance owns
// everything that lives as long as the instance: the two tone parts and the shared noise source,
// the effect rack (each slot holding only the effect it plays) and its hand-over, the note queue
// and the arpeggiator's event buffer, the decimators, the output stage and the queues toward the
// user-interface thread.
//
// The road of a note: HandleMidiMsg (audio thread, before the block) queues note messages at
// their sample offsets and applies bend, pressure and controllers at once; RenderBlock delivers
// each due note at its sample by the key mode (or to an active arpeggiator, whose own events are
// played the same way; while a patch load's resets wait in its mute gap, the notes wait for
// them), renders both parts at the oversampled rate, mixes them by stereo mode
// and balance, decimates, and passes every sample through the output stage (performance volume,
// the rack, the mute gap, the level, the DC blocker).
//
// Build settings (plugin/BuildSettings.h) pick the configuration and the constructor's
// build-only steps. The framework class of a deliverable (the standalone host's or the plug-in
// wrapper's) sits on top of this object and only translates to and from it.
//
// Parameter changes (Morva7Dispatch.cpp). The rule: a change reaches the engines at once only
// from their owner (the audio thread inside a block, or, while processing is inactive, a thread
// outside any process call, under mDirectApplyLock); every other change only marks its index, and
// the marks are applied at the top of the next block, at activation, at deactivation and at reset.
// The engine state (both parts, the noise, the rack, the mix and level members, the key mode)
// is what the rule guards; the value itself is always stored at once (the parameter's atomic
// exchange). A block is RenderBlock or HandleMidiMsg (each opens an iplug::AudioThreadScope); a
// process call is a framework's (IPlugVST3::process and IPlugAPP::RunAppBlock open an
// iplug::ProcessCallScope) and never takes the lock. Framework classes call OnActivate(true)
// before the first block of a run and OnActivate(false) after its last, never during a block.
// Effect instances follow the same rule and are never made on the real-time audio thread: a slot
// type (or reverb mode) changed outside a process call makes its instance on that thread and
// offers it to the hand-over before the change is marked; a change applied inside a block takes
// the offered instance, or asks the hand-over's worker and the slot waits for it. With the host
// rendering offline (RenderingOffline) the audio thread makes it itself, so a bounce renders the
// same every time.
//
// The controller map (Morva7CcMap.cpp): parameter 189 + i holds the controller of synth
// parameter i; a cache of single atomic words mirrors it for the audio thread, where
// HandleMidiCc drives mapped parameters through the take-over rule (midilink/CcTakeover.h) and
// applies them at once, as the engines' owner; the host and the page are not told there: the
// idle tick forwards the echoes. While MIDI learn is active controllers drive nothing and are
// captured for the idle tick to assign. Map files (.mvm) are saved and loaded through the file
// choosers, and a default map from the settings folder is applied when an instrument is made
// (Morva7MidiMapFiles.cpp; the format is midilink/MidiMapFile.h; tests/plugin/MidiMapFiles_test.cpp).
//
// The idle tick (Morva7Idle.cpp): OnIdle, every 20 ms on the user-interface thread, resends all
// values when asked, applies the audio thread's parameter requests, forwards controller echoes
// and learn captures, and reports the meters and wheels that changed (all of them again after the
// page loads); the link's steps are calls in their places.
//
// The page (Morva7Messages.cpp, Morva7Editor.cpp): OnMessage serves the page's application
// messages (editor/AppMessageTags.h) and SendInitialState answers a loaded page or its
// RequestInit; in a host the start's file and MIDI-system listings run on a worker of the
// instance's own (support/BackgroundWorker.h) and are handed to the UI loop. The editor's window comes from
// the framework class (iplug::EditorParent, the standalone's main window) or is sized by a host
// (Morva7HostEditor.cpp); its size is remembered (editor/WindowState.h) and the page's preferences are kept
// (editor/UIPrefs.h), both written by that worker in a host. Links, the manual, the clipboard and forwarded
// keys go through the Desktop seam: the standalone program's own, the plug-ins' editor program's over its
// link (vst3/RemoteEditor.h), whose answers may come later.
//
// The hardware link (Morva7Link.cpp ports, Morva7LinkReceive.cpp SysEx in, Morva7LinkSend.cpp
// SysEx out, Morva7Dump.cpp the bulk dumps): the idle tick polls the link and steps the dump
// machines (mkslink/DumpMachines.h); the page's dump operations are presets/MksDumpActions.h.
// Tests: tests/plugin/link.
//
// Saved state (Morva7State.cpp): SaveState/LoadState write and read the state chunk (values,
// bank state, link port names, JSON tail); a damaged chunk changes only what it holds whole.
//
// Threads: see each operation. Construction and destruction run on the owner's thread while no
// block runs. Tests: tests/plugin (Routing_test.cpp, RenderBlock_test.cpp, Construction_test.cpp,
// Dispatch_test.cpp, ToneMapping_test.cpp, CcMap_test.cpp, Idle_test.cpp, AppMessages_test.cpp,
// EditorSize_test.cpp, state/, tsan/); cost:
// bench/plugin.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/effects/Arpeggiator.h"
#include "dsp/effects/EffectHandOver.h"
#include "dsp/effects/EffectRack.h"
#include "dsp/voice/Oscillator.h"
#include "dsp/voice/SmoothedValue.h"
#include "dsp/voice/ToneEngine.h"
#include "editor/AppMessageTags.h"
#include "editor/UIPrefs.h"
#include "editor/WindowState.h"
#include "midilink/CcMap.h"
#include "midilink/CcTakeover.h"
#include "midilink/MidiLearnRequest.h"
#include "mkslink/DumpMachines.h"
#include "mkslink/LinkQueues.h"
#include "params/ParamId.h"
#include "platform/Dialogs.h"
#include "plugin/BuildSettings.h"
#include "plugin/HalfbandDecimator.h"
#include "plugin/NoteQueue.h"
#include "plugin/OutputBlocks.h"
#include "plugin/PendingParamChanges.h"
#include "plugin/framework/ByteChunk.h"
#include "plugin/framework/IPlugAPIBase.h"
#include "plugin/framework/IPlugProcessor.h"
#include "plugin/framework/InstanceInfo.h"
#include "plugin/framework/SpscQueue.h"
#include "support/BackgroundWorker.h"
#include "support/RetryLater.h"

namespace mv7::mkslink {
class MidiPortIo;
}  // namespace mv7::mkslink

namespace mv7::presets {
class PresetActionHost;
}  // namespace mv7::presets

namespace mv7::plugin {

// A parameter change asked for by the audio thread (or the link), applied on the UI thread.
struct ParamRequest {
  std::int32_t index = 0;
  double normalized = 0.0;
};

// Gains of the two parts for a balance b in 0..1: the louder side is always at 1.
struct PartGains {
  double upper = 1.0;
  double lower = 1.0;
};
PartGains BalanceGains(double balance) noexcept;

// OversamplingFromChoice: 1 -> 2x, 2 -> 4x, anything else 1x (rounded half up).
int OversamplingFromChoice(double choice) noexcept;
// PolyphonyFromChoice: 8, 12, 16, 20, 24 voices; anything else 8.
int PolyphonyFromChoice(double choice) noexcept;

class Morva7 : public iplug::IPlugAPIBase, public iplug::IPlugProcessor, private mkslink::DumpOutlet {
 public:
  static constexpr int kMaxArpEvents = 256;
  static constexpr int kMaxArpSounding = 64;
  static constexpr int kParamRequestQueueSize = 256;
  static constexpr int kHostSysExQueueSize = 64;
  static constexpr int kMaxJSStringLength = 262144;
  static constexpr int kMaxOversampling = 4;
  static constexpr int kLearnCaptureQueueSize = 64;
  static constexpr int kCcEchoQueueSize = 256;
  static constexpr int kMidiLearnStateTag = editor::kMidiLearnStateTag;
  static constexpr int kMidiLearnActionResultTag = editor::kMidiLearnActionResultTag;
  // The load resets' bits (RequestLoadSilence).
  static constexpr std::int32_t kSilenceUpper = 1, kSilenceLower = 2, kResetEffects = 4;
  // The idle tick's control tags.
  enum ControlTag { kOutMeterL = 0, kOutMeterR, kPitchBendTag, kModWheelTag, kPerfVolumeTag, kHostTempoTag };

  // Owner's thread. In a standalone build with a diagnostic dump asked for (MV7_DUMP_SCHEMA_PATH,
  // MV7_DUMP_CURVES_PATH) the process ends here: status 0 when every dump was written, 1 when
  // one could not be.
  explicit Morva7(const iplug::InstanceInfo& info);
  ~Morva7() override;

  // --- Processor operations (audio thread) ---
  void RenderBlock(double** inputs, double** outputs, int frames) override;
  void HandleMidiMsg(const MidiMsg& msg) override;
  void HandleSysEx(const SysExMsg& msg) override;
  // While no block runs: prepares everything for the sample rate and applies the parameters.
  void OnReset() override;
  // Framework only, while no block runs: true before the first block of a processing run, false
  // after its last. Either way every change still marked is applied.
  void OnActivate(bool active) override;
  bool ProcessingActive() const noexcept { return mProcessingActive.load(std::memory_order_acquire); }

  // --- Editor-delegate operations ---
  // Any thread: applies the change (see the class comment for when and on which thread).
  void OnParamChange(int paramIdx) override;
  // User-interface thread: the real value back to the page (tag 207) and the change to the
  // hardware link, unless the change came from the link or the controller map.
  void OnParamChangedFromUI(int paramIdx, ParamChangeSource source) override;
  // Every parameter through OnParamChange in index order, then asks the idle tick to resend
  // every value to the page. Sends nothing itself.
  void OnParamsReset(ParamChangeSource source) override;

  // --- Saved state (any thread the host uses for state) ---
  // Appends the state chunk; false when memory ran out.
  bool SaveState(ByteChunk& chunk) override;
  // Reads the state chunk at startPos: the position after the last field read, or -1 when the
  // value block is incomplete (the values that were there are applied; nothing else changes).
  int LoadState(const ByteChunk& chunk, int startPos) override;
  // The compact JSON tail: the eight LFO sync settings and their controllers.
  std::string WriteStateJsonTail() const;
  // Applies a JSON tail; with none (or one that does not parse) the eight sync settings go back
  // to their defaults with no controllers. Goes through OnParamChange like every change.
  void ApplyStateJsonTail(std::optional<std::string_view> text);

  // --- The page's bank state and the link's port names (any thread; each under its lock) ---
  std::string BankStateText() const;
  // Stores the text verbatim and updates the expanded-tones flag and the editor's size limits.
  void SetBankStateText(std::string text);
  bool ExpandedTones() const noexcept { return mExpandedTones.load(std::memory_order_relaxed); }
  struct LinkPortNames {
    std::string in;
    std::string out;
    bool restore = false;  // pending names only: the idle tick should reopen the ports
  };
  // The names of the link's ports while they are open ("" when closed); the link sets them.
  void SetOpenLinkPortNames(std::string in, std::string out);
  LinkPortNames OpenLinkPortNames() const;
  // Port names a loaded state asks the idle tick to reopen.
  LinkPortNames PendingLinkPorts() const;
  // For the idle tick: the pending names when the restore flag was raised (lowers it).
  bool TakePendingLinkPorts(LinkPortNames& names);

  // --- Idle-tick flags ---
  // True once after OnParamsReset or LoadState asked for every value to go to the page.
  bool TakeResendAll() noexcept { return mResendAll.exchange(false, std::memory_order_acq_rel); }
  bool ResendAllPending() const noexcept { return mResendAll.load(std::memory_order_acquire); }
  // Raised by the controller map and the link around changes they make themselves.
  void SetSuppressMksEcho(bool on) noexcept { mSuppressMksEcho = on; }
  bool SuppressMksEcho() const noexcept { return mSuppressMksEcho; }
  // The controller assigned to synth parameter 0..188, or -1.
  int CcCacheEntry(int synthIndex) const noexcept;
  // User-interface thread. The effect build's editor has one fixed size (plugin/fx); the
  // instrument keeps the size within its limits.
  bool ClampEditorSize(int& width, int& height) override;

  // --- Controller map and MIDI learn (user-interface thread unless noted) ---
  // Assigns controller cc to synth parameter paramIdx (0..188; anything else is ignored); a cc
  // outside 0..127 clears it. Through SetParamFromUI, so the host and the cache follow at once.
  void AssignCc(int paramIdx, int cc);
  // Clears all 189 assignments, in index order.
  void ClearAllCcAssignments();
  // The take-over mode (0 jump, 1 pick-up, 2 scaling; any other value counts as scaling).
  void SetKnobMode(int mode) noexcept { mKnobMode.store(mode, std::memory_order_relaxed); }
  int KnobModeSetting() const noexcept { return mKnobMode.load(std::memory_order_relaxed); }
  // Learning on or off; off also drops the target.
  void SetMidiLearnActive(bool active) noexcept;
  bool MidiLearnActive() const noexcept { return mMidiLearnActive.load(std::memory_order_relaxed); }
  // The parameter the next controller is learned for: a learnable index, else none (-1).
  void SetMidiLearnTarget(std::int64_t paramIdx) noexcept;
  int MidiLearnTarget() const noexcept { return mMidiLearnTarget.load(std::memory_order_relaxed); }
  // The learn state to the page (tag 219): active, the assignments, the selected target.
  void SendMidiLearnState();
  // A learn request from the page (tag 218 payload): setActive, selectTarget, assign,
  // clearTarget and clearAll, each answered with the learn state; save, load and setDefault,
  // answered by the map files' own result. False when the payload asks for nothing this
  // handles (it does not parse, or names another operation).
  bool HandleMidiLearnRequest(std::string_view payload);

  // --- Patches (user-interface thread; Morva7Presets.cpp, presets/PresetActions.h) ---
  // A preset action (tag 202, non-empty payload): answers with its own PresetActionResult.
  void HandlePresetAction(std::string_view payload);
  // The preset library to the page (tag 204); the factory patches are installed before the
  // first listing of the process.
  void SendPresetLibrary();
  // The page's start's listing: as SendPresetLibrary, or (listLibraryInBackground) made on
  // mLibraryWorker and handed to the UI loop, where it is sent unless the page started again or
  // a newer listing went meanwhile. Either way the rest of the start is not held for it.
  void SendStartLibrary();
  // Records a folder the user chose in this instance's import dialog: bulkImportComplete may
  // write patches there (besides the preset folder).
  void RecordImportFolder(const std::filesystem::path& folder);
  // Any thread. A load's resets, done by the audio thread while the mute gap holds the output
  // silent (at once while processing is inactive): all notes off in the parts named, and the
  // reset of the active effects.
  void RequestLoadSilence(bool upper, bool lower, bool effects);
  bool LoadSilencePending() const noexcept { return mLoadSilence.load(std::memory_order_acquire) != 0; }

  // --- Page messages and the editor's window (user-interface thread; Morva7Messages.cpp,
  // Morva7Editor.cpp) ---
  // An application message from the page (tags 100-223); false for a tag it does not know and
  // for a short ResizeEditor.
  bool OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data) override;
  // The page loaded: the initial state.
  void OnWebContentLoaded() override;
  // Schema and values, variant, real values, bank state, library, preferences, ports, learn
  // state, then the viewport probe (its answer is only logged). Where the object is told to
  // (listLibraryInBackground) the library and the ports are listed on a worker and come later.
  void SendInitialState();
  iplug::WindowHandle OpenWindow(iplug::WindowHandle parent) override;
  void CloseEditorWindow() override;
  // The parent's client area changed (device pixels).
  void OnParentWindowResize(int width, int height) override;
  // Device pixels per logical pixel of the editor's parent window; 1 without one.
  float GetEditorDpiScale() const;
  // Plug-in builds: the logical editor size kept across closing and reopening the editor.
  editor::EditorSize RememberedEditorSize() const { return {mRememberedWidth, mRememberedHeight}; }
  bool RememberedEditorSizeValid() const { return mRememberedValid; }
  const std::string& UIPrefsText() const { return mUIPrefs.Text(); }
  editor::WindowState& EditorWindowState() { return mWindowState; }

  // --- Idle tick (user-interface thread) ---
  void OnIdle() override;
  // A page that (re)loaded gets every control value again at the next tick.
  void OnEditorOpened() override;

  // --- The hardware link (plugin/Morva7Link.cpp, Morva7LinkReceive.cpp; user-interface thread) ---
  static constexpr int kMidiPortListTag = editor::kMidiPortListTag;
  static constexpr int kLinkParamQueueSize = 256;
  static constexpr int kHandshakeQueueSize = 64;
  static constexpr int kLinkPollPerTick = 64;
  static constexpr int kDropLogLimit = 100;
  // A port choice from the page (tag 209 payload): a port by direction and name, or the unit.
  void MidiPortSelect(std::string_view payload);
  // The port list to the page (tag 208), naming the direction and port that failed to open, or
  // neither. Also makes the link's MIDI objects the MIDI system could not make before.
  // `failedReason`: why the named port is not open (see mkslink::PortListState).
  void SendMidiPortList(std::string_view failedDirection, std::string_view failedName,
                        std::string_view failedReason = {});
  // The page's start's port list: as SendMidiPortList, or (listLibraryInBackground) listed on
  // mLibraryWorker and sent from the UI loop unless the page started again or got a newer list.
  void SendStartPortList();
  // Standalone builds: writes standalone-midi.json (the remembered ports and the unit).
  void SaveStandaloneMidi();
  // One SysEx message from the unit (either road): parameter changes, handshake records and
  // replies; everything dropped is logged within the shared cap.
  void DirectSysEx(const SysExMsg& msg);
  // The unit number the link addresses (0..15; MIDI channel - 1). Any thread.
  int MksUnit() const noexcept { return mMksUnit.load(std::memory_order_relaxed); }
  void SetMksUnit(int unit) noexcept;
  mkslink::MidiPortIo& LinkPorts() noexcept { return *mLinkPorts; }
  bool PopHandshakeRecord(mkslink::MksHandshakeRecord& record) noexcept {
    return mHandshakeRecords.Pop(record);
  }
  bool PopHandshakeReply(mkslink::MksHandshakeReply& reply) noexcept { return mHandshakeReplies.Pop(reply); }
  // The bulk-dump send state's flags the receive side reads (tests of the receive side alone).
  void SetFileDumpArmed(bool on) noexcept { mDumpSend.SetFlags(on, mDumpSend.Sending()); }
  void SetFileDumpSending(bool on) noexcept { mDumpSend.SetFlags(mDumpSend.Armed(), on); }

  // --- Bulk dumps and the current patch to the unit (plugin/Morva7Dump.cpp, Morva7LinkSend.cpp;
  // mkslink/DumpMachines.h; user-interface thread) ---
  static constexpr int kSysExBacklogSize = 16;
  // One message to the unit: the link's output port when open, else the deliverable's own MIDI
  // output (the standalone program's device at once; a plug-in's host through its 4-message queue
  // and, behind it, a backlog of kSysExBacklogSize fed every tick). True when it reached one.
  bool SendMks80Sysex(const std::uint8_t* bytes, int length);
  // The current patch as PGR, two APR patch and two APR tone messages, sent at once.
  mkslink::PatchDumpCount DumpCurrentToMidi();
  // The page's dump operations: ask the unit for its memory (RQF to the chosen unit); arm a payload for the
  // next RQF (false with the error text, after which nothing is armed); cancel a dump send.
  void RequestMksBulkDump();
  bool ArmMidFileDump(std::vector<std::uint8_t> payload, int confirmedPartialDats, std::string& error);
  void CancelMidFileDump();
  // The received dump, taken away (every format choice consumes it).
  void TakeReceivedDump(std::vector<std::uint8_t>& dump, int& datCount) {
    mDumpReceive.TakeReceived(dump, datCount);
  }
  const std::vector<std::uint8_t>& ReceivedDump() const noexcept { return mDumpReceive.ReceivedDump(); }
  bool BulkDumpRequestPending() const noexcept { return mDumpReceive.RequestPending(); }
  bool FileDumpArmed() const noexcept { return mDumpSend.Armed(); }
  bool FileDumpSending() const noexcept { return mDumpSend.Sending(); }
  bool BulkDumpReceiving() const noexcept { return mDumpReceive.Running(); }
  // The link's millisecond clock for the dump time-outs (tests give the UI loop's).
  void SetLinkClock(std::function<std::int64_t()> clock) { mLinkClock = std::move(clock); }

  bool HandleKeyDown(const iplug::KeyPress& key) override { return false; }
  bool HandleKeyUp(const iplug::KeyPress& key) override { return false; }

  // --- Output stage ---
  // Any thread: a fade-out, silence, fade-in gap of `seconds` (the longer request wins).
  void RequestMuteGap(double seconds) noexcept { mMuteGap.Request(seconds, SampleRate()); }
  // One output sample, in place (audio thread).
  void OutputStage(double& left, double& right) noexcept;

  // --- Note routing (audio thread) ---
  void RouteMidiNotes(int sample) noexcept;
  void RouteArpNotes(int sample) noexcept;
  // The effect build's delivery of one due note event: by the key mode, no arpeggiator.
  void RouteNoteEvent(const MidiMsg& msg) noexcept;
  // Ends every note the arpeggiator started in the parts.
  void FlushPendingNotes() noexcept;
  // Prepares both parts and the noise at the oversampled rate and clears the decimators.
  void ReconfigureOversampling() noexcept;

  // --- Read-outs (any thread unless noted; for the meters, the idle tick and tests) ---
  float PeakL() const noexcept { return mPeakL.load(std::memory_order_relaxed); }
  float PeakR() const noexcept { return mPeakR.load(std::memory_order_relaxed); }
  // Sets the meters (the reset, and tests; the idle tick decays them).
  void SetPeaks(float left, float right) noexcept {
    mPeakL.store(left, std::memory_order_relaxed);
    mPeakR.store(right, std::memory_order_relaxed);
  }
  int Oversampling() const noexcept { return mOversampling; }
  int RequestedOversampling() const noexcept {
    return mRequestedOversampling.load(std::memory_order_relaxed);
  }
  // How many times the parts were prepared for a new oversampling factor or rate.
  int ReconfigureCount() const noexcept { return mReconfigureCount; }
  bool PopParamRequest(ParamRequest& request) noexcept { return mParamRequestsToUI.Pop(request); }
  bool PopHostSysEx(SysExRecord& record) noexcept { return mHostSysEx.Pop(record); }
  double PerfVolume() const noexcept { return mPerfVolume; }
  std::int32_t MuteGapRemaining() const noexcept { return mMuteGap.Remaining(); }
  int PendingNoteEvents() const noexcept { return mNoteQueue.Pending(); }
  // Mix and level settings as the dispatch left them (audio thread while audio runs).
  double LevelTarget() const noexcept { return mLevel.target; }
  double BalanceTarget() const noexcept { return mBalanceSmoothed.target; }
  double SmoothingCoefficient() const noexcept { return mLevel.coefficient; }
  double DcCoefficient() const noexcept { return mDcCoefficient; }
  int KeyModeSetting() const noexcept { return mKeyMode; }
  int SplitPointSetting() const noexcept { return mSplitPoint; }
  int StereoModeSetting() const noexcept { return mStereoMode; }
  // Indices waiting for the next block.
  bool ParamChangePending(int paramIdx) const noexcept { return mPendingChanges.IsPending(paramIdx); }

  // The engines, for the parameter dispatch, the idle processing and tests. Audio thread while
  // audio runs.
  dsp::ToneEngine& Upper() noexcept { return mUpper; }
  dsp::ToneEngine& Lower() noexcept { return mLower; }
  dsp::EffectRack& Rack() noexcept { return mRack; }
  // Any thread: the hand-over of the rack's instances (tests wait on its worker).
  dsp::EffectHandOver& HandOver() noexcept { return mHandOver; }
  // Notes the arpeggiator has started in the parts and not yet ended.
  int ArpSoundingCount() const noexcept { return mArpSoundingCount; }

 private:
  // --- Construction steps done once per process (under the creation lock) ---
  static void RunOncePerProcessSteps(const iplug::InstanceInfo& info);
  // Standalone builds: writes the requested diagnostic dumps and ends the process.
  void WriteDumpsAndExitIfAsked();

  // --- Parameter application (Morva7Dispatch.cpp) ---
  // The engine part of OnParamChange (polyphony, slots, bypasses and ApplyParamToEngine), on
  // the thread that owns the engines at that moment.
  void ApplyEngineChange(int paramIdx);
  // Every marked index, in index order (audio thread inside a block, or under mDirectApplyLock).
  void ApplyPendingChanges();
  // The engine part of a change for 0..114 and 168..188.
  void ApplyParamToEngine(int paramIdx);
  void ApplyEffectSlotParam(int paramIdx);
  // Before a slot's type or reverb mode change is marked for the audio thread (any thread that
  // may allocate): makes what the change needs and offers it to the rack's hand-over.
  void PrepareSlotChange(int paramIdx);
  void UpdateCcCacheEntry(int synthIndex);
  double ParamValue(int paramIdx) const;
  double NormalizedParamValue(int paramIdx) const;
  // The controller assignment's cache value of a real value (halves away from zero, 0..127 or -1).
  static int CcFromReal(double value) noexcept;
  // Stores a real value (ClampValue) without telling the host or the engine.
  void StoreParamValue(int paramIdx, double value);
  // Editor size limits for the current expanded-tones flag (instrument builds) or the effect's.
  void ApplyEditorLimits(bool expandedTones);

  // The controller map's work for one controller message (audio thread).
  void DriveMappedParams(int controller, int value) noexcept;
  // The idle tick's steps of its own.
  void ResendAllValues();
  void ApplyParamRequests();
  void ForwardCcEchoes();
  void AssignLearnCaptures();
  void SendMetersAndWheels();
  // Sends a control value only when it differs from the one the page last got: a resting meter
  // or wheel costs the page nothing.
  void SendControlIfChanged(ControlTag tag, double value);
  // The link's own steps: the once-a-second check for unplugged ports and for asked-for ports
  // that came (back), the port a direction was asked for (`open`: whether it opened), and a place
  // for one more line under the receive side's shared log cap (false once the cap is reached).
  void WatchLinkPorts();
  void Watch(bool input, const std::string& name, bool open);
  bool TakeDropLogSlot() noexcept;
  void SendLinkReply(mkslink::MksHandshakeReply reply);

  // --- Page messages (Morva7Messages.cpp) ---
  bool OnResizeEditorMessage(int dataSize, const std::uint8_t* bytes);
  void OpenUrlMessage(std::string_view text);
  void ForwardKeyMessage(std::string_view payload);
  void ReadClipboardForPage();
  void OpenManualPdf(std::string_view language);
  // The parent's client area in logical pixels (cut toward zero), when it can be read.
  std::optional<editor::EditorSize> ParentLogicalSize() const;
  // The same, only while the parent says the size is the user's choice: what is remembered.
  std::optional<editor::EditorSize> UsersParentSize() const;
  bool ClampInstrumentEditorSize(int& width, int& height) const;

  // --- The editor in a plug-in host's window (plug-in builds; Morva7HostEditor.cpp) ---
  iplug::WindowHandle OpenHostedWindow(iplug::WindowHandle parent);
  void OnHostedParentResize(int width, int height);
  void CloseHostedWindow();
  void SaveWindowStateOnClose();
  bool ClampHostedEditorSize(int& width, int& height) const;
  // The page's size request (logical, clamped) through the host; its own log lines.
  void ResizeHostedEditor(int width, int height);
  // SendInitialState's extra step: a reopen correction asked of the host again.
  void ApplyDeferredHostResize();
  // The remembered size back to the build's default, not valid (a loaded state).
  void ForgetRememberedEditorSize();

  // --- Map files (Morva7MidiMapFiles.cpp) ---
  // The save and open dialogs and the default map; each answers the page itself.
  void SaveMidiMap();
  void LoadMidiMap();
  // `done` as it is while this object lives; nothing once it has gone (a chooser that answers
  // after the instance went).
  platform::Dialogs::FileChosen WhileAlive(platform::Dialogs::FileChosen done);
  // The chosen map file read and applied; `answer` replies to the page.
  void LoadMidiMapFrom(const std::filesystem::path& path,
                       const std::function<void(std::string_view status, std::string_view message)>& answer);
  void SaveDefaultMidiMap();
  // The current map as a map file at `path`; false with the writer's error (Morva7MidiMapFiles.cpp).
  bool WriteMidiMapFile(const std::filesystem::path& path, std::string& error);

  // --- The idle tick's link steps (Morva7Link.cpp, Morva7LinkReceive.cpp; the dump steps in
  // Morva7Dump.cpp): reopen remembered ports (and watch for unplugged ones), poll the link
  // input, the host SysEx fallback, handshake replies and records, a finished dump, time-outs.
  void RestoreLinkPorts();
  void PollLinkInput();
  void HostSysExFallback();
  void SendHandshakeReplies();
  void StepHandshakeRecords();
  void CompleteBulkDump();
  void CheckDumpTimeouts();
  // With other links on the unit's port: whether this one answers what no transfer of its own
  // asked for (it owns the port's lock and no other link's transfer runs); and the port's
  // transfer claim held while a receive, an armed file or a send of ours runs.
  bool AnswersUnasked();
  void SyncTransferClaim();
  // A parameter change received from the hardware.
  bool PopLinkParamRequest(ParamRequest& request);
  // The parameter's IPR message into out (10 bytes); 0 when it has no counterpart.
  int BuildIprMessage(int paramIdx, std::uint8_t* out, int capacity) const;
  // The dump machines' outlet: the link's routing, the reply queue, and the page (a finished or
  // failed dump step as a preset-action result, tag 203).
  void SendDumpSysEx(const std::uint8_t* bytes, int size) override;
  void QueueDumpReply(mkslink::MksHandshakeReply reply) override;
  void ReportDump(const mkslink::DumpReport& report) override;
  // The plug-in host's queue behind SendMks80Sysex: what waits goes first.
  void FeedSysExBacklog();

  // --- Note delivery ---
  // True when some part received the note (Split-2 drops channels other than 1 and 2).
  bool NoteOnByKeyMode(int keyMode, int splitPoint, int note, double velocity, int channel) noexcept;
  void NotesOffBothParts(int note) noexcept;
  // The load resets asked for by RequestLoadSilence (the engines' owner only). `hard` when
  // nothing is heard (the gap's silence, or no block running): the parts stop at once, as new
  // (ToneEngine::Reset), so nothing of the previous patch sounds after the load; both parts
  // together also start the shared noise and the decimators over (the DC blockers after the gap
  // are left to decay: clearing them would step the output). Otherwise (a gap already over)
  // their notes are only released, which never clicks.
  void ApplyLoadSilence(int what, bool hard) noexcept;
  // Audio thread, once per frame of a block: applies the pending load resets once the mute gap
  // is silent (or over); `pending` is the block's copy of mLoadSilence, cleared when they ran.
  // True while they still wait: the caller then holds the note queue, so a note played after
  // the load starts once they are done (in the gap's silence) and is never released by them,
  // nor its effect tail cleared. Tests: tests/plugin/NotesAfterLoad_test.cpp.
  bool LoadSilenceWaits(std::int32_t& pending) noexcept {
    if (pending == 0) return false;
    const bool silent = mMuteGap.Silent();
    if (!silent && mMuteGap.Remaining() > 0) return true;
    ApplyLoadSilence(mLoadSilence.exchange(0, std::memory_order_acq_rel), silent);
    pending = 0;
    return false;
  }
  void RenderInstrumentBlock(double** outputs, int frames) noexcept;
  void RenderEffectBlock(double** inputs, double** outputs, int frames) noexcept;  // plugin/fx

  // --- Hooks that other subsystems fill (each does nothing until then) ---
  void RebuildCcCache();       // the controller map's cache
  void ApplyDefaultMidiMap();  // the default MIDI map file
  void LoadUIPrefs();          // the page's stored preferences and knob mode
  void LoadStandaloneMidi();   // the link's port names (standalone builds)
  void LoadWindowState();      // the remembered editor size
  void PollWindowState();      // the idle tick: watches the editor's size and saves it
  void LoadIndexHtml();        // extracts and loads the page once the view is ready
  void HandleMidiCc(int controller, int value) noexcept;  // the controller map (audio thread)

  // --- Members, in the order of construction ---
  dsp::ToneEngine mUpper;
  dsp::ToneEngine mLower;
  // The one noise generator both parts draw from: while either part uses noise it is ticked
  // once per oversampled frame, and the upper and the lower part get the same sample.
  dsp::Oscillator SharedNoise;
  // Where the rack's instances are made off the audio thread and freed; it outlives the rack.
  dsp::EffectHandOver mHandOver;
  dsp::EffectRack mRack;  // each slot holds only the effect it plays
  // The host tempo of the last block, for instances made on other threads.
  std::atomic<double> mLastTempo{120.0};
  dsp::Arpeggiator* mLastArp = nullptr;
  std::int32_t mLastArpResetCount = 0;
  dsp::ArpEvent mArpEvents[kMaxArpEvents];
  int mArpEventCount = 0;
  int mArpEventNext = 0;
  std::uint8_t mArpSounding[kMaxArpSounding] = {};
  std::int32_t mArpSoundingCount = 0;
  NoteQueue mNoteQueue;

  double mMasterGain = 0.0;
  double mPatchGain = 1.0;
  double mPerfVolumeCc = 1.0;
  double mPerfVolume = 1.0;
  dsp::SmoothedValue mLevel{0.0, 0.0, 1.0};
  dsp::SmoothedValue mPerfVolumeSmoothed{0.0, 0.0, 1.0};
  dsp::SmoothedValue mBalanceSmoothed{0.0, 0.0, 1.0};
  std::atomic<float> mPeakL{0.0f};
  std::atomic<float> mPeakR{0.0f};
  double mBalance = 0.5;
  std::int32_t mStereoMode = 0;
  double mModWheel = 0.0;
  double mChannelPressure = 0.0;
  double mPitchBend = 0.0;
  std::int32_t mKeyMode = 0;
  std::int32_t mSplitPoint = 60;
  // Written by OnParamChange on any thread, read once per block.
  std::atomic<std::int32_t> mRequestedOversampling{1};
  std::int32_t mOversampling = 1;
  int mReconfigureCount = 0;
  HalfbandDecimator mDecimatorL;
  HalfbandDecimator mDecimatorR;
  double mDcCoefficient = 1.0;
  DcBlocker mDcL;
  DcBlocker mDcR;
  MuteGap mMuteGap;
  // Snapshots of one block for the arpeggiator's events.
  std::int32_t mBlockKeyMode = 0;
  std::int32_t mBlockSplitPoint = 60;

  SpscQueue<ParamRequest, kParamRequestQueueSize> mParamRequestsToUI;
  SpscQueue<SysExRecord, kHostSysExQueueSize> mHostSysEx;

  // --- Parameter dispatch ---
  PendingParamChanges mPendingChanges;  // marked off the owner's thread; swept by the owner
  std::atomic<bool> mProcessingActive{false};
  // Serialises changes applied at once while processing is inactive with OnActivate and OnReset;
  // never taken inside a process call.
  std::mutex mDirectApplyLock;
  std::atomic<bool> mResendAll{false};
  bool mSuppressMksEcho = false;  // user-interface thread
  // The controller map's cache and take-over state: single words, any thread.
  std::array<std::atomic<std::int32_t>, params::kNumSynthParams> mCcCache;
  std::array<std::atomic<std::int32_t>, params::kNumSynthParams> mCcLastCc;
  std::array<std::atomic<double>, params::kNumSynthParams> mCcLastSetValue;
  std::array<std::atomic<double>, params::kNumSynthParams> mCcReference;
  std::atomic<std::int32_t> mKnobMode{midilink::kDefaultKnobMode};
  std::atomic<bool> mMidiLearnActive{false};
  std::atomic<std::int32_t> mMidiLearnTarget{-1};
  // Audio thread -> idle tick: learned controllers, and the values controllers gave parameters.
  SpscQueue<midilink::CcAssignment, kLearnCaptureQueueSize> mLearnCaptures;
  SpscQueue<ParamRequest, kCcEchoQueueSize> mCcParamEchoes;
  // The wheels and the tempo as the audio thread last set them, for the idle tick's display.
  std::atomic<double> mShownPitchBend{0.0};
  std::atomic<double> mShownModWheel{0.0};
  std::atomic<double> mShownPerfVolume{1.0};
  std::atomic<double> mShownTempo{120.0};
  // What the page was last sent per control tag, as sent (six decimals); NaN: nothing yet.
  std::array<double, kHostTempoTag + 1> mSentControls = [] {
    std::array<double, kHostTempoTag + 1> unsent;
    unsent.fill(std::numeric_limits<double>::quiet_NaN());
    return unsent;
  }();

  // --- The page's bank state and the link's port names ---
  mutable std::mutex mBankStateMutex;
  std::string mBankStateText;
  std::atomic<bool> mExpandedTones{false};

  // --- The editor's preferences and window ---
  editor::UIPrefs mUIPrefs;
  editor::WindowState mWindowState;
  iplug::EditorParent* mNativeParent = nullptr;  // while the editor is open in a sized window
  bool mDeferredDpiCorrection = false;
  // Plug-in builds: the sizing in a host's window (Morva7HostEditor.cpp). Sizes are logical
  // unless named physical.
  int mRememberedWidth = 0, mRememberedHeight = 0;
  bool mRememberedValid = false;
  bool mReopened = false;
  bool mFirstResizePending = false;
  bool mPreAttachPending = false;
  int mPreAttachWidth = 0, mPreAttachHeight = 0;  // physical
  bool mDpiCheckDone = false;
  bool mDeferredHostResize = false;
  int mDeferredWidth = 0, mDeferredHeight = 0;  // physical
  // Answers that arrive later (the clipboard) find the object through this; gone with it.
  std::shared_ptr<Morva7*> mAliveToken = std::make_shared<Morva7*>(this);
  std::shared_ptr<presets::PresetActionHost> mPresetHost;  // the preset actions' view of this object
  mutable std::mutex mLinkPortMutex;
  std::string mLinkOpenIn, mLinkOpenOut;
  std::string mPendingLinkIn, mPendingLinkOut;
  bool mLinkPortRestore = false;

  // --- Patches ---
  // The instance's file choosers, for patches and map files (none: each counts as cancelled).
  platform::Dialogs* mDialogs = nullptr;
  std::vector<std::filesystem::path> mImportFolders;  // user-interface thread
  // The page's starts and the listings sent, counted to tell a background listing it is stale
  // (user-interface thread).
  int mPageStarts = 0;
  int mListingsSent = 0;
  int mPortListsSent = 0;
  // The start's listings (patches, the link's ports) and the page's preference writes, when
  // made in the background; ended (joined) first in the destructor.
  std::unique_ptr<BackgroundWorker> mLibraryWorker;
  std::atomic<std::int32_t> mLoadSilence{0};  // the load resets' bits for the audio thread

  // --- The hardware link (user-interface thread unless noted) ---
  std::unique_ptr<mkslink::MidiPortIo> mLinkPorts;
  std::atomic<std::int32_t> mMksUnit{0};  // any thread (the state reads and writes it)
  std::string mSelectedIn, mSelectedOut;  // standalone builds: what standalone-midi.json keeps
  int mPortWatchTicks = 0;
  // The ports asked for (by the page, or restored), which the watch opens again once they are
  // listed again after they went (or were missing when asked for); one that is listed but
  // would not open is asked again later, each time later (support/RetryLater.h).
  std::string mWatchedIn, mWatchedOut;
  bool mAwaitIn = false, mAwaitOut = false;
  bool mSharedLinkShown = false;  // the last port list said another link listens to the unit
  RetryLater mRetryIn, mRetryOut;
  SpscQueue<ParamRequest, kLinkParamQueueSize> mLinkParamRequests;
  SpscQueue<mkslink::MksHandshakeRecord, kHandshakeQueueSize> mHandshakeRecords;
  SpscQueue<mkslink::MksHandshakeReply, kHandshakeQueueSize> mHandshakeReplies;
  std::vector<std::uint8_t> mPollBuffer;
  std::int32_t mDropLogCount = 0;
  bool mFirstParamMessageLogged = false;
  bool mFirstHostSysExLogged = false;
  mkslink::BulkDumpReceive mDumpReceive;
  mkslink::MidFileDumpSend mDumpSend;
  std::function<std::int64_t()> mLinkClock = mkslink::SteadyClockMs;
  std::deque<SysExRecord> mSysExBacklog;  // at most kSysExBacklogSize
};

// Raises the plug-in's link-echo suppression for the changes of one scope (user-interface
// thread); scopes do not nest.
class ScopedSuppressMksEcho {
 public:
  explicit ScopedSuppressMksEcho(Morva7& m) noexcept : mM(m) { mM.SetSuppressMksEcho(true); }
  ~ScopedSuppressMksEcho() { mM.SetSuppressMksEcho(false); }
  ScopedSuppressMksEcho(const ScopedSuppressMksEcho&) = delete;
  ScopedSuppressMksEcho& operator=(const ScopedSuppressMksEcho&) = delete;

 private:
  Morva7& mM;
};

}  // namespace mv7::plugin
