// Bulk dumps both ways through the whole plug-in object, the page's preset actions in and its
// results out, with a small scripted unit on the fake MIDI ports playing the other side (it
// sends its memory one DAT per ACK, or takes ours and answers each DAT; on cue it goes silent,
// spoils a checksum, or answers ERR or RJC) and the UI loop's clock as the link's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "mkslink/DumpMachines.h"
#include "mkslink/MksCodec.h"
#include "plugin/link/LinkFixture.h"
#include "presets/OperationResult.h"
#include "presets/PresetActions.h"
#include "support/Base64.h"

namespace mv7::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;

constexpr int kTicksPerSecond = 50;

Bytes Short(std::uint8_t op, std::uint8_t unit) { return {0xF0, 0x41, op, unit, 0x20, 0xF7}; }
Bytes FileMessage(std::uint8_t op, std::uint8_t unit) {
  return {0xF0, 0x41, op, unit, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7};
}
const Bytes kRqf2 = FileMessage(0x41, 2);

// The unit's side. As sender it plays `memory` one DAT per ACK; as receiver it answers every DAT
// and the EOF. Cues count DATs from 1.
struct ScriptedUnit {
  PluginHarness& h;
  std::uint8_t unit = 0;
  std::vector<Bytes> memory;        // what it sends
  bool announce = false;            // a WSF before the first DAT
  bool sendOwnEof = false;          // its own EOF after the last DAT
  int silentAfter = -1;             // sends (or answers) this many DATs, then nothing
  int spoil = -1;                   // this DAT goes out with a spoiled checksum
  bool resendOnErr = false;         // after our ERR: the DAT again (else RJC)
  int errAt = -1, rjcAt = -1;       // as receiver: answers this DAT with ERR or RJC
  int doubled = -1;                 // this DAT goes out twice in a row (a merger's double)
  int foreignAfter = -1;            // after this DAT, a DAT of unit 7 (another unit on the same line)
  int echoOf = -1, echoAfter = -1;  // after DAT echoAfter, DAT echoOf once more (a loop's echo)
  int refuseRqfs = 0;               // this many RQFs are answered with RJC (a unit still busy)
  std::size_t next = 0;
  bool eofSent = false;
  std::vector<Bytes> heard;  // everything the plug-in sent
  std::vector<Bytes> received;

  void Send(const Bytes& m) { h.MidiPorts().Deliver(kUnitOut, m); }
  bool Silent(std::size_t count) const { return silentAfter >= 0 && static_cast<int>(count) >= silentAfter; }
  void SendNext() {
    if (next >= memory.size()) {
      if (sendOwnEof && !eofSent) Send(Short(0x45, unit));
      eofSent = sendOwnEof;  // the next ACK answers it: no more
      return;
    }
    if (Silent(next)) return;
    Bytes dat = memory[next++];
    if (static_cast<int>(next) == spoil) dat[253] ^= 1;
    Send(dat);
    if (static_cast<int>(next) == doubled) Send(dat);
    if (static_cast<int>(next) == foreignAfter) Send(MakeDat(7, true, 99));
    if (static_cast<int>(next) == echoAfter) Send(memory[static_cast<std::size_t>(echoOf - 1)]);
  }
  // The plug-in asks for the memory.
  void OnRqf() {
    if (announce) Send(FileMessage(0x40, unit));
    SendNext();
  }
  // Reads what the plug-in sent since the last call and answers it.
  void Answer() {
    for (const Bytes& m : h.MidiPorts().TakeSent(kUnitIn)) {
      heard.push_back(m);
      if (m.size() < 4) continue;
      switch (m[2]) {
        case 0x41:
          if (refuseRqfs > 0) {
            --refuseRqfs;
            Send(Short(0x4F, unit));
            break;
          }
          OnRqf();
          break;
        case 0x43:
          SendNext();
          break;
        case 0x4E:
          if (resendOnErr && next > 0) {
            --next, spoil = -1;
            SendNext();
          } else {
            Send(Short(0x4F, unit));
          }
          break;
        case 0x42: {
          received.push_back(m);
          const int k = static_cast<int>(received.size());
          if (Silent(received.size() - 1)) break;
          Send(Short(k == errAt ? 0x4E : k == rjcAt ? 0x4F : 0x43, m[3]));
          break;
        }
        case 0x45:
          if (!memory.empty() || Silent(received.size())) break;  // a sender does not answer it
          Send(Short(0x43, m[3]));
          break;
        default:
          break;
      }
    }
  }
};

