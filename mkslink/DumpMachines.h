// The two bulk-dump state machines of the link. The receive side collects the DAT messages the
// unit sends (asked for with an RQF, or announced by its WSF) and keeps the finished dump for
// the page; the send side plays a prepared dump file to the unit, one DAT per ACK, once the
// unit asks for it with an RQF. Both are stepped on the user-interface thread by the idle tick
// with the handshake records DirectSysEx queued, then checked for their 5 s time-outs; nothing
// here waits. What they send goes through the outlet (the plug-in's link routing) and what they
// tell the page is a DumpReport the plug-in turns into a preset-action result.
//
// The unit's side of a bulk dump: 16 DATs (its whole memory), one per ACK, then its own EOF, or
// (another kind of unit) it waits for the receiver's EOF. Every DAT of the transfer is taken and
// answered with ACK, so a message that arrived twice shows as a DAT beyond the 16th, and the
// backup is judged at the unit's end: its EOF, or 1 s of quiet after 16 or more DATs (then our EOF
// goes out). BackupCheck decides: exactly 16 are kept whatever blocks are equal, 17 only when
// the surplus is plainly a double of the DAT before it, anything else is reported and not kept.
// Only a kept backup is offered to the page. A request the unit refuses with RJC before it sent
// anything (a unit still in a transfer whose ACK was lost) is answered with RJC, which ends that
// transfer, and made once more; a second refusal ends it with kRefusedTwice. The unit's own EOF before 16
// (with or without DATs), its ERR or RJC, a new WSF after some DATs, or 5 s of silence once the first WSF or
// DAT came end it with an error report and nothing kept. After such an end, DATs are ignored until a new WSF
// or request: the tail of an ended transfer never becomes a backup. A receive never holds more
// than 17 frames. Every request and every transfer ends in exactly one report; the plug-in
// refuses a request while a receive or a send runs.
// Each message is weighed when it arrives, before it is queued (Admit): once a WSF or the first
// DAT gave the transfer its unit, messages of another unit are not part of it (ignored, no
// reply). A send that did not deliver every DAT ends with RJC, never EOF: the unit takes an EOF
// as a complete load.
// Tests: tests/plugin/link (BulkDump_test.cpp against a scripted unit, BulkDumpFuzz_test.cpp).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "mkslink/DumpPayload.h"
#include "mkslink/LinkQueues.h"

namespace mv7::mkslink {

inline constexpr std::int64_t kDumpTimeoutMs = 5000;  // strictly more than this elapsed
inline constexpr int kBulkDumpDats = 16;
// Quiet after the 16th DAT that tells a unit waiting for our EOF: far longer than an ACK's
// round trip with a 255-byte DAT on a 31,250-baud line (about 0.1 s), so a surplus DAT the unit
// sends for a doubled ACK arrives before it.
inline constexpr std::int64_t kDumpSettleMs = 1000;

inline constexpr const char* kOpBulkDumpAvailable = "mksBulkDumpAvailable";
inline constexpr const char* kOpRequestBulkDump = "requestMksBulkDump";
inline constexpr const char* kOpDumpFileStart = "dumpMidFileStart";
// Not an end: the unit's RQF started the armed file (the page's waiting text follows it).
inline constexpr const char* kOpDumpFileSending = "dumpMidFileSending";

inline constexpr const char* kRefusedTwice =
    "MKS-80 refused the request twice (RJC): it may still be in an earlier transfer or busy; stop that on "
    "the unit (or switch it off and on) and try again";
inline constexpr const char* kAnotherLinkTransfers =
    "Another Morva-7 linked to this MKS-80 is in a transfer with it: try again when that has ended";
inline constexpr const char* kTransferRunning =
    "A transfer with the MKS-80 is still running: try again when it has ended (at most 5 s after the unit "
    "goes quiet)";

// What the page is told: an operation's result with the DAT messages it counted.
struct DumpReport {
  std::string operation;
  std::string status;  // "ok", "error" or "cancelled"
  std::string message;
  int datMessages = 0;
};

// The current patch sent to the unit: the messages built and those that reached an output.
struct PatchDumpCount {
  int built = 0;
  int delivered = 0;
};

class DumpOutlet {
 public:
  // Sends one message by the link's routing now.
  virtual void SendDumpSysEx(const std::uint8_t* bytes, int size) = 0;
  // A short reply for the next tick's reply step.
  virtual void QueueDumpReply(MksHandshakeReply reply) = 0;
  virtual void ReportDump(const DumpReport& report) = 0;

 protected:
  ~DumpOutlet() = default;
};

class BulkDumpReceive {
 public:
  enum class Admission { kTake, kRefuse, kIgnore };

