// The link's input while a receive and a send run: the unit's messages (good and damaged DATs,
// WSF, EOF, ACK, ERR, RJC, RQF, cut and joined SysEx, foreign bytes, the last DAT again, a whole
// memory at once with a DAT doubled or one of another unit among it), the page's requests, arms,
// cancels and format choices, and a link clock that jumps across the 5 s time-outs. Invariants:
// every request and every transfer ends in exactly one report: none comes without a start since
// the last, a send that stops is reported, and once the clock has run past every time-out
// nothing runs any more (a new request is not refused, and itself ends in one report); a kept
// dump is always 16 DATs of one unit, none the same as the one before it, in the order they came;
// while a file goes out, an EOF reaches the unit only once every DAT of it was acknowledged; what
// goes to the unit is whole handshake messages, a bounded number a step.
// Input: steps, each an opcode byte and its argument byte.
#include <algorithm>

#include "LinkRig.h"
#include "mkslink/MksCodec.h"
#include "support/Base64.h"

using mv7::fuzz::Check;
using mv7::fuzz::FileHeader;
using mv7::fuzz::LinkRig;
using mv7::fuzz::Short;
using Bytes = LinkRig::Bytes;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mv7::fuzz::IsolateEnvironment();
  return 0;
}

namespace {

Bytes Dat(std::uint8_t unit, std::uint8_t seed, bool good) {
  Bytes d{0xF0, 0x41, 0x42, unit, 0x20};
  int sum = 0;
  for (int i = 0; i < 248; ++i) {
    d.push_back(static_cast<std::uint8_t>((i * 3 + seed) & 0x7F));
    sum += d.back();
  }
  d.push_back(static_cast<std::uint8_t>(((128 - sum % 128) % 128) ^ (good ? 0 : 1)));
  d.push_back(0xF7);
  return d;
}

std::string Payload(int dats, std::uint8_t seed) {
  Bytes all;
  for (int i = 0; i < dats; ++i) {
    const Bytes d = Dat(0, static_cast<std::uint8_t>(seed + i), true);
    all.insert(all.end(), d.begin(), d.end());
  }
  return Base64Encode(all.data(), all.size());
}

// Results of one step, by machine.
struct Reports {
  int receive = 0;  // requestMksBulkDump errors other than a refusal, mksBulkDumpAvailable
  int refused = 0;
  int send = 0;     // dumpMidFileStart
  int sending = 0;  // dumpMidFileSending: an RQF started the armed file
};

Reports Count(const std::vector<nlohmann::json>& results) {
  Reports r;
  for (const nlohmann::json& j : results) {
    const std::string op = j.value("operation", "");
    if (op == "requestMksBulkDump" && j.value("message", "") == mv7::mkslink::kTransferRunning) {
      ++r.refused;
    } else if (op == "requestMksBulkDump" || op == "mksBulkDumpAvailable") {
      ++r.receive;
      if (op == "mksBulkDumpAvailable") Check(j["datMessages"] == 16, "only a whole memory is offered");
    } else if (op == "dumpMidFileStart") {
      ++r.send;
    } else if (op == "dumpMidFileSending") {
      ++r.sending;
    } else {
      Check(op == "mksBulkDumpFormatChoice", "a result of a dump operation");
    }
  }
  return r;
}

// `restoreAcked`: while a file went out, whether every DAT of it was acknowledged.
void CheckSent(LinkRig& rig, bool restoring = false, bool restoreAcked = true) {
  const std::vector<Bytes> sent = rig.TakeSent();
  Check(sent.size() <= 2 * 64 + 8, "a bounded number of messages a step");
  for (const Bytes& m : sent) {
    const auto f = mv7::mkslink::ParseHandshakeMessage(m.data(), static_cast<int>(m.size()));
    Check(f.ok, "only whole handshake messages go to the unit");
    if (restoring && f.op == 0x45)
      Check(restoreAcked, "a restore sends EOF only once every DAT was acknowledged");
  }
}

// A kept dump: 16 DATs of one unit, none the same as the one before it, a subsequence of the
// good DATs delivered (the order they came in).
void CheckKept(const Bytes& kept, const std::vector<Bytes>& delivered) {
  constexpr std::size_t kDat = 255;
  Check(kept.size() == 16 * kDat, "a kept dump is 16 DATs");
  std::size_t at = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    const Bytes dat(kept.begin() + static_cast<std::ptrdiff_t>(i * kDat),
                    kept.begin() + static_cast<std::ptrdiff_t>((i + 1) * kDat));
    Check(dat[3] == kept[3], "a kept dump is of one unit");
    if (i > 0)
      Check(!std::equal(dat.begin() + 4, dat.end(),
                        kept.begin() + static_cast<std::ptrdiff_t>((i - 1) * kDat + 4)),
            "no DAT of a kept dump repeats the one before it");
    while (at < delivered.size() && delivered[at] != dat) ++at;
    Check(at < delivered.size(), "a kept dump holds the DATs in the order they came");
    ++at;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static LinkRig rig;
  // A fresh start: whatever ran is over and forgotten.
  rig.Tick(20000);
  rig.Tick();
  rig.Action({{"operation", "dumpMidFileCancel"}});
  rig.Action({{"operation", "mksBulkDumpFormatChoice"}, {"choice", "cancel"}});
  rig.Results();
  rig.TakeSent();

  bool receiveStarted = false;   // a request, WSF or DAT since the last receive report
  bool receiveOpen = false;      // an accepted request or a WSF not yet answered by a report
  std::vector<Bytes> delivered;  // the good DATs delivered, in order
  Bytes lastDat;
  Bytes lastKept;
  int armedFrames = 0, sendFrames = 0, sendUnit = -1, sendAcks = 0;
  const auto deliverDat = [&](const Bytes& dat, bool good) {
    rig.Deliver(dat);
    lastDat = dat;
    if (good) delivered.push_back(dat);
  };
  for (std::size_t i = 0; i + 1 < size && i < 2 * 400; i += 2) {
    const std::uint8_t op = data[i], arg = data[i + 1];
    const std::uint8_t unit = arg & 0x0F;
    const bool startsReceive = op % 16 <= 2 || op % 16 == 7 || op % 16 == 8 || op % 16 >= 14;
    receiveStarted |= startsReceive;
    const bool sendOpenBefore = rig.M().FileDumpArmed() || rig.M().FileDumpSending();
    const bool sendingBefore = rig.M().FileDumpSending();
    bool pageSend = false;  // the step itself starts, refuses or cancels a send
    switch (op % 16) {
      case 0:
      case 1:
        deliverDat(Dat(unit, arg, op % 16 == 0), op % 16 == 0);
        break;
      case 14:  // the last DAT again (a merger's double, a stray one)
        if (!lastDat.empty()) deliverDat(Bytes(lastDat), true);
        break;
      case 15:  // a whole memory at once: DAT 1 + arg/64 doubled, or one of another unit after it
        for (int k = 0; k < 16; ++k) {
          deliverDat(Dat(unit, static_cast<std::uint8_t>(arg + 7 * k), true), true);
          if (k == arg / 64 && (arg & 0x10)) deliverDat(Bytes(lastDat), true);
          if (k == arg / 64 && (arg & 0x20)) deliverDat(Dat((unit + 1) & 0x0F, arg, true), true);
        }
        break;
      case 2:
        rig.Deliver(FileHeader(0x40, unit));
        break;
      case 3:
        rig.Deliver(FileHeader(0x41, unit));
        break;
      case 4:
        rig.Deliver(Short(0x43, unit));
        if (sendingBefore && unit == sendUnit) ++sendAcks;
        break;
      case 5:
        rig.Deliver(Short(0x45, unit));
        break;
      case 6:
        rig.Deliver(Short(arg & 0x10 ? 0x4E : 0x4F, unit));
        break;
      case 7: {  // a DAT cut short, joined to what follows, or foreign bytes
        Bytes m = Dat(unit, arg, true);
        m.resize(6 + arg % 250);
        if (arg & 0x80) {
          const Bytes next = Short(0x45, unit);
          m.insert(m.end(), next.begin(), next.end());
        }
        if (arg & 0x40) m[0] = arg;
        rig.Deliver(m);
        break;
      }
      case 8:
        rig.Action({{"operation", "requestMksBulkDump"}});
        break;
      case 9:
        pageSend = true;
        armedFrames = arg % 18;
        rig.Action({{"operation", "dumpMidFileStart"},
                    {"data", Payload(arg % 18, arg)},
                    {"confirmedPartialDats", arg % 18}});
        break;
      case 10:
        pageSend = true;
        rig.Action({{"operation", "dumpMidFileCancel"}});
        break;
      case 11:
        rig.Action({{"operation", "mksBulkDumpFormatChoice"}, {"choice", arg & 1 ? "mid" : "cancel"}});
        break;
      case 12:
        rig.Tick(static_cast<std::int64_t>(arg) * 40);  // up to 10 s
        break;
      default:
        rig.Tick();
        break;
    }
    if (op % 16 < 8 || op % 16 >= 14) rig.Tick();
    if (!sendingBefore && rig.M().FileDumpSending()) {  // this step's RQF started the file
      sendFrames = armedFrames;
      sendUnit = unit;
      sendAcks = 0;
    }
    const Reports r = Count(rig.Results());
    const bool sendOpenAfter = rig.M().FileDumpArmed() || rig.M().FileDumpSending();
    Check(r.refused == 0 || (op % 16 == 8 && r.refused == 1), "a refusal answers a request");
    Check(r.receive <= 1, "one receive report a step");
    Check(r.receive == 0 || receiveStarted, "a receive report ends a receive that started");
    if (r.receive > 0) receiveStarted = startsReceive;
    if (r.receive > 0) receiveOpen = false;
    // A WSF while a file goes out is left unanswered: no receive starts.
    if ((op % 16 == 8 && r.refused == 0) || (op % 16 == 2 && !sendingBefore)) receiveOpen = true;
    Check(r.send <= 1, "one send report a step");
    Check(r.sending <= 1 && (r.sending == 0 || op % 16 == 3), "a file is told to go out only on an RQF");
    Check(sendingBefore || !rig.M().FileDumpSending() || r.sending == 1,
          "a file that starts going out is told");
    if (!pageSend) {
      Check(r.send == 0 || sendOpenBefore, "a send report ends a send that ran");
      Check(!(sendOpenBefore && !sendOpenAfter) || r.send == 1, "a send that ends is reported");
    }
    Check(rig.M().ReceivedDump().size() % 255 == 0 && rig.M().ReceivedDump().size() <= 16 * 255,
          "the kept dump is whole DATs, at most 16");
    if (!rig.M().ReceivedDump().empty() && rig.M().ReceivedDump() != lastKept) {
      lastKept = rig.M().ReceivedDump();
      CheckKept(lastKept, delivered);
    }
    CheckSent(rig, sendingBefore || rig.M().FileDumpSending(), sendAcks >= sendFrames);
  }
  // Past every time-out: nothing runs any more. A request is then taken, not refused, and ends
  // in its own one report.
  const bool sending = rig.M().FileDumpSending();
  rig.Tick(5001);
  rig.Tick();
  Reports r = Count(rig.Results());
  Check(!rig.M().FileDumpSending() && r.send == (sending ? 1 : 0), "a send ends in one report");
  Check(r.receive <= 1 && (r.receive == 0 || receiveStarted), "a receive ends in at most one report");
  Check(!receiveOpen || r.receive == 1, "a request or a WSF ends in a report");
  rig.Action({{"operation", "requestMksBulkDump"}});
  r = Count(rig.Results());
  Check(r.refused == 0 && r.receive == 0, "nothing runs any more");
  rig.Tick(5001);
  rig.Tick();
  r = Count(rig.Results());
  Check(r.receive == 1, "the request ends in one report");
  CheckSent(rig);
  return 0;
}
