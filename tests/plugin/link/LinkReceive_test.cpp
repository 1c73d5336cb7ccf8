// SysEx from the unit through the whole object: parameter messages applied with no echo, the
// handshake's immediate replies with the unit they answer, drop lines and their cap, the host
// MIDI fallback, the 64-a-tick bound, and a seeded fuzz run of mutated messages.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "mkslink/MksCodec.h"
#include "mkslink/MksFuzzSeeds.h"
#include "plugin/link/LinkFixture.h"

namespace mv7::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Dat(std::uint8_t unit, bool goodChecksum) { return MakeDat(unit, goodChecksum); }

TEST(LinkReceive, IprFromTheUnitSetsTheParameterShowsItAndSendsNothingBack) {
  PluginHarness h = MakeMorvaHarness();
  Linked(h);
  h.MidiPorts().Deliver(kUnitOut, {0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x02, 24, 64, 0xF7});
  h.Tick();
  EXPECT_DOUBLE_EQ(h.Api().ParamAt(78)->NormalizedValue(), 0.64);
  bool shown = false;
  for (const PageParamValue& v : ParamValuesIn(h.TakeScripts()))
    shown |= v.index == 78 && v.normalized == 0.64;
  EXPECT_TRUE(shown);
  EXPECT_TRUE(h.MidiPorts().TakeSent(kUnitIn).empty());
  EXPECT_NE(LogText().find("DirectSysEx: first IPR/APR accepted (op=0x36, 1 changes)"), std::string::npos);
}

TEST(LinkReceive, HandshakeRepliesAndDropLines) {
  struct Case {
    const char* name;
    Bytes in;
    std::vector<Bytes> replies;
    const char* log;  // expected in the log, or null for no new line at all
  };
  // The WSF of the valid DAT's unit: another unit's would be no part of the receive that DAT started.
  const Bytes wsf = {0xF0, 0x41, 0x40, 0x06, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7};
  const Bytes rqf = {0xF0, 0x41, 0x41, 0x02, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7};
  const std::vector<Case> cases = {
      {"five bytes", {0xF0, 0x41, 0x43, 0x00, 0xF7}, {}, nullptr},
      // Before the DAT and WSF below start a receive, which ERR and RJC would end.
      {"ACK outside", {0xF0, 0x41, 0x43, 0x01, 0x20, 0xF7}, {}, nullptr},
      {"ERR outside",
       {0xF0, 0x41, 0x4E, 0x01, 0x20, 0xF7},
       {},
       "DirectSysEx: ERR received outside transfer (unit=1), ignored"},
      {"valid DAT", Dat(6, true), {{0xF0, 0x41, 0x43, 0x06, 0x20, 0xF7}}, nullptr},
      {"bad DAT",
       Dat(4, false),
       {{0xF0, 0x41, 0x4E, 0x04, 0x20, 0xF7}},
       "DirectSysEx: dropped (DAT checksum mismatch) -> replied ERR len=255: F0 41 42 04 20 00 01 02 03 04 "
       "05 06 07 "
       "08 09 0A ..."},
      {"WSF", wsf, {{0xF0, 0x41, 0x43, 0x06, 0x20, 0xF7}}, nullptr},
      {"RQF unarmed",
       rqf,
       {{0xF0, 0x41, 0x4F, 0x02, 0x20, 0xF7}},
       "DirectSysEx: RQF (bulk request) received (unit=2) but bulk send is not armed -> replied RJC"},
      {"other maker",
       {0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7},
       {},
       "DirectSysEx: dropped (non-Roland manufacturer ID) len=6: F0 43 10 4C 00 F7"},
      {"other opcode",
       {0xF0, 0x41, 0x10, 0x00, 0x20, 0xF7},
       {},
       "DirectSysEx: dropped (unrecognized Roland opcode) len=6"},
      {"bad IPR",
       {0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x05, 1, 1, 0xF7},
       {},
       "DirectSysEx: dropped (IPR: unknown group byte (want 0x01/0x02)) len=10"},
      {"too long", Bytes(600, 0x11), {}, "DirectSysEx: dropped (message longer than 512 bytes) len=600"},
  };
  PluginHarness h = MakeMorvaHarness();
  Linked(h);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes in = c.in;
    in[0] = 0xF0;
    const std::string before = LogText();
    h.MidiPorts().Deliver(kUnitOut, in);
    h.Tick();
    EXPECT_EQ(h.MidiPorts().TakeSent(kUnitIn), c.replies);
    const std::string added = LogText().substr(before.size());
    if (c.log) {
      EXPECT_NE(added.find(c.log), std::string::npos) << added;
    } else {
      EXPECT_EQ(added.find("DirectSysEx"), std::string::npos) << added;
    }
  }
  // The valid DAT and the WSF became records the receive machine took: the WSF restarted the
  // receive, which now runs.
  mkslink::MksHandshakeRecord record;
  EXPECT_FALSE(M(h).PopHandshakeRecord(record));

  // Armed, an RQF is still refused while that receive runs (its end could send the loading unit
  // an EOF); once it ended, an RQF becomes a record, not an RJC, and while a dump is sent an ACK
  // does too. Read before a tick steps the machines with them.
  M(h).SetFileDumpArmed(true);
  h.MidiPorts().Deliver(kUnitOut, rqf);
  h.Tick();
  EXPECT_EQ(h.MidiPorts().TakeSent(kUnitIn), std::vector<Bytes>{(Bytes{0xF0, 0x41, 0x4F, 0x02, 0x20, 0xF7})});
  EXPECT_NE(LogText().find("received (unit=2) while a dump from the unit runs -> replied RJC"),
            std::string::npos);
  h.MidiPorts().Deliver(kUnitOut, {0xF0, 0x41, 0x45, 0x06, 0x20, 0xF7});  // the receive's EOF ends it
  h.Tick();
  h.MidiPorts().TakeSent(kUnitIn);
  h.TakeScripts();
  M(h).SetFileDumpSending(true);
  const Bytes ack = {0xF0, 0x41, 0x43, 0x02, 0x20, 0xF7};
  M(h).DirectSysEx(SysExMsg{0, 13, rqf.data()});
  M(h).DirectSysEx(SysExMsg{0, 6, ack.data()});
  mkslink::MksHandshakeReply reply = 0;
  EXPECT_FALSE(M(h).PopHandshakeReply(reply));
  ASSERT_TRUE(M(h).PopHandshakeRecord(record));
  EXPECT_EQ(record.op, 0x41);
  EXPECT_EQ(record.unit, 2);
  ASSERT_TRUE(M(h).PopHandshakeRecord(record));
  EXPECT_EQ(record.op, 0x43);
}