  // The page asked for the unit's memory: starts over and waits for the first WSF or DAT (the
  // caller sends the RQF).
  void Request(std::int64_t nowMs);
  // When a WSF, DAT, EOF, ERR or RJC arrives, before its record is queued: kTake (queued; a WSF,
  // DAT or EOF is answered with ACK), kRefuse (the rest of an ended transfer: RJC) or kIgnore
  // (not part of the running transfer: `why` says why, no reply).
  Admission Admit(const MksHandshakeRecord& record, std::string& why) const;
  // A record Admit took was queued.
  void Taken(const MksHandshakeRecord& record);
  // One WSF, DAT, EOF, ERR or RJC record (others are ignored).
  void Step(const MksHandshakeRecord& record, std::int64_t nowMs, DumpOutlet& out);
  // After a tick's records: the last dump that finished becomes the received dump, reported.
  void Complete(DumpOutlet& out);
  void CheckTimeout(std::int64_t nowMs, DumpOutlet& out);
  // Any thread: whether a request or a receive runs (DirectSysEx then passes ERR and RJC on).
  bool Running() const noexcept { return mRunning.load(std::memory_order_acquire); }
  bool RequestPending() const noexcept { return mRequestPending; }
  // Whether a transfer of this receive runs, or its first WSF or DAT was taken and waits for its step.
  bool Opened() const noexcept { return Running() || mGateUnit >= 0; }
  // Whether a DAT would be taken (DirectSysEx answers the others with RJC).
  bool TakesDat() const noexcept { return Running() || !mIgnoreDats; }
  // The received dump (255-byte DAT messages one after another) and its DAT count, taken away.
  void TakeReceived(std::vector<std::uint8_t>& dump, int& datCount);
  const std::vector<std::uint8_t>& ReceivedDump() const noexcept { return mReceivedDump; }

 private:
  void Clear();
  void CloseGate();
  void Finish();
  void Abort(DumpOutlet& out, const std::string& message);
  void Settle(bool sendEof, DumpOutlet& out);

  bool mRequestPending = false;
  bool mAskedAgain = false;  // the unit refused this request once: it was made again
  std::int64_t mRequestTimeMs = 0;
  std::atomic<bool> mRunning{false};
  bool mStarted = false;     // a WSF or DAT came: the silence time-out runs
  bool mIgnoreDats = false;  // a transfer was aborted: DATs wait for a new WSF or request
  std::int64_t mLastRxMs = 0;
  std::uint8_t mUnit = 0;
  std::vector<std::uint8_t> mRx;
  int mRxDatCount = 0;
  bool mFinished = false;
  std::vector<std::uint8_t> mFinishedDump;
  int mFinishedCount = 0;
  std::vector<std::uint8_t> mReceivedDump;
  int mReceivedDatCount = 0;
  // What Admit knows of the transfer its messages arrive for (the steps come later in the tick):
  // its unit (-1: none yet). The counts of transfers opened on arrival and on the steps tell
  // whether a newer transfer came in before the one that ends here.
  int mGateUnit = -1;
  unsigned mGateOpened = 0;
  unsigned mStepOpened = 0;
};

class MidFileDumpSend {
 public:
  // Abandons any transfer (an RJC ends a running one, no report) and arms the payload's DATs for
  // the next RQF.
  void Arm(DumpPayload payload, DumpOutlet& out);
  // Stops; an RJC goes out when a transfer ran. Reports "cancelled" with the DATs acknowledged.
  void Cancel(DumpOutlet& out);
  // One RQF, ACK, ERR or RJC record.
  void Step(const MksHandshakeRecord& record, std::int64_t nowMs, DumpOutlet& out);
  void CheckTimeout(std::int64_t nowMs, DumpOutlet& out);
  // Any thread (DirectSysEx decides its replies by them).
  bool Armed() const noexcept { return mArmed.load(std::memory_order_acquire); }
  bool Sending() const noexcept { return mSending.load(std::memory_order_acquire); }
  std::size_t FrameCount() const noexcept { return mPayload.frames.size(); }
  // Tests of the receive side set the flags alone.
  void SetFlags(bool armed, bool sending) noexcept {
    mArmed.store(armed, std::memory_order_release);
    mSending.store(sending, std::memory_order_release);
  }

 private:
  void Reset();
  void SendFrame(std::size_t index, DumpOutlet& out);
  void SendEof(DumpOutlet& out);
  void SendRjc(DumpOutlet& out);
  void Finish(DumpOutlet& out, const char* status, const std::string& message);

  std::atomic<bool> mArmed{false};
  std::atomic<bool> mSending{false};
  DumpPayload mPayload;
  std::size_t mNextIndex = 0;
  int mAckedCount = 0;
  std::int64_t mLastSendMs = 0;
  std::uint8_t mUnit = 0;
};

}  // namespace mv7::mkslink
