// What the plug-in sends to the hardware unit: the routing every message to it takes, parameter
// echoes and dump messages alike (the link's output port, else the deliverable's own MIDI
// output, with a small backlog behind a plug-in host's four-message queue, so nothing overtakes
// what waits there) and the current patch as five messages.
#include "mkslink/MksCodec.h"
#include "plugin/Morva7.h"

#include "mkslink/MidiPortIo.h"
#include "support/Logger.h"

namespace mv7::plugin {

bool Morva7::SendMks80Sysex(const std::uint8_t* bytes, int length) {
  if (!bytes || length <= 0) return false;
  if (mLinkPorts->IsOutOpen()) return mLinkPorts->Send(bytes, length);
  // A deliverable that declares no MIDI output (the effect) has no road to the unit but the link.
  if (!DoesMidiOut()) return false;
  const SysExMsg msg{0, length, bytes};
  if (!SysExFromUIQueued()) return SendSysExFromUI(msg);  // the standalone program's device, at once
  if (length >= SysExRecord::kMaxBytes) {
    Logger::Instance().Log("SendMks80Sysex: host fallback dropped oversized frame (%d bytes)", length);
    return false;
  }
  // Behind anything already waiting, so the unit gets the messages in order.
  if (mSysExBacklog.empty() && QueueSysExFromUI(msg)) return true;
  if (static_cast<int>(mSysExBacklog.size()) >= kSysExBacklogSize) return false;
  SysExRecord& record = mSysExBacklog.emplace_back();
  record.size = length;
  std::copy(bytes, bytes + length, record.data);
  return true;
}

void Morva7::FeedSysExBacklog() {
  while (!mSysExBacklog.empty() && QueueSysExFromUI(mSysExBacklog.front().View())) mSysExBacklog.pop_front();
}

mkslink::PatchDumpCount Morva7::DumpCurrentToMidi() {
  const mkslink::MksParamGetter get = [this](int idx) { return NormalizedParamValue(idx); };
  mkslink::PatchDumpCount count;
  const auto send = [&](int size, const std::uint8_t* bytes) {
    if (size <= 0) return;
    ++count.built;
    if (SendMks80Sysex(bytes, size)) ++count.delivered;
  };
  std::uint8_t buffer[64];
  constexpr int kSize = static_cast<int>(sizeof buffer);
  send(mkslink::BuildProgramMessage(MksUnit(), 0, buffer, kSize), buffer);
  send(mkslink::BuildAprPatch(mkslink::kGroupUpper, MksUnit(), get, buffer, kSize), buffer);
  send(mkslink::BuildAprPatch(mkslink::kGroupLower, MksUnit(), get, buffer, kSize), buffer);
  send(mkslink::BuildAprTone(mkslink::kGroupUpper, MksUnit(), get, buffer, kSize), buffer);
  send(mkslink::BuildAprTone(mkslink::kGroupLower, MksUnit(), get, buffer, kSize), buffer);
  return count;
}

}  // namespace mv7::plugin
