#include "app/IPlugAPP.h"

#include <chrono>
#include <stdexcept>

#include "plugin/framework/AudioThreadScope.h"

namespace iplug {

IPlugAPP::IPlugAPP(const InstanceInfo& info, const Factory& make) {
  mPlugin = make ? make(info, *this) : nullptr;
  mProcessor = dynamic_cast<IPlugProcessor*>(mPlugin.get());
  if (!mProcessor) throw std::invalid_argument("IPlugAPP: the factory made no plug-in with a processor");
  for (Direction d : {kInput, kOutput})
    mProcessor->SetChannelsConnected(d, 0, mProcessor->NChannels(d), true);
  mProcessor->ChangeBlockSize(kInitialBlockSize);
  if (!mPlugin->IdleTimerRunning()) mPlugin->StartIdleTimer();
}

IPlugAPP::~IPlugAPP() {
  mPlugin.reset();
  mProcessor = nullptr;
}

void IPlugAPP::RunAppBlock(double** inputs, double** outputs, int frames) {
  // Parameter changes made anywhere in this call never take a lock (plugin/Morva7.h).
  ProcessCallScope processCall;
  IPlugProcessor& proc = *mProcessor;
  IPlugAPIBase& api = *mPlugin;
  mMidiOut.FlushFromAudio();

  const int nIn = proc.NChannels(kInput);
  const int nOut = proc.NChannels(kOutput);
  // An instrument's inputs are never fed: they read their silent scratch buffers.
  proc.SetChannelsConnected(kInput, 0, nIn, !proc.IsInstrument());
  proc.SetChannelsConnected(kOutput, 0, nOut, true);
  if (inputs) proc.AttachChannelBuffers(kInput, 0, nIn, inputs);
  proc.AttachChannelBuffers(kOutput, 0, nOut, outputs);

  mTimeline.TakeBlock([&](const MidiMsg& msg) {
    proc.HandleMidiMsg(msg);
    api.QueueMidiToUI(msg);  // the page shows device MIDI; dropped when its ring is full
  });
  MidiMsg msg;
  SysExRecord record;
  for (auto* ring : {&mSysExFromDevice, &mSysExFromStream}) {
    while (ring->Pop(record)) {
      const SysExMsg view = record.View();
      proc.HandleSysEx(view);
      api.QueueSysExToUI(view);
    }
  }
  while (api.PopMidiFromUI(msg)) proc.HandleMidiMsg(msg);

  proc.RunRenderBlock(frames);
}

namespace {

using mv7::app::MidiDrop;

// Every message of 4 bytes or more counts as SysEx, whatever its first byte.
template <int kSize>
bool QueueSysEx(SpscQueue<SysExRecord, kSize>& queue, mv7::app::MidiDrops& drops, const std::uint8_t* bytes,
                std::size_t size) {
  if (size > static_cast<std::size_t>(SysExRecord::kMaxBytes)) {
    drops.Count(MidiDrop::kSysExTooLong);
    return false;
  }
  if (PushSysExRecord(queue, 0, static_cast<int>(size), bytes)) return true;
  drops.Count(MidiDrop::kSysExQueueFull);
  return false;
}

}  // namespace

bool IPlugAPP::PushSysExFromDevice(const std::uint8_t* bytes, std::size_t size) {
  return QueueSysEx(mSysExFromDevice, mDrops, bytes, size);
}

void IPlugAPP::PushMidiFromStream(unsigned frame, const std::uint8_t* bytes, std::size_t size) {
  const auto whole = [&](const std::uint8_t* b, std::size_t n) {
    if (b[0] == 0xF8 || b[0] == 0xF1) return;  // timing: not asked for
    if (n >= 4) {
      QueueSysEx(mSysExFromStream, mDrops, b, n);
      return;
    }
    // A message shorter or longer than its status defines is no MIDI.
    if (static_cast<int>(n) != ShortMidiLength(b[0])) return;
    mTimeline.AddAtFrame(MidiMsg::Make(b[0], n > 1 ? b[1] : 0, n > 2 ? b[2] : 0), frame);  // counts its drops
  };
  mStreamPieces.Feed(bytes, size, whole, [&](mv7::SysExDrop why) {
    mDrops.Count(why == mv7::SysExDrop::kTooLong ? MidiDrop::kSysExTooLong : MidiDrop::kSysExCut);
  });
}

std::uint64_t IPlugAPP::TakeDroppedMidi(MidiDrop why) {
  std::uint64_t n = mDrops.Take(why);
  if (why == MidiDrop::kDeviceRingFull) n += mMidiFromDevice.TakeDropped();
  if (why == MidiDrop::kTimelineFull) n += mTimeline.TakeDropped();
  return n;
}

std::int64_t IPlugAPP::SteadyClockNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void IPlugAPP::BeginBuffer(unsigned frames) {
  mTimeline.BeginBuffer(frames, mClock());
  mMidiFromDevice.Drain(
      [&](const MidiMsg& msg, std::int64_t arrivalNs) { mTimeline.AddArrived(msg, arrivalNs); });
}

bool IPlugAPP::SendMidiOut(const MidiMsg& msg) {
  return mProcessor->DoesMidiOut() && mMidiOut.SendShortFromAudio(msg);
}

bool IPlugAPP::SendSysExOut(const SysExMsg& msg) {
  if (!mProcessor->DoesMidiOut() || !msg.data || msg.size <= 0) return false;
  return mMidiOut.SendFromUi(msg.data, static_cast<std::size_t>(msg.size));
}

bool IPlugAPP::EditorResize(int width, int height) {
  if (width == mPlugin->EditorWidth() && height == mPlugin->EditorHeight()) return false;
  if (mWindow) mWindow->SetEditorAreaSize({width, height});
  mPlugin->SetEditorSize(width, height);
  return true;
}

}  // namespace iplug
