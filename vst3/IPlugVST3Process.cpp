/*
 * Runs the host's process call on the audio thread, with no lock. The call first sends out what
 * the plug-in left for the host, then collects parameter points and proxy MIDI. It then cuts the
 * call into pieces no longer than the block size, each also ending at the next automation point.
 * Before each piece renders, it applies the due points, MIDI and the piece's time. Points and
 * notes live in preallocated arrays sorted by offset. While the call runs, tProcessing and mData
 * send the plug-in's own output into this call's output lists. For 32-bit buffers, rendering goes
 * through FloatBlockIo; for 64-bit buffers, the processor renders in place.
 */
#include <algorithm>
#include <limits>

#include "plugin/framework/AudioThreadScope.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "vst3/IPlugVST3.h"
#include "vst3/Vst3Midi.h"

// Processing: the process call, cut into segments at automation points and the block size.
namespace iplug {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The instance whose process call runs on this thread, if any.
thread_local const IPlugVST3* tProcessing = nullptr;

// Stable insertion sort by offset: the lists are short and nearly in order, and this never
// allocates (std::stable_sort may).
template <class T, class Key>
void SortByOffset(T* items, int count, Key key) {
  for (int i = 1; i < count; ++i) {
    T item = items[i];
    int j = i;
    // The comparison is strict, so equal offsets keep their order and two points for one parameter
    // at the same frame apply in the host's order.
    while (j > 0 && key(items[j - 1]) > key(item)) {
      items[j] = items[j - 1];
      --j;
    }
    items[j] = item;
  }
}

}  // namespace

bool IPlugVST3::IsProcessingThread() const { return tProcessing == this; }

// ---------------------------------------------------------------------------------------------
// Processing (audio thread: no lock, no allocation)

tresult PLUGIN_API IPlugVST3::process(ProcessData& data) {
  // Parameter changes made anywhere in this call never take a lock (plugin/Morva7.h).
  ProcessCallScope processCall;
  // The markers that the output methods check are set here and cleared on every return, so output
  // made after the call goes to the queues again.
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

  // Silence flags start cleared; only SilenceOutputs sets them.
  for (int32 b = 0; b < data.numOutputs && data.outputs; ++b) data.outputs[b].silenceFlags = 0;
  // Drained first, while mSegmentStart is 0, so idle-thread changes and queued MIDI go out at the
  // call's first frame.
  DrainPendingToHost();
  mIncomingCount = 0;
  CollectParamPoints(data);
  const int frames = data.numSamples;

  const bool active = mActive.load(std::memory_order_acquire);
  // With no frames, no activation or no block size, points are applied and nothing renders;
  // kNotInitialized is returned only when frames were asked for while inactive.
  if (frames <= 0 || !active || mProcessor->BlockSize() <= 0) {
    // A flush of parameters (or a host that processes while inactive): values, no sound.
    for (int i = 0; i < mPointCount; ++i) ApplyPoint(mPoints[static_cast<std::size_t>(i)]);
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
  // For example, 1000 frames, a block size of 256 and one point at 300 give pieces 0-256, 256-300,
  // 300-556, 556-812 and 812-1000, and the point applies as the piece at 300 begins.
  while (pos < frames) {
    while (nextPoint < mPointCount && mPoints[static_cast<std::size_t>(nextPoint)].offset <= pos)
      ApplyPoint(mPoints[static_cast<std::size_t>(nextPoint++)]);
    // A piece ends at the block size, at the next automation point, or at the end of the call.
    int end = std::min(frames, pos + blockFrames);
    // Points at or before pos have already been applied, so the next one lies past pos and every
    // piece has at least one frame.
    if (nextPoint < mPointCount)
      end = std::min(end, static_cast<int>(mPoints[static_cast<std::size_t>(nextPoint)].offset));
    mSegmentStart = pos;
    const bool lastPiece = end >= frames;
    // The last piece takes every remaining message, and each offset becomes relative to the start
    // of its piece.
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
  while (nextPoint < mPointCount) ApplyPoint(mPoints[static_cast<std::size_t>(nextPoint++)]);
  return kResultOk;
}

void IPlugVST3::DrainPendingToHost() {
  if (mAnyHostDirty.exchange(false, std::memory_order_acquire)) {
    for (int i = 0; i < mPlugin->NParams(); ++i) {
      // Each dirty parameter goes out once, with its current value at offset 0, however often it
      // changed since the last call.
      if (mHostDirty[static_cast<std::size_t>(i)].exchange(false, std::memory_order_relaxed))
        AddOutputParam(static_cast<ParamID>(i), mPlugin->ParamAt(i)->NormalizedValue(), 0);
    }
  }
  MidiMsg msg;
  while (mMidiOutPending.Pop(msg)) {
    // Queued messages refer to no frame of this call, so they all go out at its first frame.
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
  // Offsets are clamped to 0 through numSamples; a point at numSamples takes effect after
  // rendering.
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
      // Proxy points become MIDI at their offset and are dropped when the build takes no MIDI or
      // the incoming array is full; other unknown IDs, and points past kMaxParamPoints, are
      // dropped.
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
      // SysEx goes to the processor at once, before any piece renders, regardless of its sample
      // offset.
      if (event.data.type == DataEvent::kMidiSysEx && event.data.bytes && event.data.size > 0 &&
          event.data.size <= static_cast<uint32>(std::numeric_limits<int32>::max())) {
        const SysExMsg msg{0, static_cast<int32>(event.data.size), event.data.bytes};
        mProcessor->HandleSysEx(msg);
        mPlugin->QueueSysExToUI(msg);
      }
      continue;
    }
    MidiMsg msg;
    // Events that MidiFromEvent cannot turn into a message are skipped, as are messages once
    // kMaxIncomingMidi is reached.
    if (mv7::vst3::MidiFromEvent(event, msg) && mIncomingCount < kMaxIncomingMidi) {
      msg.offset = std::max(msg.offset, 0);
      mIncoming[static_cast<std::size_t>(mIncomingCount++)] = msg;
    }
  }
}

void IPlugVST3::ApplyPoint(const ParamPoint& point) {
  if (point.index < 0) {
    mBypassed.store(point.value >= 0.5);
    return;
  }
  IParam& p = *mPlugin->ParamAt(point.index);
  const double target = p.ValueFromNormalized(point.value);
  if (p.Set(target) != p.Value()) mPlugin->OnParamChange(point.index, ParamChangeSource::Host);
}

void IPlugVST3::ReadTimeInfo(const ProcessData& data) {
  TimeInfo t;
  // Fields the context does not flag as valid keep TimeInfo's defaults.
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
    // For example, at 48000 Hz and 120 BPM, a piece starting at frame 480 adds 480 * 120 / (60 *
    // 48000) = 0.02 quarter notes.
    if (mTimeMusicValid) t.ppqPos += startFrame * t.tempo / (60.0 * mProcessor->SampleRate());
  }
  mProcessor->SetTimeInfo(t);
}