// Ticks (the unit answering after each) until the page got a result, or `limitTicks` passed.
std::vector<json> RunUntilResult(PluginHarness& h, ScriptedUnit& u, int limitTicks = 8 * kTicksPerSecond) {
  for (int i = 0; i < limitTicks; ++i) {
    h.Tick();
    u.Answer();
    std::vector<json> r = Results(h);
    if (!r.empty()) return r;
  }
  return {};
}

void Action(PluginHarness& h, const json& request) { M(h).HandlePresetAction(request.dump()); }

std::string Data(const std::vector<Bytes>& messages) {
  Bytes all;
  for (const Bytes& m : messages) all.insert(all.end(), m.begin(), m.end());
  return Base64Encode(all.data(), all.size());
}

std::vector<Bytes> Memory(int dats, std::uint8_t unit = 0) {
  std::vector<Bytes> m;
  for (int i = 0; i < dats; ++i) m.push_back(MakeDat(unit, true, static_cast<std::uint8_t>(i * 7)));
  return m;
}

int CountOp(const std::vector<Bytes>& messages, std::uint8_t op) {
  return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                        [op](const Bytes& m) { return m.size() > 2 && m[2] == op; }));
}

struct DumpRig {
  PluginHarness h = MakeMorvaHarness();
  ScriptedUnit unit{h};
  DumpRig() {
    Linked(h);
    M(h).SetLinkClock([this] { return h.Loop().NowMs(); });
  }
};

TEST(BulkDump, ReceiveCases) {
  const struct Case {
    const char* name;
    int dats;
    bool announce, ownEof;
    int silentAfter, spoil;
    bool resend;
    json expected;  // the one result
    int keptDats;
    int eofsSent;
  } cases[] = {
      {"WSF, two DATs, EOF: a partial dump is not offered",
       2,
       true,
       true,
       -1,
       -1,
       false,
       {{"operation", "requestMksBulkDump"},
        {"status", "error"},
        {"message", "MKS-80 ended the dump after 2 of 16 DATs: a partial backup is not kept"},
        {"datMessages", 0}},
       0,
       0},
      {"WSF, then EOF without any DAT",
       0,
       true,
       true,
       -1,
       -1,
       false,
       {{"operation", "requestMksBulkDump"},
        {"status", "error"},
        {"message", "MKS-80 ended the dump without sending any DAT"},
        {"datMessages", 0}},
       0,
       0},
      {"all sixteen, then the unit's own EOF",
       16,
       true,
       true,
       -1,
       -1,
       false,
       {{"operation", "mksBulkDumpAvailable"},
        {"status", "ok"},
        {"datMessages", 16},
        {"sourceName", "MKS-80 MIDI dump"}},
       16,
       0},
      {"all sixteen, the unit waits for our EOF",
       16,
       false,
       false,
       -1,
       -1,
       false,
       {{"operation", "mksBulkDumpAvailable"},
        {"status", "ok"},
        {"datMessages", 16},
        {"sourceName", "MKS-80 MIDI dump"}},
       16,
       1},
      {"one DAT, then silence",
       16,
       false,
       false,
       1,
       -1,
       false,
       {{"operation", "requestMksBulkDump"},
        {"status", "error"},
        {"message", "MKS-80 stopped sending after 1 of 16 DATs"},
        {"datMessages", 0}},
       0,
       1},
      {"a spoiled checksum, the unit gives up",
       16,
       false,
       false,
       -1,
       3,
       false,
       {{"operation", "requestMksBulkDump"},
        {"status", "error"},
        {"message", "MKS-80 aborted the dump (RJC) after 2 DATs"},
        {"datMessages", 0}},
       0,
       0},
      {"a spoiled checksum, the unit resends",
       16,
       false,
       false,
       -1,
       3,
       true,
       {{"operation", "mksBulkDumpAvailable"},
        {"status", "ok"},
        {"datMessages", 16},
        {"sourceName", "MKS-80 MIDI dump"}},
       16,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DumpRig rig;
    rig.unit.unit = 3;
    rig.unit.memory = Memory(c.dats, 3);
    rig.unit.announce = c.announce;
    rig.unit.sendOwnEof = c.ownEof;
    rig.unit.silentAfter = c.silentAfter;
    rig.unit.spoil = c.spoil;
    rig.unit.resendOnErr = c.resend;
    Action(rig.h, {{"operation", "requestMksBulkDump"}});
    const std::vector<json> r = RunUntilResult(rig.h, rig.unit);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], c.expected);
    EXPECT_EQ(M(rig.h).ReceivedDump().size(), static_cast<std::size_t>(c.keptDats) * 255u);
    if (c.keptDats > 0) {  // the kept dump is the unit's memory as it sent it
      Bytes memory;
      for (int i = 0; i < c.keptDats; ++i)
        memory.insert(memory.end(), rig.unit.memory[i].begin(), rig.unit.memory[i].end());
      EXPECT_EQ(M(rig.h).ReceivedDump(), memory);
    }
    rig.h.Tick(2 * kTicksPerSecond);
    rig.unit.Answer();
    EXPECT_TRUE(Results(rig.h).empty());  // nothing more
    EXPECT_EQ(CountOp(rig.unit.heard, 0x45), c.eofsSent);
    if (c.eofsSent)  // on the DATs' unit
      EXPECT_NE(std::find(rig.unit.heard.begin(), rig.unit.heard.end(), Short(0x45, 3)),
                rig.unit.heard.end());
  }
}

