// The plug-in's side of the bulk dumps (mkslink/DumpMachines.h): the idle tick's steps (records,
// a finished dump, time-outs, the host backlog), the page's request, arm and cancel, and the
// machines' reports as preset-action results.
#include <utility>

#include "mkslink/DumpMachines.h"
#include "mkslink/MidiPortIo.h"
#include "mkslink/MksCodec.h"
#include "plugin/Morva7.h"
#include "presets/MksDumpActions.h"
#include "presets/OperationResult.h"
#include "presets/PresetActions.h"
#include "support/Logger.h"

namespace mv7::plugin {

namespace {
using mkslink::MksHandshakeOp;
}  // namespace

void Morva7::SendDumpSysEx(const std::uint8_t* bytes, int size) { SendMks80Sysex(bytes, size); }

void Morva7::QueueDumpReply(mkslink::MksHandshakeReply reply) { mHandshakeReplies.Push(reply); }

void Morva7::ReportDump(const mkslink::DumpReport& report) {
  nlohmann::json result = presets::MakeOperationResult(report.operation, report.status, report.message);
  result["datMessages"] = report.datMessages;
  if (report.operation == mkslink::kOpBulkDumpAvailable) result["sourceName"] = presets::kMksDumpSourceName;
  SendJsonToUI(presets::kPresetActionResultTag, result);
}

void Morva7::StepHandshakeRecords() {
  mkslink::MksHandshakeRecord record;
  while (mHandshakeRecords.Pop(record)) {
    const std::int64_t now = mLinkClock();
    switch (static_cast<MksHandshakeOp>(record.op)) {
      case MksHandshakeOp::kWsf:
      case MksHandshakeOp::kDat:
      case MksHandshakeOp::kEof:
        mDumpReceive.Step(record, now, *this);
        break;
      case MksHandshakeOp::kErr:
      case MksHandshakeOp::kRjc:
        // A send answers them first; a receive that runs alone is ended by them.
        if (mDumpSend.Sending()) {
          mDumpSend.Step(record, now, *this);
        } else {
          mDumpReceive.Step(record, now, *this);
        }
        break;
      default:
        mDumpSend.Step(record, now, *this);
        break;
    }
  }
}

void Morva7::CompleteBulkDump() { mDumpReceive.Complete(*this); }

void Morva7::CheckDumpTimeouts() {
  const std::int64_t now = mLinkClock();
  mDumpReceive.CheckTimeout(now, *this);
  mDumpSend.CheckTimeout(now, *this);
  SyncTransferClaim();
}

void Morva7::RequestMksBulkDump() {
  // A second RQF would be refused by a unit that is still sending, and the rest of its first
  // transfer could pass for the answer: the running transfer ends first.
  if (mDumpReceive.Running() || mDumpSend.Sending()) {
    Logger::Instance().Log("requestMksBulkDump: refused, a %s runs",
                           mDumpSend.Sending() ? "send" : "receive");
    ReportDump({mkslink::kOpRequestBulkDump, "error", mkslink::kTransferRunning, 0});
    return;
  }
  // Another link on the unit's port runs a transfer: our RQF would end it.
  if (!mLinkPorts->InShare().ClaimTransfer()) {
    Logger::Instance().Log("requestMksBulkDump: refused, another Morva-7 link on the port is in a transfer");
    ReportDump({mkslink::kOpRequestBulkDump, "error", mkslink::kAnotherLinkTransfers, 0});
    return;
  }
  mDumpReceive.Request(mLinkClock());
  std::uint8_t rqf[mkslink::kFileMessageBytes];
  const int size = mkslink::BuildRqf(MksUnit(), rqf, static_cast<int>(sizeof rqf));
  SendMks80Sysex(rqf, size);
  Logger::Instance().Log("requestMksBulkDump: sent RQF (%d bytes)", size);
}

bool Morva7::ArmMidFileDump(std::vector<std::uint8_t> payload, int confirmedPartialDats, std::string& error) {
  if (!mLinkPorts->InShare().ClaimTransfer()) {
    mDumpSend.Arm({}, *this);
    error = mkslink::kAnotherLinkTransfers;
    Logger::Instance().Log("dumpMidFileStart: refused, another Morva-7 link on the port is in a transfer");
    return false;
  }
  mkslink::DumpPayload prepared;
  if (!mkslink::PrepareDumpPayload(std::move(payload), confirmedPartialDats, prepared, error)) {
    mDumpSend.Arm({}, *this);  // whatever was armed or running is abandoned all the same
    return false;
  }
  for (const std::string& line : prepared.leftOut)
    Logger::Instance().Log("dumpMidFileStart: left out %s", line.c_str());
  mDumpSend.Arm(std::move(prepared), *this);
  return true;
}

void Morva7::CancelMidFileDump() {
  mDumpSend.Cancel(*this);
  SyncTransferClaim();  // another link may ask at once
}

}  // namespace mv7::plugin
