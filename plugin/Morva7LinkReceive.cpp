// SysEx from the hardware unit: the link's input port, polled by the idle tick (at most 64
// messages a tick), and, while that port is closed, the deliverable's own MIDI input, which
// the audio thread hands over through mHostSysEx. Both end in DirectSysEx: parameter messages
// become link requests the idle tick applies with the echo back to the unit suppressed;
// handshake messages become records for the bulk-dump machines and immediate replies, which the
// idle tick sends. Every drop is logged under one cap of 100 lines per object.
// Other Morva-7 links may listen to the same unit (a second instance, the standalone program
// beside the plug-in): the handshake is answered only by the link whose transfer it is (its
// request, its armed file, or a dump of the unit it took), and what the unit starts unasked by
// one link only, the owner of the port's SharedPortLock, while no other link's transfer runs.
#include <algorithm>
#include <cstdio>
#include <string>

#include "mkslink/LinkQueues.h"
#include "mkslink/MksCodec.h"
#include "plugin/Morva7.h"

#include "mkslink/MidiPortIo.h"
#include "support/Logger.h"

namespace mv7::plugin {

namespace {

using mkslink::MksHandshakeOp;

constexpr int kMinLinkMessage = 6;
constexpr std::uint8_t Op(MksHandshakeOp op) { return static_cast<std::uint8_t>(op); }

}  // namespace

bool Morva7::TakeDropLogSlot() noexcept {
  if (mDropLogCount >= kDropLogLimit) return false;
  ++mDropLogCount;
  return true;
}

bool Morva7::PopLinkParamRequest(ParamRequest& request) { return mLinkParamRequests.Pop(request); }

void Morva7::PollLinkInput() {
  mkslink::MidiPortIo& io = *mLinkPorts;
  if (!io.IsInOpen()) return;
  // Under the drop lines' shared cap.
  const auto drop = [this](const char* why, const std::uint8_t* bytes, std::size_t size) {
    if (!TakeDropLogSlot()) return;
    const int length = static_cast<int>(size);
    Logger::Instance().Log("PollLinkInput: dropped (%s) len=%d: %s", why, length,
                           mkslink::SysExHexDump(bytes, length).c_str());
    if (mDropLogCount == kDropLogLimit)
      Logger::Instance().Log("DirectSysEx: further dropped-message logs suppressed");
  };
  for (int taken = 0; taken < kLinkPollPerTick; ++taken) {
    if (!io.PollIn(mPollBuffer)) break;
    const std::uint8_t* b = mPollBuffer.data();
    const std::size_t size = mPollBuffer.size();
    if (b[0] != mkslink::kSysExStart) {
      drop("not a SysEx message", b, size);
      continue;
    }
    // A message cut short (its F7 lost) runs into the next one: a new F0 ends it, and it is
    // dropped, so the message after it is still taken. Whole messages joined are taken one by one.
    std::size_t start = 0;
    for (std::size_t i = 1; i <= size; ++i) {
      if (i < size && b[i] != mkslink::kSysExStart) continue;
      const std::uint8_t* m = b + start;
      std::size_t length = i - start;
      if (i < size) {
        const std::uint8_t* f7 = std::find(m, m + length, mkslink::kSysExEnd);
        if (f7 == m + length) {
          drop("no F7 before the next F0", m, length);
          length = 0;
        } else {
          length = static_cast<std::size_t>(f7 - m) + 1;
        }
      }
      if (length > 1) DirectSysEx(SysExMsg{0, static_cast<std::int32_t>(length), m});
      start = i;
    }
  }
}

void Morva7::HostSysExFallback() {
  if (mHostSysEx.Empty()) return;
  const bool linkInOpen = mLinkPorts->IsInOpen();
  SysExRecord record;
  while (mHostSysEx.Pop(record)) {
    if (linkInOpen) continue;  // the link's own port speaks for the unit
    if (record.size < 2 || record.data[0] != mkslink::kSysExStart) continue;
    if (!mFirstHostSysExLogged) {
      mFirstHostSysExLogged = true;
      Logger::Instance().Log("HostSysExFallback: first sysex accepted from host MIDI in (%d bytes)",
                             record.size);
    }
    DirectSysEx(record.View());
  }
}

void Morva7::DirectSysEx(const SysExMsg& msg) {
  if (!msg.data || msg.size < kMinLinkMessage) return;
  const std::uint8_t* b = msg.data;
  const int size = msg.size;

  // Nothing the unit sends is longer than a DAT; a longer message is not read at all.
  if (size > SysExRecord::kMaxBytes) {
    if (TakeDropLogSlot()) {
      Logger::Instance().Log("DirectSysEx: dropped (%s) len=%d: %s", "message longer than 512 bytes", size,
                             mkslink::SysExHexDump(b, size).c_str());
      if (mDropLogCount == kDropLogLimit)
        Logger::Instance().Log("DirectSysEx: further dropped-message logs suppressed");
    }
    return;
  }

  mkslink::MksParamChangeList ipr = mkslink::ParseIpr(b, size);
  mkslink::MksParamChangeList apr;
  const mkslink::MksParamChangeList* changes = ipr.ok ? &ipr : nullptr;
  if (!changes) {
    apr = mkslink::ParseApr(b, size);
    if (apr.ok) changes = &apr;
  }
  if (changes) {
    if (!mFirstParamMessageLogged) {
      mFirstParamMessageLogged = true;
      Logger::Instance().Log("DirectSysEx: first IPR/APR accepted (op=0x%02X, %d changes)", b[2],
                             changes->count);
    }
    for (int i = 0; i < changes->count; ++i) {
      const auto& c = changes->entries[static_cast<std::size_t>(i)];
      mLinkParamRequests.Push(ParamRequest{c.paramIdx, c.value});  // a full ring drops the change
    }
    return;
  }

  const mkslink::MksHandshakeFrame f = mkslink::ParseHandshakeMessage(b, size);
  if (f.ok) {
    const auto op = static_cast<MksHandshakeOp>(f.op);
    mkslink::MksHandshakeRecord record;
    record.op = f.op;
    record.unit = f.unit;
    switch (op) {
      case MksHandshakeOp::kWsf:
      case MksHandshakeOp::kDat:
      case MksHandshakeOp::kEof: {
        record.formatType = f.formatType;
        record.checksum = f.checksum;
        if (op == MksHandshakeOp::kDat) record.data = f.data;
        const char* name = op == MksHandshakeOp::kWsf ? "WSF" : op == MksHandshakeOp::kDat ? "DAT" : "EOF";
        if (mDumpSend.Sending()) {
          // The unit loads our file: a dump of its own cannot run now, and an ACK (or, later, a
          // receive's EOF) would reach the load. Left unanswered.
          if (TakeDropLogSlot())
            Logger::Instance().Log("DirectSysEx: %s (unit=%d) during a restore, ignored", name, f.unit);
          return;
        }
        // With other links on the port, what no receive of ours opened is answered only when it
        // starts a dump of the unit's own (its WSF): a DAT or EOF is the end of another's transfer,
        // but a DAT after a receive of ours ended is its rest, refused (RJC) while no other runs.
        const bool ownReceive = mDumpReceive.Opened();
        const bool ownRest = op == MksHandshakeOp::kDat && !mDumpReceive.TakesDat() &&
                             !mLinkPorts->InShare().AnotherTransfers();
        if (!ownReceive && !ownRest &&
            !(AnswersUnasked() && (op == MksHandshakeOp::kWsf || !mLinkPorts->InShare().OthersPresent()))) {
          // One line a transfer (its WSF), not one a DAT: the drop lines' cap is shared.
          if (op == MksHandshakeOp::kWsf && TakeDropLogSlot())
            Logger::Instance().Log("DirectSysEx: %s (unit=%d) left to the other Morva-7 link on the port",
                                   name, f.unit);
          return;
        }
        std::string why;
        switch (mDumpReceive.Admit(record, why)) {
          case mkslink::BulkDumpReceive::Admission::kIgnore:
            if (TakeDropLogSlot()) Logger::Instance().Log("DirectSysEx: %s, ignored", why.c_str());
            return;
          case mkslink::BulkDumpReceive::Admission::kRefuse:
            // The rest of an ended transfer: RJC stops the unit sending it.
            mHandshakeReplies.Push(mkslink::MakeReply(Op(MksHandshakeOp::kRjc), f.unit));
            if (TakeDropLogSlot())
              Logger::Instance().Log("DirectSysEx: %s after an ended dump (unit=%d) -> replied RJC", name,
                                     f.unit);
            return;
          case mkslink::BulkDumpReceive::Admission::kTake:
            break;
        }
        const bool queued = mHandshakeRecords.Push(record);
        if (queued) mDumpReceive.Taken(record);
        // A dump the unit starts is this link's transfer from its first message on.
        if (queued && !ownReceive && op != MksHandshakeOp::kEof) mLinkPorts->InShare().ClaimTransfer();
        mHandshakeReplies.Push(
            mkslink::MakeReply(queued ? Op(MksHandshakeOp::kAck) : Op(MksHandshakeOp::kRjc), f.unit));
        return;
      }
      case MksHandshakeOp::kRqf:
        if (mDumpSend.Armed() && !mDumpReceive.Running()) {
          record.formatType = mkslink::kFormatMks;
          mHandshakeRecords.Push(record);
        } else if (!mDumpReceive.Running() && !AnswersUnasked()) {
          // Another link's restore asks for its file (our RJC would end it), or the owner refuses.
          if (TakeDropLogSlot())
            Logger::Instance().Log("DirectSysEx: RQF (unit=%d) left to the other Morva-7 link on the port",
                                   f.unit);
        } else {
          // A file cannot go out while a dump from the unit runs: that receive's end could send
          // the unit an EOF in the middle of its load.
          if (TakeDropLogSlot()) {
            Logger::Instance().Log(
                mDumpSend.Armed()
                    ? "DirectSysEx: RQF (bulk request) received (unit=%d) while a dump from the "
                      "unit runs -> replied RJC"
                    : "DirectSysEx: RQF (bulk request) received (unit=%d) but bulk send is not "
                      "armed -> replied RJC",
                f.unit);
          }
          mHandshakeReplies.Push(mkslink::MakeReply(Op(MksHandshakeOp::kRjc), f.unit));
        }
        return;
      default:  // ACK, ERR, RJC; a receive that runs is ended by ERR and RJC
        if (mDumpSend.Sending() || (op != MksHandshakeOp::kAck && mDumpReceive.Running())) {
          std::string why;
          if (!mDumpSend.Sending() &&
              mDumpReceive.Admit(record, why) == mkslink::BulkDumpReceive::Admission::kIgnore) {
            if (TakeDropLogSlot()) Logger::Instance().Log("DirectSysEx: %s, ignored", why.c_str());
            return;
          }
          record.formatType = mkslink::kFormatMks;
          mHandshakeRecords.Push(record);
        } else if (op != MksHandshakeOp::kAck && TakeDropLogSlot()) {
          Logger::Instance().Log("DirectSysEx: %s received outside transfer (unit=%d), ignored",
                                 op == MksHandshakeOp::kErr ? "ERR" : "RJC", f.unit);
        }
        return;
    }
  }

  const bool badDat = f.hasOp && f.op == Op(MksHandshakeOp::kDat);
  if (badDat) mHandshakeReplies.Push(mkslink::MakeReply(Op(MksHandshakeOp::kErr), f.unit));
  if (!TakeDropLogSlot()) return;
  const char* reason = ipr.error                    ? ipr.error
                       : apr.error                  ? apr.error
                       : f.error                    ? f.error
                       : b[1] == mkslink::kRolandId ? "unrecognized Roland opcode"
                                                    : "non-Roland manufacturer ID";
  Logger::Instance().Log("DirectSysEx: dropped (%s)%s len=%d: %s", reason, badDat ? " -> replied ERR" : "",
                         size, mkslink::SysExHexDump(b, size).c_str());
  if (mDropLogCount == kDropLogLimit)
    Logger::Instance().Log("DirectSysEx: further dropped-message logs suppressed");
}

bool Morva7::AnswersUnasked() {
  platform::SharedPortLock& share = mLinkPorts->InShare();
  return !share.AnotherTransfers() && share.Owner();
}

void Morva7::SyncTransferClaim() {
  platform::SharedPortLock& share = mLinkPorts->InShare();
  if (mDumpReceive.Running() || mDumpSend.Armed() || mDumpSend.Sending()) {
    share.ClaimTransfer();
  } else {
    share.ReleaseTransfer();
  }
}

void Morva7::SendLinkReply(mkslink::MksHandshakeReply reply) {
  const std::uint8_t op = static_cast<std::uint8_t>(reply & 0xFF);
  if (op != Op(MksHandshakeOp::kAck) && op != Op(MksHandshakeOp::kErr) && op != Op(MksHandshakeOp::kRjc))
    return;
  std::uint8_t bytes[mkslink::kShortMessageBytes];
  const int size = mkslink::BuildShortReply(op, (reply >> 8) & 0x0F, bytes, static_cast<int>(sizeof bytes));
  SendMks80Sysex(bytes, size);
}

void Morva7::SendHandshakeReplies() {
  FeedSysExBacklog();  // what waited for the host goes first
  mkslink::MksHandshakeReply reply = 0;
  while (mHandshakeReplies.Pop(reply)) SendLinkReply(reply);
}

}  // namespace mv7::plugin
