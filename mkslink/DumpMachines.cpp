#include "mkslink/DumpMachines.h"

#include <cstdio>
#include <utility>

#include "mkslink/MksCodec.h"
#include "support/Logger.h"

namespace mv7::mkslink {

namespace {

constexpr std::uint8_t Op(MksHandshakeOp op) { return static_cast<std::uint8_t>(op); }

void SendEofTo(std::uint8_t unit, DumpOutlet& out) {
  std::uint8_t eof[kShortMessageBytes];
  out.SendDumpSysEx(eof, BuildEof(unit, eof, static_cast<int>(sizeof eof)));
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
  mRequestTimeMs = nowMs;
  mRequestPending = true;
  mRunning.store(true, std::memory_order_release);
}

void BulkDumpReceive::Finish() {
  mFinished = true;
  mFinishedDump = std::move(mRx);
  mFinishedCount = mRxDatCount;
  Clear();
  mRunning.store(false, std::memory_order_release);
}

void BulkDumpReceive::Abort(DumpOutlet& out, const std::string& message) {
  Logger::Instance().Log("BulkDump: %s", message.c_str());
  Clear();
  mRequestPending = false;
  mRunning.store(false, std::memory_order_release);
  out.ReportDump({kOpRequestBulkDump, "error", message, 0});
}

void BulkDumpReceive::Step(const MksHandshakeRecord& record, std::int64_t nowMs, DumpOutlet& out) {
  switch (static_cast<MksHandshakeOp>(record.op)) {
    case MksHandshakeOp::kWsf:
      Clear();
      mRequestPending = false;
      mRunning.store(true, std::memory_order_release);
      mStarted = true;
      mLastRxMs = nowMs;
      mUnit = record.unit;
      return;
    case MksHandshakeOp::kDat: {
      if (!mRunning.load(std::memory_order_relaxed)) {
        Clear();
        mRunning.store(true, std::memory_order_release);
      }
      mRequestPending = false;
      mStarted = true;
      mLastRxMs = nowMs;
      mUnit = record.unit;
      mRx.reserve(mRx.size() + kDatBytes);
      mRx.insert(mRx.end(), {kSysExStart, kRolandId, Op(MksHandshakeOp::kDat),
                             static_cast<std::uint8_t>(record.unit & 0x0F), record.formatType});
      mRx.insert(mRx.end(), record.data.begin(), record.data.end());
      mRx.insert(mRx.end(), {record.checksum, kSysExEnd});
      if (++mRxDatCount < kBulkDumpDats) return;
      // The unit has sent its whole memory and waits for our EOF.
      SendEofTo(mUnit, out);
      Logger::Instance().Log("BulkDump: %d DATs received, sent EOF (unit=%d)", mRxDatCount, mUnit);
      Finish();
      return;
    }
    case MksHandshakeOp::kEof:
      if (mRunning.load(std::memory_order_relaxed) && !mRx.empty()) {
        Finish();
        return;
      }
      Clear();
      mRunning.store(mRequestPending, std::memory_order_release);
      return;
    case MksHandshakeOp::kErr:
    case MksHandshakeOp::kRjc:
      if (!mRunning.load(std::memory_order_relaxed)) return;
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

void BulkDumpReceive::CheckTimeout(std::int64_t nowMs, DumpOutlet& out) {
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

void MidFileDumpSend::Arm(DumpPayload payload) {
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

void MidFileDumpSend::Finish(DumpOutlet& out, const char* status, const std::string& message) {
  const int acked = mAckedCount;
  Reset();
  out.ReportDump({kOpDumpFileStart, status, message, acked});
}

void MidFileDumpSend::Cancel(DumpOutlet& out) {
  const bool wasSending = mSending.exchange(false, std::memory_order_acq_rel);
  mArmed.store(false, std::memory_order_release);
  if (wasSending) SendEof(out);
  Logger::Instance().Log("dumpMidFileCancel: aborted (%d DATs sent before cancel, %s)", mAckedCount,
                         wasSending ? "EOF sent" : "no EOF, was awaiting RQF");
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
    return;
  }
  if (!Sending()) return;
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
  if (mNextIndex <= mPayload.frames.size()) SendEof(out);  // not yet sent
  Logger::Instance().Log("MidFileDump: ACK timeout (5s), sent EOF and finished (%d DATs ACKed)", mAckedCount);
  if (mAckedCount == count) {
    Finish(out, "ok", {});
  } else {
    Finish(out, "error", Format("MKS-80 stopped answering after %d of %d DATs", mAckedCount, count));
  }
}

}  // namespace mv7::mkslink
