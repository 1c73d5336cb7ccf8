/*
 * Routes what the plug-in sends toward the host according to the thread it runs on. Inside
 * process, on the audio thread, parameter changes become output parameter points and MIDI or SysEx
 * become output events, placed relative to the current segment's start. On the idle thread,
 * parameter changes only raise dirty flags and MIDI or SysEx go into queues, and the next process
 * call drains them. On other host threads, changes go straight to the component handler. It also
 * makes and tracks the single editor view, which the plug-in reaches through HostEditorParent and
 * HostResizeView.
 */
#include <algorithm>
#include <cstring>

#include "vst3/IPlugVST3.h"
#include "vst3/Vst3Midi.h"

// Output to the host: edits, parameter changes, MIDI and SysEx made inside the plug-in.
namespace iplug {

using namespace Steinberg;
using namespace Steinberg::Vst;

// ---------------------------------------------------------------------------------------------
// Changes and output made inside the plug-in

void IPlugVST3::HostBeginEdit(int index) {
  // On the audio and idle threads no gesture is sent; an idle-thread change reaches the host only
  // as an output point, with no begin or end around it.
  if (componentHandler && !IsProcessingThread() && !mv7::vst3::IdleThread::OnIdleThread())
    componentHandler->beginEdit(static_cast<ParamID>(index));
}

void IPlugVST3::HostEndEdit(int index) {
  if (componentHandler && !IsProcessingThread() && !mv7::vst3::IdleThread::OnIdleThread())
    componentHandler->endEdit(static_cast<ParamID>(index));
}

void IPlugVST3::HostParamChange(int index, double normalized) {
  // Bypass and MIDI proxy indices are dropped here, and the bound also keeps the mHostDirty index
  // in range.
  if (index < 0 || index >= mPlugin->NParams()) return;
  if (IsProcessingThread()) {
    AddOutputParam(static_cast<ParamID>(index), normalized, OutputOffset(0));
  } else if (mv7::vst3::IdleThread::OnIdleThread()) {
    // The relaxed per-parameter store comes before the release on the summary flag;
    // DrainPendingToHost acquires the summary flag first, so it sees every flag set before it.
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
  // The bytes are copied into mSysExOut because the host reads the event's pointer after this
  // returns; process resets the count at the start of each call.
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

// For example, a segment starting at 256 in a 512-frame call with an offset of 300 gives 556,
// clamped to 511; negative offsets count as 0.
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

// --- The editor's view ---

Steinberg::IPlugView* PLUGIN_API IPlugVST3::createView(Steinberg::FIDString name) {
  if (!name || std::strcmp(name, Steinberg::Vst::ViewType::kEditor) != 0 || !mPlugin->HasEditor())
    return nullptr;
  auto hold = LockHost();
  if (mView && mView->IsAttached()) return nullptr;  // one editor at a time
  // No view the host could not embed: it offers its own editor instead.
  if (!mv7::vst3::PlugView::EmbeddingPossible()) return nullptr;
  // A previous view that is no longer attached is detached before a new one replaces it, so mView
  // only ever names the latest view.
  if (mView) mView->Detach();
  mView = new mv7::vst3::PlugView(*this);
  return mView;
}

void IPlugVST3::ViewGone(mv7::vst3::PlugView* view) {
  auto hold = LockHost();
  if (mView == view) mView = nullptr;
}

EditorParent* IPlugVST3::HostEditorParent() { return mView && mView->IsAttached() ? mView : nullptr; }

bool IPlugVST3::HostResizeView(int width, int height) {
  return mView && mView->RequestHostResize(width, height);
}

}  // namespace iplug