// A message whose F7 was lost runs into the next one in the polled input: the next F0 ends it,
// it is dropped with a line, and the message after it is still taken (no ERR for it either).
TEST(LinkReceive, PolledInputIsSplitAtANewF0) {
  const Bytes ipr = {0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x02, 24, 64, 0xF7};  // parameter 78 to 0.64
  const Bytes eof = {0xF0, 0x41, 0x45, 0x03, 0x20, 0xF7};
  const Bytes ack3 = {0xF0, 0x41, 0x43, 0x03, 0x20, 0xF7};
  const struct Case {
    const char* name;
    Bytes in;
    bool iprTaken;
    std::vector<Bytes> replies;
    std::vector<const char*> logs;
  } cases[] = {
      {"a DAT cut short, then an IPR",
       Concat({{0xF0, 0x41, 0x42, 0x00, 0x20, 0x05, 0x05, 0x05}, ipr}),
       true,
       {},
       {"PollLinkInput: dropped (no F7 before the next F0) len=8: F0 41 42 00 20 05 05 05"}},
      {"a lone F0, a cut IPR, then an EOF",
       Concat({{0xF0}, {0xF0, 0x41, 0x36, 0x00, 0x20}, eof}),
       false,
       {ack3},
       {"PollLinkInput: dropped (no F7 before the next F0) len=1: F0",
        "PollLinkInput: dropped (no F7 before the next F0) len=5: F0 41 36 00 20"}},
      {"two whole messages joined", Concat({ipr, eof}), true, {ack3}, {}},
      {"a channel message",
       {0x90, 0x40, 0x7F},
       false,
       {},
       {"PollLinkInput: dropped (not a SysEx message) len=3: 90 40 7F"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PluginHarness h = MakeMorvaHarness();
    Linked(h);
    const std::string before = LogText();
    h.MidiPorts().Deliver(kUnitOut, c.in);
    h.Tick();
    EXPECT_EQ(h.Api().ParamAt(78)->NormalizedValue() == 0.64, c.iprTaken);
    EXPECT_EQ(h.MidiPorts().TakeSent(kUnitIn), c.replies);
    const std::string added = LogText().substr(before.size());
    for (const char* line : c.logs) EXPECT_NE(added.find(line), std::string::npos) << added;
    EXPECT_EQ(CountOf(added, "dropped"), static_cast<int>(c.logs.size())) << added;
  }
}

TEST(LinkReceive, AFullRecordQueueIsAnsweredWithRjc) {
  PluginHarness h = MakeMorvaHarness();
  Linked(h);
  const Bytes eof = {0xF0, 0x41, 0x45, 0x00, 0x20, 0xF7};
  for (int i = 0; i < 64; ++i) M(h).DirectSysEx(SysExMsg{0, 6, eof.data()});
  mkslink::MksHandshakeReply reply = 0;
  for (int i = 0; i < 64; ++i) {
    ASSERT_TRUE(M(h).PopHandshakeReply(reply));
    EXPECT_EQ(reply, mkslink::MakeReply(0x43, 0));
  }
  M(h).DirectSysEx(SysExMsg{0, 6, eof.data()});  // the 65th finds the record queue full
  h.Tick();
  EXPECT_EQ(h.MidiPorts().TakeSent(kUnitIn), std::vector<Bytes>{(Bytes{0xF0, 0x41, 0x4F, 0x00, 0x20, 0xF7})});
  M(h).DirectSysEx(SysExMsg{0, 6, eof.data()});  // the tick drained the records
  h.Tick();
  EXPECT_EQ(h.MidiPorts().TakeSent(kUnitIn), std::vector<Bytes>{(Bytes{0xF0, 0x41, 0x43, 0x00, 0x20, 0xF7})});
}

TEST(LinkReceive, DropLinesStopAtOneHundred) {
  PluginHarness h = MakeMorvaHarness();
  Linked(h);
  const std::size_t logStart = LogText().size();
  const Bytes foreign = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7};
  for (int i = 0; i < 150; ++i) M(h).DirectSysEx(SysExMsg{0, 6, foreign.data()});
  const Bytes rqf = {0xF0, 0x41, 0x41, 0x00, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7};
  M(h).DirectSysEx(SysExMsg{0, 13, rqf.data()});
  h.Tick();
  const std::string log = LogText().substr(logStart);
  EXPECT_EQ(CountOf(log, "DirectSysEx: dropped (non-Roland manufacturer ID)"), 100);
  EXPECT_EQ(CountOf(log, "DirectSysEx: further dropped-message logs suppressed"), 1);
  EXPECT_EQ(CountOf(log, "RQF (bulk request)"), 0);  // silent, yet still answered
  EXPECT_EQ(h.MidiPorts().TakeSent(kUnitIn).size(), 1u);
}

TEST(LinkReceive, AtMost64LinkMessagesATick) {
  PluginHarness h = MakeMorvaHarness();
  Linked(h);
  for (int i = 0; i < 100; ++i) {  // the input keeps 100
    const auto v = static_cast<std::uint8_t>(i);
    h.MidiPorts().Deliver(kUnitOut, {0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 24, v, 0xF7});
  }
  const auto cutoffUpdates = [&] {
    int n = 0;
    for (const PageParamValue& v : ParamValuesIn(h.TakeScripts())) n += v.index == params::VCFCutoff;
    return n;
  };
  h.Tick();
  EXPECT_EQ(cutoffUpdates(), 64);
  EXPECT_DOUBLE_EQ(h.Api().ParamAt(params::VCFCutoff)->NormalizedValue(), 0.63);
  h.Tick();
  EXPECT_EQ(cutoffUpdates(), 36);
  EXPECT_DOUBLE_EQ(h.Api().ParamAt(params::VCFCutoff)->NormalizedValue(), 0.99);
  EXPECT_TRUE(h.MidiPorts().TakeSent(kUnitIn).empty());
}

TEST(LinkReceive, HostMidiSysExCountsOnlyWhileTheLinkInputIsClosed) {
  PluginHarness h = MakeMorvaHarness();
  Linked(h);
  h.PushSysEx({0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 24, 10, 0xF7});
  h.RenderBlocks(1);
  h.Tick();
  const double before = h.Api().ParamAt(params::VCFCutoff)->NormalizedValue();
  EXPECT_NE(before, 0.10);  // discarded: the link's own port is open
  M(h).MidiPortSelect(R"({"direction":"in","name":""})");
  h.PushSysEx({0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 24, 10, 0xF7});
  h.RenderBlocks(1);
  h.Tick();
  EXPECT_DOUBLE_EQ(h.Api().ParamAt(params::VCFCutoff)->NormalizedValue(), 0.10);
  EXPECT_NE(LogText().find("HostSysExFallback: first sysex accepted from host MIDI in (10 bytes)"),
            std::string::npos);
}

TEST(LinkReceiveFuzz, MutatedMessagesOnlyEverChangeSynthParameters) {
  PluginHarness h = MakeMorvaHarness();
  Linked(h);
  const std::size_t logStart = LogText().size();
  std::mt19937 rng(0x80u);
  const auto seeds = MksFuzzSeeds();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int runs = 0;
  for (; runs < 20000 && std::chrono::steady_clock::now() < deadline; ++runs) {
    const Bytes msg = MutateMksMessage(seeds, rng);
    auto exact = std::make_unique<std::uint8_t[]>(msg.size() + 1);
    std::copy(msg.begin(), msg.end(), exact.get());
    M(h).DirectSysEx(SysExMsg{0, static_cast<std::int32_t>(msg.size()), msg.empty() ? nullptr : exact.get()});
    if (runs % 32 == 0) {
      h.Tick();
      for (const PageParamValue& v : ParamValuesIn(h.TakeScripts())) {
        ASSERT_LT(v.index, params::kNumSynthParams);
        ASSERT_GE(v.normalized, 0.0);
        ASSERT_LE(v.normalized, 1.0);
      }
      for (const Bytes& reply : h.MidiPorts().TakeSent(kUnitIn)) {
        ASSERT_EQ(reply.size(), 6u);
        // Replies, and the EOF a receive of mutated DATs may end with.
        ASSERT_TRUE(reply[2] == 0x43 || reply[2] == 0x4E || reply[2] == 0x4F || reply[2] == 0x45);
      }
      mkslink::MksHandshakeRecord r;
      while (M(h).PopHandshakeRecord(r)) {
      }
    }
  }
  EXPECT_GT(runs, 500);
  EXPECT_LE(CountOf(LogText().substr(logStart), "DirectSysEx: dropped"), 100);
}

}  // namespace
}  // namespace mv7::test
