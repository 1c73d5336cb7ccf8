#include "mkslink/DumpMachines.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "mkslink/BackupCheck.h"
#include "mkslink/MksCodec.h"
#include "support/Logger.h"

namespace mv7::mkslink {

namespace {

constexpr std::uint8_t Op(MksHandshakeOp op) { return static_cast<std::uint8_t>(op); }

void SendEofTo(std::uint8_t unit, DumpOutlet& out) {
  std::uint8_t eof[kShortMessageBytes];
  out.SendDumpSysEx(eof, BuildEof(unit, eof, static_cast<int>(sizeof eof)));
}

// Ends a load the unit is taking: it keeps its memory (an EOF would make it keep what came).
void SendRjcTo(std::uint8_t unit, DumpOutlet& out) {
  std::uint8_t rjc[kShortMessageBytes];
  out.SendDumpSysEx(rjc, BuildShortReply(Op(MksHandshakeOp::kRjc), unit, rjc, static_cast<int>(sizeof rjc)));
}

std::string Format(const char* format, int a, int b) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

// --- Receive ---

void BulkDumpReceive::Clear() {
  mRx.clear();
  mRxDatCount = 0;
  mStarted = false;
  mLastRxMs = 0;
}

void BulkDumpReceive::Request(std::int64_t nowMs) {
  Clear();
  mIgnoreDats = false;
  mGateUnit = -1;
  mStepOpened = ++mGateOpened;
  mRequestTimeMs = nowMs;
  mRequestPending = true;
  mAskedAgain = false;
  mRunning.store(true, std::memory_order_release);
}

// The transfer ended on its steps: Admit forgets it, unless a newer one already arrived.
void BulkDumpReceive::CloseGate() {
  if (mGateOpened != mStepOpened) return;
  mGateUnit = -1;
}

BulkDumpReceive::Admission BulkDumpReceive::Admit(const MksHandshakeRecord& record, std::string& why) const {
  const auto op = static_cast<MksHandshakeOp>(record.op);
  const char* name = op == MksHandshakeOp::kWsf   ? "WSF"
                     : op == MksHandshakeOp::kDat ? "DAT"
                     : op == MksHandshakeOp::kEof ? "EOF"
                     : op == MksHandshakeOp::kErr ? "ERR"
                                                  : "RJC";
  char text[128];
  if (mGateUnit >= 0 && record.unit != mGateUnit) {
    std::snprintf(text, sizeof text, "%s of unit %d while a dump from unit %d runs", name, record.unit,
                  mGateUnit);
    why = text;
    return Admission::kIgnore;
  }
  // Every DAT of the running transfer is taken and answered: the unit sends one per ACK, so a
  // message that came twice shows as a DAT beyond the 16th, judged at the transfer's end.
  if (op == MksHandshakeOp::kDat && !TakesDat()) return Admission::kRefuse;
  return Admission::kTake;
}

void BulkDumpReceive::Taken(const MksHandshakeRecord& record) {
  if (record.op == Op(MksHandshakeOp::kWsf)) {
    // A new file: the DATs polled with it, before it is stepped, belong to it.
    mIgnoreDats = false;
    mGateUnit = record.unit;
    ++mGateOpened;
    return;
  }
  if (record.op != Op(MksHandshakeOp::kDat)) return;
  if (mGateUnit < 0) {
    // Its first DAT: after a request, or a dump the unit starts with no WSF.
    if (!Running()) ++mGateOpened;
    mGateUnit = record.unit;
  }
}

void BulkDumpReceive::Finish() {
  CloseGate();
  mFinished = true;
  mFinishedDump = std::move(mRx);
  mFinishedCount = mRxDatCount;
  Clear();
  mRunning.store(false, std::memory_order_release);
}

void BulkDumpReceive::Abort(DumpOutlet& out, const std::string& message) {
  Logger::Instance().Log("BulkDump: %s", message.c_str());
  CloseGate();
  Clear();
  mRequestPending = false;
  mIgnoreDats = true;
  mRunning.store(false, std::memory_order_release);
  out.ReportDump({kOpRequestBulkDump, "error", message, 0});
}

void BulkDumpReceive::Step(const MksHandshakeRecord& record, std::int64_t nowMs, DumpOutlet& out) {
  switch (static_cast<MksHandshakeOp>(record.op)) {
    case MksHandshakeOp::kWsf:
      // A new file while DATs of another came: that one ends unfinished.
      if (mRunning.load(std::memory_order_relaxed) && mRxDatCount > 0)
        Abort(out, Format("MKS-80 started a new dump after %d of %d DATs: the partial one is not kept",
                          mRxDatCount, kBulkDumpDats));
      Clear();
      ++mStepOpened;
      mIgnoreDats = false;
      mRequestPending = false;
      mRunning.store(true, std::memory_order_release);
      mStarted = true;
      mLastRxMs = nowMs;
      mUnit = record.unit;
      return;
    case MksHandshakeOp::kDat: {
      if (!mRunning.load(std::memory_order_relaxed)) {
        // The rest of a transfer that ended here (aborted, or refused by the unit) is no dump.
        if (mIgnoreDats) return;
        Clear();
        ++mStepOpened;
        mRunning.store(true, std::memory_order_release);
      }
      mRequestPending = false;
      mStarted = true;
      mLastRxMs = nowMs;
      mUnit = record.unit;
      // Beyond a 17th the backup is lost anyway: only counted.
      if (++mRxDatCount > kBulkDumpDats + 1) return;
      mRx.reserve(mRx.size() + kDatBytes);
      mRx.insert(mRx.end(), {kSysExStart, kRolandId, Op(MksHandshakeOp::kDat),
                             static_cast<std::uint8_t>(record.unit & 0x0F), record.formatType});
      mRx.insert(mRx.end(), record.data.begin(), record.data.end());
      mRx.insert(mRx.end(), {record.checksum, kSysExEnd});
      return;
    }
    case MksHandshakeOp::kEof:
      // Before any WSF or DAT an EOF belongs to no transfer of ours: the request still waits.
      if (!mStarted) return;
      if (mRxDatCount == 0) {
        Abort(out, "MKS-80 ended the dump without sending any DAT");
      } else {
        Settle(false, out);
      }
      return;
    case MksHandshakeOp::kErr:
    case MksHandshakeOp::kRjc:
      if (!mRunning.load(std::memory_order_relaxed)) return;
      if (record.op == Op(MksHandshakeOp::kRjc) && mRequestPending && !mStarted) {
        // Refused before it sent anything: a unit still in a transfer whose ACK was lost (an
        // interface unplugged meanwhile) refuses every request. Our RJC ends that transfer, and
        // the request is made once more.
        if (!mAskedAgain) {
          mAskedAgain = true;
          SendRjcTo(record.unit, out);
          std::uint8_t rqf[kFileMessageBytes];
          out.SendDumpSysEx(rqf, BuildRqf(record.unit, rqf, static_cast<int>(sizeof rqf)));
          mRequestTimeMs = nowMs;
          Logger::Instance().Log("BulkDump: request refused (RJC, unit=%d): sent RJC and asked again",
                                 record.unit);
          return;
        }
        Abort(out, kRefusedTwice);
        return;
      }
      {
        char text[96];
        std::snprintf(text, sizeof text, "MKS-80 aborted the dump (%s) after %d DATs",
                      record.op == Op(MksHandshakeOp::kErr) ? "ERR" : "RJC", mRxDatCount);
        Abort(out, text);
      }
      return;
    default:
      return;
  }
}

void BulkDumpReceive::Complete(DumpOutlet& out) {
  if (!mFinished) return;
  mFinished = false;
  mReceivedDump = std::move(mFinishedDump);
  mReceivedDatCount = mFinishedCount;
  mFinishedDump.clear();
  mRequestPending = false;
  Logger::Instance().Log("BulkDump: complete (%d DATs, %zu bytes)", mReceivedDatCount, mReceivedDump.size());
  out.ReportDump({kOpBulkDumpAvailable, "ok", {}, mReceivedDatCount});
}

// The unit's end: its own EOF, or, for a unit that waits for ours, the quiet after its 16th DAT.
void BulkDumpReceive::Settle(bool sendEof, DumpOutlet& out) {
  std::vector<std::vector<std::uint8_t>> frames;
  for (std::size_t at = 0; at + kDatBytes <= mRx.size(); at += kDatBytes)
    frames.emplace_back(mRx.begin() + static_cast<std::ptrdiff_t>(at),
                        mRx.begin() + static_cast<std::ptrdiff_t>(at + kDatBytes));
  const BackupVerdict verdict = CheckBackup(frames, mRxDatCount);
  if (sendEof) SendEofTo(mUnit, out);
  if (!verdict.kept) {
    Abort(out, verdict.message);
    return;
  }
  if (verdict.dropped >= 0)
    Logger::Instance().Log(
        "BulkDump: DAT %d is a copy of the one before it (a message that came twice): dropped",
        verdict.dropped + 1);
  Logger::Instance().Log("BulkDump: %d DATs received, the unit's end (%s, unit=%d)", mRxDatCount,
                         sendEof ? "it waits, sent EOF" : "its EOF", mUnit);
  mRx.clear();
  for (const auto& f : frames) mRx.insert(mRx.end(), f.begin(), f.end());
  mRxDatCount = static_cast<int>(frames.size());
  Finish();
}

void BulkDumpReceive::CheckTimeout(std::int64_t nowMs, DumpOutlet& out) {
  if (mStarted && mRxDatCount >= kBulkDumpDats && nowMs - mLastRxMs > kDumpSettleMs) {
    Settle(true, out);
    Complete(out);
    return;
  }
  if (mStarted && nowMs - mLastRxMs > kDumpTimeoutMs) {
    SendEofTo(mUnit, out);  // the unit may still wait for an ACK's answer: close its file
    Abort(out, Format("MKS-80 stopped sending after %d of %d DATs", mRxDatCount, kBulkDumpDats));
    return;
  }
  if (mRequestPending && !mStarted && nowMs - mRequestTimeMs > kDumpTimeoutMs)
    Abort(out, "Timed out waiting for MKS-80 response (5s)");
}

void BulkDumpReceive::TakeReceived(std::vector<std::uint8_t>& dump, int& datCount) {
  dump = std::move(mReceivedDump);
  datCount = mReceivedDatCount;
  mReceivedDump.clear();
  mReceivedDatCount = 0;
}

// --- Send ---

void MidFileDumpSend::Reset() {
  mSending.store(false, std::memory_order_release);
  mArmed.store(false, std::memory_order_release);
  mPayload = {};
  mNextIndex = 0;
  mAckedCount = 0;
  mLastSendMs = 0;
}

void MidFileDumpSend::Arm(DumpPayload payload, DumpOutlet& out) {
  if (Sending()) {
    // The unit is loading the earlier file: it keeps its memory.
    SendRjcTo(mUnit, out);
    Logger::Instance().Log("MidFileDump: armed again while sending, sent RJC (%d DATs ACKed)", mAckedCount);
  }
  Reset();
  if (payload.frames.empty()) return;
  mPayload = std::move(payload);
  mArmed.store(true, std::memory_order_release);
  Logger::Instance().Log("dumpMidFileStart: armed %zu DAT frames, awaiting RQF", mPayload.frames.size());
}

void MidFileDumpSend::SendFrame(std::size_t index, DumpOutlet& out) {
  const DatFrameRef& f = mPayload.frames[index];
  if (f.length == 0 || f.offset + f.length > mPayload.bytes.size()) return;
  out.SendDumpSysEx(mPayload.bytes.data() + f.offset, static_cast<int>(f.length));
}

void MidFileDumpSend::SendEof(DumpOutlet& out) { SendEofTo(mUnit, out); }

void MidFileDumpSend::SendRjc(DumpOutlet& out) { SendRjcTo(mUnit, out); }

void MidFileDumpSend::Finish(DumpOutlet& out, const char* status, const std::string& message) {
  const int acked = mAckedCount;
  Reset();
  out.ReportDump({kOpDumpFileStart, status, message, acked});
}

void MidFileDumpSend::Cancel(DumpOutlet& out) {
  const bool wasSending = mSending.exchange(false, std::memory_order_acq_rel);
  mArmed.store(false, std::memory_order_release);
  // Every DAT acknowledged and the EOF out: the unit has the whole file, nothing to take back.
  const bool eofSent = mNextIndex > mPayload.frames.size();
  if (wasSending && !eofSent) SendRjc(out);
  Logger::Instance().Log("dumpMidFileCancel: aborted (%d DATs sent before cancel, %s)", mAckedCount,
                         !wasSending ? "no RJC, was awaiting RQF"
                         : eofSent   ? "EOF already sent"
                                     : "RJC sent");
  Finish(out, "cancelled", {});
}

void MidFileDumpSend::Step(const MksHandshakeRecord& record, std::int64_t nowMs, DumpOutlet& out) {
  const auto op = static_cast<MksHandshakeOp>(record.op);
  const std::size_t count = mPayload.frames.size();
  if (op == MksHandshakeOp::kRqf) {
    if (!Armed() || count == 0) return;
    mArmed.store(false, std::memory_order_release);
    mUnit = record.unit & 0x0F;
    // Every frame answers this RQF's unit; the checksum does not cover the unit byte.
    for (const DatFrameRef& f : mPayload.frames) mPayload.bytes[f.offset + 3] = mUnit;
    mSending.store(true, std::memory_order_release);
    mAckedCount = 0;
    SendFrame(0, out);
    mNextIndex = 1;
    mLastSendMs = nowMs;
    Logger::Instance().Log("MidFileDump: RQF received (unit=%d), sent DAT 1/%zu", mUnit, count);
    out.ReportDump({kOpDumpFileSending, "ok", {}, static_cast<int>(count)});
    return;
  }
  if (!Sending()) return;
  if (record.unit != mUnit) {
    // Another unit's answer is no part of this load.
    Logger::Instance().Log("MidFileDump: a reply of unit %d while unit %d loads, ignored", record.unit,
                           mUnit);
    return;
  }
  if (op == MksHandshakeOp::kAck) {
    if (mNextIndex < count) {
      ++mAckedCount;
      SendFrame(mNextIndex++, out);
      mLastSendMs = nowMs;
    } else if (mNextIndex == count) {
      ++mAckedCount;
      SendEof(out);
      ++mNextIndex;
      mLastSendMs = nowMs;
      Logger::Instance().Log("MidFileDump: sent EOF, awaiting final ACK");
    } else {
      Logger::Instance().Log("MidFileDump: final ACK received, complete (%d DATs sent)", mAckedCount);
      Finish(out, "ok", {});
    }
    return;
  }
  if (op == MksHandshakeOp::kErr || op == MksHandshakeOp::kRjc) {
    out.QueueDumpReply(MakeReply(Op(MksHandshakeOp::kRjc), mUnit));
    Logger::Instance().Log("MidFileDump: aborted on ERR/RJC from MKS-80");
    Finish(out, "error", "MKS-80 reported a communication error");
  }
}

void MidFileDumpSend::CheckTimeout(std::int64_t nowMs, DumpOutlet& out) {
  if (!Sending() || nowMs - mLastSendMs <= kDumpTimeoutMs) return;
  const int count = static_cast<int>(mPayload.frames.size());
  if (mNextIndex > mPayload.frames.size()) {
    // Every DAT was acknowledged and the EOF went out; only its ACK is missing.
    Logger::Instance().Log("MidFileDump: no final ACK (5s) after the EOF, complete (%d DATs ACKed)",
                           mAckedCount);
    Finish(out, "ok", {});
    return;
  }
  SendRjc(out);
  Logger::Instance().Log("MidFileDump: ACK timeout (5s), sent RJC (%d of %d DATs ACKed)", mAckedCount, count);
  Finish(out, "error", Format("MKS-80 stopped answering after %d of %d DATs", mAckedCount, count));
}

}  // namespace mv7::mkslink