void IPlugVST3::RenderSegment(ProcessData& data, int start, int frames) {
  const bool doubles = data.symbolicSampleSize == kSample64;
  // Pointers go into mFloatPtrs and mDoublePtrs in channel order, one per connected channel.
  int counts[2] = {0, 0};  // connected channels, in order
  for (Direction d : {kInput, kOutput}) {
    const int nChannels = mProcessor->NChannels(d);
    const int32 nBuses = d == kInput ? data.numInputs : data.numOutputs;
    AudioBusBuffers* buses = d == kInput ? data.inputs : data.outputs;
    int channel = 0;
    for (int32 b = 0; b < nBuses && buses; ++b) {
      // Host channels are numbered across buses as one run, and channels past the plug-in's
      // NChannels are not attached.
      for (int32 c = 0; c < buses[b].numChannels && channel < nChannels; ++c, ++channel) {
        void* const* list = doubles ? reinterpret_cast<void* const*>(buses[b].channelBuffers64)
                                    : reinterpret_cast<void* const*>(buses[b].channelBuffers32);
        // A channel without a buffer is marked not connected and no pointer is stored for it.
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
    // Plug-in channels the host has no channel for are marked not connected.
    if (channel < nChannels) mProcessor->SetChannelsConnected(d, channel, nChannels - channel, false);
  }

  // The bypass is read once per piece, so a change lands at a piece boundary.
  const bool bypass = mHasBypass && mBypassed.load(std::memory_order_relaxed);
  if (doubles) {
    mProcessor->AttachChannelBuffers(kInput, 0, mProcessor->NChannels(kInput), mDoublePtrs[kInput].data());
    mProcessor->AttachChannelBuffers(kOutput, 0, mProcessor->NChannels(kOutput), mDoublePtrs[kOutput].data());
    if (bypass) {
      // In 64-bit mode, the bypass also goes through FloatBlockIo.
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
  // Output channels are numbered across buses as above, and those past the plug-in's count are
  // zeroed for this piece's frames.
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
    // All bits are set, so every channel of the bus is reported silent.
    bus.silenceFlags = ~uint64(0);
  }
}

}  // namespace iplug