// Every DAT the unit's handshake brings is taken and answered, and the backup is judged at the
// unit's end (its EOF, or the quiet after the 16th when it waits for ours): a merger's double is
// dropped, a DAT of another unit is ignored, equal blocks are the memory as it is, and a DAT that
// came again later keeps nothing. A kept backup is the unit's memory, byte for byte.
TEST(BulkDump, WhatABackupKeeps) {
  const std::string surplus =
      "The MKS-80 sent 17 DATs where a memory holds 16: a message arrived twice, perhaps through a MIDI loop "
      "or merger; nothing was kept, check the connections and try again";
  std::vector<Bytes> initialised(16, MakeDat(3, true, 0));
  std::vector<Bytes> neighbours = Memory(16, 3);
  neighbours[8] = neighbours[7];
  const struct Case {
    const char* name;
    std::vector<Bytes> memory;
    int doubled, foreignAfter, echoOf, echoAfter;
    bool announce, ownEof;
    const char* log;      // in the plug-in's log
    std::string message;  // empty: kept
    int acks;             // sent to the unit in all
  } cases[] = {
      {"DAT 4 twice",
       Memory(16, 3),
       4,
       -1,
       -1,
       -1,
       false,
       false,
       "DAT 5 is a copy of the one before it (a message that came twice): dropped",
       {},
       17},
      {"DAT 16 twice, the unit's EOF",
       Memory(16, 3),
       16,
       -1,
       -1,
       -1,
       true,
       true,
       "DAT 17 is a copy of the one before it",
       {},
       19},
      {"a DAT of unit 7 after DAT 4",
       Memory(16, 3),
       -1,
       4,
       -1,
       -1,
       false,
       false,
       "DAT of unit 7 while a dump from unit 3 runs, ignored",
       {},
       16},
      {"a DAT of unit 7 after the WSF's DAT 1",
       Memory(16, 3),
       -1,
       1,
       -1,
       -1,
       true,
       false,
       "DAT of unit 7 while a dump from unit 3 runs",
       {},
       17},
      {"an initialised memory, the unit waits for our EOF",
       initialised,
       -1,
       -1,
       -1,
       -1,
       false,
       false,
       "16 DATs received, the unit's end (it waits, sent EOF, unit=3)",
       {},
       16},
      {"an initialised memory, the unit's EOF",
       initialised,
       -1,
       -1,
       -1,
       -1,
       true,
       true,
       "16 DATs received, the unit's end (its EOF, unit=3)",
       {},
       18},
      {"an initialised memory with a double",
       initialised,
       9,
       -1,
       -1,
       -1,
       false,
       true,
       "DAT 2 is a copy of the one before it",
       {},
       18},
      {"equal neighbours 8 and 9", neighbours, -1, -1, -1, -1, false, false, "16 DATs received", {}, 16},
      {"DAT 3 again after DAT 6, the unit's EOF", Memory(16, 3), -1, -1, 3, 6, false, true,
       "BulkDump: The MKS-80 sent 17 DATs", surplus, 18},
      {"DAT 3 again after DAT 6, the unit waits", Memory(16, 3), -1, -1, 3, 6, false, false,
       "BulkDump: The MKS-80 sent 17 DATs", surplus, 17},
      {"DAT 1 again after DAT 15", Memory(16, 3), -1, -1, 1, 15, true, true,
       "BulkDump: The MKS-80 sent 17 DATs", surplus, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DumpRig rig;
    rig.unit.unit = 3;
    rig.unit.memory = c.memory;
    rig.unit.announce = c.announce;
    rig.unit.sendOwnEof = c.ownEof;
    rig.unit.doubled = c.doubled;
    rig.unit.foreignAfter = c.foreignAfter;
    rig.unit.echoOf = c.echoOf;
    rig.unit.echoAfter = c.echoAfter;
    const std::string before = LogText();
    Action(rig.h, {{"operation", "requestMksBulkDump"}});
    const json expected = c.message.empty() ? json({{"operation", "mksBulkDumpAvailable"},
                                                    {"status", "ok"},
                                                    {"datMessages", 16},
                                                    {"sourceName", "MKS-80 MIDI dump"}})
                                            : json({{"operation", "requestMksBulkDump"},
                                                    {"status", "error"},
                                                    {"message", c.message},
                                                    {"datMessages", 0}});
    EXPECT_EQ(RunUntilResult(rig.h, rig.unit), std::vector<json>{expected});
    Bytes memory;
    if (c.message.empty())
      for (const Bytes& dat : rig.unit.memory) memory.insert(memory.end(), dat.begin(), dat.end());
    EXPECT_EQ(M(rig.h).ReceivedDump(), memory);
    EXPECT_NE(LogText().substr(before.size()).find(c.log), std::string::npos);
    rig.h.Tick(2 * kTicksPerSecond);
    rig.unit.Answer();
    EXPECT_TRUE(Results(rig.h).empty()) << "one report, no second dialog";
    EXPECT_EQ(CountOp(rig.unit.heard, 0x43), c.acks) << "every DAT, the WSF and the unit's EOF answered";
    EXPECT_EQ(CountOp(rig.unit.heard, 0x4F), 0);
    // Our EOF only for a unit that waits for it.
    EXPECT_EQ(CountOp(rig.unit.heard, 0x45), c.ownEof ? 0 : 1);
  }
}

// A unit still in a transfer whose ACK was lost (an interface unplugged meanwhile) refuses the
// next request: our RJC ends that transfer and the request is made once more; a unit that
// refuses again is named as the reason.
TEST(BulkDump, ARefusedRequestIsAskedAgainOnce) {
  for (const int refusals : {1, 2}) {
    SCOPED_TRACE(refusals);
    DumpRig rig;
    rig.unit.memory = Memory(16);
    rig.unit.refuseRqfs = refusals;
    Action(rig.h, {{"operation", "requestMksBulkDump"}});
    const std::vector<json> r = RunUntilResult(rig.h, rig.unit);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(CountOp(rig.unit.heard, 0x41), 2) << "asked twice";
    EXPECT_EQ(CountOp(rig.unit.heard, 0x4F), 1) << "our RJC ended the old transfer";
    if (refusals == 1) {
      EXPECT_EQ(r[0]["operation"], "mksBulkDumpAvailable");
      EXPECT_EQ(M(rig.h).ReceivedDump().size(), 16u * 255u);
    } else {
      EXPECT_EQ(r[0], json({{"operation", "requestMksBulkDump"},
                            {"status", "error"},
                            {"message", mkslink::kRefusedTwice},
                            {"datMessages", 0}}));
    }
  }
}

TEST(BulkDump, ARequestTimesOutJustPastFiveSeconds) {
  DumpRig rig;
  M(rig.h).SetMksUnit(4);
  Action(rig.h, {{"operation", "requestMksBulkDump"}});
  EXPECT_EQ(rig.h.MidiPorts().TakeSent(kUnitIn), std::vector<Bytes>{FileMessage(0x41, 4)});
  EXPECT_NE(LogText().find("requestMksBulkDump: sent RQF (13 bytes)"), std::string::npos);
  const std::int64_t start = rig.h.Loop().NowMs();
  // An EOF alone changes nothing: the request still waits, and still times out.
  rig.h.MidiPorts().Deliver(kUnitOut, Short(0x45, 0));
  while (rig.h.Loop().NowMs() - start < 5000) {
    rig.h.Tick();
    ASSERT_TRUE(Results(rig.h).empty()) << rig.h.Loop().NowMs() - start;
  }
  rig.h.Tick();
  EXPECT_EQ(Results(rig.h), std::vector<json>{json({{"operation", "requestMksBulkDump"},
                                                    {"status", "error"},
                                                    {"message", "Timed out waiting for MKS-80 response (5s)"},
                                                    {"datMessages", 0}})});
  EXPECT_FALSE(M(rig.h).BulkDumpRequestPending());
}

json DumpStart(int dats) {
  // A file of fewer than 16 DATs goes out with the user's confirmation of that many.
  return {{"operation", "dumpMidFileStart"},
          {"data", Data(Memory(dats))},
          {"datCount", dats},
          {"confirmedPartialDats", dats}};
}

// While a file goes out, the unit's own WSF, DAT or EOF (another device's on a merged line, or
// a stray one) starts no receive: no ACK reaches the loading unit, and no receive's time-out
// sends it an EOF, which it would take as a complete load.
TEST(BulkDump, StrayMessagesDuringARestoreAreLeftUnanswered) {
  for (const Bytes& stray : {MakeDat(0, true, 5), FileMessage(0x40, 0), Short(0x45, 0)}) {
    SCOPED_TRACE(static_cast<int>(stray[2]));
    DumpRig rig;
    rig.unit.silentAfter = 4;
    Action(rig.h, DumpStart(16));
    rig.h.MidiPorts().Deliver(kUnitOut, FileMessage(0x41, 0));
    for (int i = 0; i < 10; ++i) {
      rig.h.Tick();
      rig.unit.Answer();
    }
    ASSERT_EQ(rig.unit.received.size(), 5u);
    const std::size_t heard = rig.unit.heard.size();
    rig.h.MidiPorts().Deliver(kUnitOut, stray);
    rig.h.Tick();
    rig.unit.Answer();
    EXPECT_EQ(rig.unit.heard.size(), heard) << "nothing answers it";
    EXPECT_TRUE(M(rig.h).FileDumpSending());
    EXPECT_NE(LogText().find("during a restore, ignored"), std::string::npos);
    // The load stays stuck: its own time-out ends it with RJC, and nothing sends an EOF.
    EXPECT_EQ(RunUntilResult(rig.h, rig.unit).at(0)["message"],
              "MKS-80 stopped answering after 4 of 16 DATs");
    rig.h.Tick(6 * kTicksPerSecond);
    rig.unit.Answer();
    EXPECT_TRUE(Results(rig.h).empty());
    EXPECT_EQ(CountOp(rig.unit.heard, 0x45), 0) << "an EOF would make the unit keep a partial load";
    EXPECT_EQ(rig.unit.heard.back(), Short(0x4F, 0));
  }
}

TEST(BulkDump, ArmedFileGoesOutOnePerAckOnTheRqfsUnit) {
  DumpRig rig;
  Action(rig.h, DumpStart(3));
  EXPECT_TRUE(Results(rig.h).empty());
  EXPECT_TRUE(M(rig.h).FileDumpArmed());
  rig.h.MidiPorts().Deliver(kUnitOut, kRqf2);
  rig.h.Tick();
  // The page learns the file goes out (its waiting text changes), then how it ended.
  EXPECT_EQ(
      Results(rig.h, true),
      std::vector<json>{json({{"operation", "dumpMidFileSending"}, {"status", "ok"}, {"datMessages", 3}})});
  rig.unit.Answer();
  const std::vector<json> r = RunUntilResult(rig.h, rig.unit);
  EXPECT_EQ(
      r, std::vector<json>{json({{"operation", "dumpMidFileStart"}, {"status", "ok"}, {"datMessages", 3}})});
  ASSERT_EQ(rig.unit.received.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    Bytes expected = Memory(3)[static_cast<std::size_t>(i)];
    expected[3] = 2;  // the file's unit 0 answers the RQF's unit 2
    EXPECT_EQ(rig.unit.received[static_cast<std::size_t>(i)], expected);
  }
  EXPECT_EQ(rig.unit.heard.back(), Short(0x45, 2));
  EXPECT_FALSE(M(rig.h).FileDumpSending());
}

TEST(BulkDump, SendFailures) {
  const struct Case {
    const char* name;
    int silentAfter, errAt, rjcAt;
    json expected;
    std::vector<Bytes> tail;  // the last messages the unit heard: an RJC, never an EOF
  } cases[] = {
      {"silence after the RQF",
       0,
       -1,
       -1,
       {{"operation", "dumpMidFileStart"},
        {"status", "error"},
        {"message", "MKS-80 stopped answering after 0 of 3 DATs"},
        {"datMessages", 0}},
       {Short(0x4F, 2)}},
      {"silence after two ACKs",
       2,
       -1,
       -1,
       {{"operation", "dumpMidFileStart"},
        {"status", "error"},
        {"message", "MKS-80 stopped answering after 2 of 3 DATs"},
        {"datMessages", 2}},
       {Short(0x4F, 2)}},
      {"ERR at DAT 2",
       -1,
       2,
       -1,
       {{"operation", "dumpMidFileStart"},
        {"status", "error"},
        {"message", "MKS-80 reported a communication error"},
        {"datMessages", 1}},
       {Short(0x4F, 2)}},
      {"RJC at DAT 3",
       -1,
       -1,
       3,
       {{"operation", "dumpMidFileStart"},
        {"status", "error"},
        {"message", "MKS-80 reported a communication error"},
        {"datMessages", 2}},
       {Short(0x4F, 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DumpRig rig;
    rig.unit.silentAfter = c.silentAfter;
    rig.unit.errAt = c.errAt;
    rig.unit.rjcAt = c.rjcAt;
    Action(rig.h, DumpStart(3));
    rig.h.MidiPorts().Deliver(kUnitOut, kRqf2);
    EXPECT_EQ(RunUntilResult(rig.h, rig.unit), std::vector<json>{c.expected});
    rig.h.Tick();  // the queued RJC goes out on the next tick
    rig.unit.Answer();
    ASSERT_GE(rig.unit.heard.size(), c.tail.size());
    EXPECT_EQ(
        std::vector<Bytes>(rig.unit.heard.end() - static_cast<long>(c.tail.size()), rig.unit.heard.end()),
        c.tail);
    EXPECT_EQ(CountOp(rig.unit.heard, 0x45), 0) << "an EOF would make the unit keep a partial load";
    EXPECT_FALSE(M(rig.h).FileDumpSending());
  }
}

TEST(BulkDump, CancelAndRearm) {
  const json cancelled = {{"operation", "dumpMidFileStart"}, {"status", "cancelled"}, {"datMessages", 0}};
  {
    SCOPED_TRACE("cancel while armed");
    DumpRig rig;
    Action(rig.h, DumpStart(3));
    Action(rig.h, {{"operation", "dumpMidFileCancel"}});
    EXPECT_EQ(Results(rig.h), std::vector<json>{cancelled});
    rig.h.Tick();
    EXPECT_TRUE(rig.h.MidiPorts().TakeSent(kUnitIn).empty());
    EXPECT_NE(
        LogText().find("dumpMidFileCancel: aborted (0 DATs sent before cancel, no RJC, was awaiting RQF)"),
        std::string::npos);
    rig.h.MidiPorts().Deliver(kUnitOut, kRqf2);  // no longer armed: refused
    rig.h.Tick();
    EXPECT_EQ(rig.h.MidiPorts().TakeSent(kUnitIn), std::vector<Bytes>{Short(0x4F, 2)});
  }
  {
    SCOPED_TRACE("cancel while sending");
    DumpRig rig;
    Action(rig.h, DumpStart(3));
    rig.h.MidiPorts().Deliver(kUnitOut, kRqf2);
    rig.h.Tick();
    rig.unit.Answer();  // DAT 1 ACKed
    rig.h.Tick();       // DAT 2 out
    Action(rig.h, {{"operation", "dumpMidFileCancel"}});
    json expected = cancelled;
    expected["datMessages"] = 1;
    EXPECT_EQ(Results(rig.h), std::vector<json>{expected});
    EXPECT_EQ(rig.h.MidiPorts().Sent(kUnitIn).back(), Short(0x4F, 2));
    EXPECT_EQ(CountOp(rig.h.MidiPorts().Sent(kUnitIn), 0x45), 0);
  }
  {
    SCOPED_TRACE("arming again ends the running send with RJC, without EOF or result");
    DumpRig rig;
    Action(rig.h, DumpStart(3));
    rig.h.MidiPorts().Deliver(kUnitOut, kRqf2);
    rig.h.Tick();
    rig.unit.Answer();
    Action(rig.h, DumpStart(2));
    rig.h.Tick(6 * kTicksPerSecond);
    EXPECT_TRUE(Results(rig.h).empty());
    const auto sent = rig.h.MidiPorts().TakeSent(kUnitIn);
    EXPECT_EQ(CountOp(sent, 0x45), 0);
    EXPECT_EQ(CountOp(sent, 0x4F), 1);
    EXPECT_TRUE(M(rig.h).FileDumpArmed());
  }
}

// A second request while the unit still sends its memory would be refused by the unit, and the
// rest of the first transfer could pass for the answer: it is refused here, and the first ends whole.
TEST(BulkDump, ARequestWhileATransferRunsIsRefused) {
  const json refused = {{"operation", "requestMksBulkDump"},
                        {"status", "error"},
                        {"message", mkslink::kTransferRunning},
                        {"datMessages", 0}};
  DumpRig rig;
  rig.unit.memory = Memory(16);
  Action(rig.h, {{"operation", "requestMksBulkDump"}});
  for (int i = 0; i < 3; ++i) {
    rig.h.Tick();
    rig.unit.Answer();
  }
  ASSERT_EQ(rig.unit.next, 3u);
  Action(rig.h, {{"operation", "requestMksBulkDump"}});
  EXPECT_EQ(Results(rig.h), std::vector<json>{refused});
  EXPECT_EQ(RunUntilResult(rig.h, rig.unit), std::vector<json>{json({{"operation", "mksBulkDumpAvailable"},
                                                                     {"status", "ok"},
                                                                     {"datMessages", 16},
                                                                     {"sourceName", "MKS-80 MIDI dump"}})});
  EXPECT_EQ(CountOp(rig.unit.heard, 0x41), 1);
  EXPECT_EQ(M(rig.h).ReceivedDump().size(), 16u * 255u);

  // Likewise while a file goes out.
  Action(rig.h, DumpStart(3));
  rig.h.MidiPorts().Deliver(kUnitOut, kRqf2);
  rig.h.Tick();
  ASSERT_TRUE(M(rig.h).FileDumpSending());
  Action(rig.h, {{"operation", "requestMksBulkDump"}});
  EXPECT_EQ(Results(rig.h), std::vector<json>{refused});
}

// After a transfer ended early, the DATs the unit still sends are refused with RJC and never
// start a dump of their own; a new WSF starts one again.
TEST(BulkDump, DatsAfterAnEndedTransferAreNoDump) {
  DumpRig rig;
  rig.unit.memory = Memory(16);
  rig.unit.spoil = 3;  // our ERR, its RJC: the receive ends
  Action(rig.h, {{"operation", "requestMksBulkDump"}});
  ASSERT_EQ(RunUntilResult(rig.h, rig.unit).at(0)["message"], "MKS-80 aborted the dump (RJC) after 2 DATs");
  rig.h.MidiPorts().TakeSent(kUnitIn);
  for (int i = 3; i < 16; ++i)
    rig.h.MidiPorts().Deliver(kUnitOut, rig.unit.memory[static_cast<std::size_t>(i)]);
  rig.h.Tick(2 * kTicksPerSecond);
  EXPECT_TRUE(Results(rig.h).empty());
  EXPECT_TRUE(M(rig.h).ReceivedDump().empty());
  const std::vector<Bytes> replies = rig.h.MidiPorts().TakeSent(kUnitIn);
  EXPECT_EQ(replies, std::vector<Bytes>(13, Short(0x4F, 0)));

  rig.h.MidiPorts().Deliver(kUnitOut, FileMessage(0x40, 0));
  for (const Bytes& dat : rig.unit.memory) rig.h.MidiPorts().Deliver(kUnitOut, dat);
  rig.h.MidiPorts().Deliver(kUnitOut, Short(0x45, 0));
  rig.h.Tick();
  const std::vector<json> r = Results(rig.h);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["datMessages"], 16);
}

TEST(BulkDump, RefusedPayloadsLeaveNothingArmed) {
  Bytes bad = MakeDat(0, false);
  const struct {
    json request;
    const char* message;
  } cases[] = {
      {{{"operation", "dumpMidFileStart"}}, "Empty payload"},
      {{{"operation", "dumpMidFileStart"}, {"data", "@@@"}}, "base64 decode failed"},
      {{{"operation", "dumpMidFileStart"}, {"data", Data({Short(0x43, 0)})}},
       "No MKS-80 DAT frames found in payload"},
      {{{"operation", "dumpMidFileStart"}, {"data", Data({MakeDat(0, true), bad})}},
       "Damaged DAT frame 2 at byte 255 in payload (DAT checksum mismatch)"},
  };
  DumpRig rig;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Action(rig.h, DumpStart(2));  // armed before: the refused start disarms
    Action(rig.h, c.request);
    EXPECT_EQ(Results(rig.h),
              std::vector<json>{presets::MakeOperationResult("dumpMidFileStart", "error", c.message)});
    EXPECT_FALSE(M(rig.h).FileDumpArmed());
  }
}

TEST(BulkDump, CurrentPatchReachesTheLinkOrTheHost) {
  DumpRig rig;
  Action(rig.h, {{"operation", "dumpCurrentToMidi"}});
  EXPECT_EQ(
      Results(rig.h),
      std::vector<json>{json({{"operation", "dumpCurrentToMidi"}, {"status", "ok"}, {"sysexMessages", 5}})});
  const auto linkSent = rig.h.MidiPorts().TakeSent(kUnitIn);
  ASSERT_EQ(linkSent.size(), 5u);
  EXPECT_EQ(linkSent[0], (Bytes{0xF0, 0x41, 0x34, 0x00, 0x20, 0x30, 0x00, 0x00, 0x00, 0xF7}));
  const std::vector<std::size_t> sizes = {linkSent[1].size(), linkSent[2].size(), linkSent[3].size(),
                                          linkSent[4].size()};
  EXPECT_EQ(sizes, (std::vector<std::size_t>{23, 23, 56, 56}));

  // With the link's output closed the host's queue takes four; the fifth waits and follows.
  M(rig.h).MidiPortSelect(R"({"direction":"out","name":""})");
  rig.h.TakeScripts();
  Action(rig.h, {{"operation", "dumpCurrentToMidi"}});
  EXPECT_EQ(Results(rig.h)[0]["status"], "ok");
  rig.h.RenderBlocks(1);
  rig.h.Tick();
  rig.h.RenderBlocks(1);
  EXPECT_EQ(rig.h.TakeSysExToHost(), linkSent);

  // Nobody drains the host's queue: once the backlog is full nothing reaches the unit.
  std::vector<json> last;
  for (int i = 0; i < 5; ++i) {
    Action(rig.h, {{"operation", "dumpCurrentToMidi"}});
    last = Results(rig.h);
  }
  EXPECT_EQ(last, std::vector<json>{json({{"operation", "dumpCurrentToMidi"},
                                          {"status", "error"},
                                          {"message", "No MIDI output reached the MKS-80"},
                                          {"sysexMessages", 0}})});
}

// A knob turned while a dump waits for the host's queue goes behind it: neither lost to the full
// queue nor ahead of what waits once the queue has room.
TEST(BulkDump, AKnobTurnedMeanwhileFollowsWhatWaitsForTheHost) {
  DumpRig rig;
  M(rig.h).MidiPortSelect(R"({"direction":"out","name":""})");
  rig.h.TakeScripts();
  Action(rig.h, {{"operation", "dumpCurrentToMidi"}});
  ASSERT_EQ(Results(rig.h)[0]["status"], "ok");  // four in the host's queue, one waiting
  rig.h.SetParamFromUI(params::VCFCutoff, 0.5);  // the queue is full
  rig.h.RenderBlocks(1);                         // the queue has room, two wait
  rig.h.SetParamFromUI(params::VCFResonance, 0.25);
  for (int i = 0; i < 2; ++i) {
    rig.h.Tick();
    rig.h.RenderBlocks(1);
  }
  const std::vector<Bytes> sent = rig.h.TakeSysExToHost();
  ASSERT_EQ(sent.size(), 7u);
  std::vector<std::uint8_t> ops;
  for (const Bytes& m : sent) ops.push_back(m[2]);
  EXPECT_EQ(ops, (std::vector<std::uint8_t>{0x34, 0x35, 0x35, 0x35, 0x35, 0x36, 0x36}));
  EXPECT_EQ(sent[5], (Bytes{0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 0x18, 0x32, 0xF7}));
  EXPECT_EQ(sent[6], (Bytes{0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 0x19, 0x19, 0xF7}));
}

}  // namespace
}  // namespace mv7::test
