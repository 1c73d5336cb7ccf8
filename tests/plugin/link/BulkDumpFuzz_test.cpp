// A seeded fuzz run, bounded in time, of both dump machines on the whole plug-in object: random
// handshake traffic from the unit (good and spoiled DATs, WSF, EOF, ACK, ERR, RJC, RQF, foreign
// bytes, the last DAT again, a whole memory with a DAT doubled or another unit's among it), the page's
// requests, arms with whole, damaged and cut payloads (plain and as MIDI files), cancels and format choices,
// and time jumps across the time-outs. The kept dump is always whole DATs, at most sixteen, of one unit;
// everything sent to the unit is a well-formed handshake message; every page result is one the operations
// give. A second run plays an honest unit (it answers the handshake as a unit does) beside echoes,
// doubles and other units' DATs: a kept backup is exactly its memory, and it loads only a whole file.
// Also run under AddressSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>

#include "mkslink/DumpMachines.h"
#include "mkslink/MksCodec.h"
#include "mkslink/MksDumpMidiFile.h"
#include "plugin/link/LinkFixture.h"
#include "presets/PresetActions.h"
#include "support/Base64.h"

namespace mv7::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;

Bytes Short(std::uint8_t op, std::uint8_t unit) { return {0xF0, 0x41, op, unit, 0x20, 0xF7}; }

Bytes RandomPayload(std::mt19937& rng) {
  Bytes dump;
  const int dats = static_cast<int>(rng() % 5);
  for (int i = 0; i < dats; ++i) {
    const Bytes d =
        MakeDat(static_cast<std::uint8_t>(rng() % 16), rng() % 8 != 0, static_cast<std::uint8_t>(rng()));
    dump.insert(dump.end(), d.begin(), d.end());
  }
  if (rng() % 3 == 0) dump = mkslink::BuildDumpSmf(dump.data(), dump.size(), std::max(dats, 1));
  if (!dump.empty() && rng() % 3 == 0) dump.resize(rng() % dump.size());
  if (!dump.empty() && rng() % 3 == 0) dump[rng() % dump.size()] = static_cast<std::uint8_t>(rng());
  return dump;
}

TEST(BulkDumpFuzz, RandomTrafficKeepsTheMachinesSound) {
  PluginHarness h = MakeMorvaHarness();
  Linked(h);
  M(h).SetLinkClock([&h] { return h.Loop().NowMs(); });
  const std::set<std::string> operations = {"mksBulkDumpAvailable", "requestMksBulkDump", "dumpMidFileStart",
                                            "mksBulkDumpFormatChoice", "dumpMidFileSending"};
  const std::set<std::string> messages = {"",
                                          "Timed out waiting for MKS-80 response (5s)",
                                          "MKS-80 reported a communication error",
                                          "Empty payload",
                                          "No MKS-80 DAT frames found in payload",
                                          mkslink::kTransferRunning,
                                          mkslink::kRefusedTwice,
                                          "MKS-80 ended the dump without sending any DAT"};
  const char* prefixes[] = {"MKS-80 stopped sending after ",
                            "MKS-80 aborted the dump (",
                            "MKS-80 stopped answering after ",
                            "Damaged DAT frame ",
                            "Damaged MIDI file in payload (",
                            "MKS-80 ended the dump after ",
                            "MKS-80 started a new dump after ",
                            "Damaged dump payload: ",
                            "Dump payload holds ",
                            "The MKS-80 sent "};
  std::mt19937 rng(0xD0A7u);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int steps = 0, results = 0;
  Bytes lastDat = MakeDat(0);
  int kept16 = 0;
  for (; steps < 100000 && std::chrono::steady_clock::now() < deadline; ++steps) {
    const std::uint8_t unit = static_cast<std::uint8_t>(rng() % 16);
    switch (rng() % 14) {
      case 0:
        lastDat = MakeDat(unit, true, static_cast<std::uint8_t>(rng()));
        h.MidiPorts().Deliver(kUnitOut, lastDat);
        break;
      case 12:  // the last DAT again
        h.MidiPorts().Deliver(kUnitOut, lastDat);
        break;
      case 13: {  // a whole memory at once, with one DAT doubled or one of another unit among it
        const int at = static_cast<int>(rng() % 16);
        const bool doubled = rng() % 2 == 0;
        for (int k = 0; k < 16; ++k) {
          lastDat = MakeDat(unit, true, static_cast<std::uint8_t>(k * 7));
          h.MidiPorts().Deliver(kUnitOut, lastDat);
          if (k == at) h.MidiPorts().Deliver(kUnitOut, doubled ? lastDat : MakeDat((unit + 1) % 16, true, 3));
        }
        break;
      }
      case 1:
        h.MidiPorts().Deliver(kUnitOut, MakeDat(unit, false));
        break;
      case 2:
        h.MidiPorts().Deliver(kUnitOut,
                              {0xF0, 0x41, 0x40, unit, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7});
        break;
      case 3:
        h.MidiPorts().Deliver(kUnitOut,
                              {0xF0, 0x41, 0x41, unit, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7});
        break;
      case 4: {
        const std::uint8_t ops[] = {0x43, 0x45, 0x4E, 0x4F};
        h.MidiPorts().Deliver(kUnitOut, Short(ops[rng() % 4], unit));
        break;
      }
      case 5: {
        Bytes junk(1 + rng() % 300);
        for (auto& b : junk) b = static_cast<std::uint8_t>(rng());
        junk[0] = 0xF0;
        h.MidiPorts().Deliver(kUnitOut, junk);
        break;
      }
      case 6:
        M(h).HandlePresetAction(R"({"operation":"requestMksBulkDump"})");
        break;
      case 7: {
        const Bytes p = RandomPayload(rng);
        M(h).HandlePresetAction(json{{"operation", "dumpMidFileStart"},
                                     {"data", Base64Encode(p.data(), p.size())},
                                     {"confirmedPartialDats", static_cast<int>(rng() % 5)}}
                                    .dump());
        break;
      }
      case 8:
        M(h).HandlePresetAction(R"({"operation":"dumpMidFileCancel"})");
        break;
      case 9:
        M(h).HandlePresetAction(R"({"operation":"mksBulkDumpFormatChoice","choice":"cancel"})");
        break;
      case 10:
        h.Tick(1 + static_cast<int>(rng() % 400));
        break;  // up to 8 s
      default:
        h.Tick();
        break;
    }
    for (const PageMessage& m : MessagesIn(h.TakeScripts())) {
      if (m.msgTag != presets::kPresetActionResultTag) continue;
      ++results;
      const json r = json::parse(m.Text());
      ASSERT_TRUE(operations.count(r.value("operation", ""))) << r.dump();
      const std::string message = r.value("message", "");
      bool known = messages.count(message) > 0;
      for (const char* p : prefixes) known |= message.rfind(p, 0) == 0;
      ASSERT_TRUE(known) << r.dump();
      if (r.contains("datMessages")) {
        ASSERT_GE(r["datMessages"].get<int>(), 0);
      }
    }
    const Bytes& kept = M(h).ReceivedDump();
    ASSERT_EQ(kept.size() % 255, 0u);
    ASSERT_LE(kept.size(), 16u * 255u);
    for (std::size_t at = 0; at < kept.size(); at += 255) {
      ASSERT_TRUE(mkslink::ParseHandshakeMessage(kept.data() + at, 255).ok);
      ASSERT_EQ(kept[at + 3], kept[3]);  // one unit
    }
    if (kept.size() == 16u * 255u) ++kept16;
    for (const Bytes& sent : h.MidiPorts().TakeSent(kUnitIn)) {
      ASSERT_TRUE(sent.size() == 6 || sent.size() == 13 || sent.size() == 255) << sent.size();
      ASSERT_EQ(sent[1], 0x41);
      ASSERT_TRUE(mkslink::ParseHandshakeMessage(sent.data(), static_cast<int>(sent.size())).ok);
    }
  }
  EXPECT_GT(steps, 300);
  EXPECT_GT(results, 0);
  EXPECT_GT(kept16, 0) << "whole dumps were kept and checked";
}

// A unit as its handshake has it. Asked with an RQF (unit 0) it sends its 16 blocks, one per ACK,
// after a WSF when `announce`, then its own EOF or (the other kind) waits for ours; told to load, it
// asks with an RQF, answers each DAT with ACK and writes the file only at an EOF, keeping its memory
// on RJC. It answers before the link's next tick.
struct HonestUnit {
  explicit HonestUnit(PluginHarness& harness) : h(harness) {}
  PluginHarness& h;
  std::vector<Bytes> memory;
  // The memory as it was when the last transfer began: the rack may be edited once it is idle,
  // while the link still judges what it received.
  std::vector<Bytes> dumped;
  bool ownEof = false, announce = false;
  enum class Role { kIdle, kAnnouncing, kSending, kLoading } role = Role::kIdle;
  std::size_t next = 0;
  bool eofSent = false;
  std::vector<Bytes> sent;      // the DATs of this transfer, as sent (what a loop or merger repeats)
  std::vector<Bytes> incoming;  // a load so far
  std::vector<Bytes> armed;     // the file the link was last given to play
  int loads = 0;

  void Send(const Bytes& m) { h.MidiPorts().Deliver(kUnitOut, m); }
  void SendNext() {
    if (next < memory.size()) {
      sent.push_back(memory[next++]);
      Send(sent.back());
    } else if (ownEof && !eofSent) {
      eofSent = true;
      Send(Short(0x45, 0));
    } else if (ownEof) {
      role = Role::kIdle;  // the final ACK
    }
  }
  void Answer() {
    for (const Bytes& m : h.MidiPorts().TakeSent(kUnitIn)) {
      ASSERT_TRUE(mkslink::ParseHandshakeMessage(m.data(), static_cast<int>(m.size())).ok);
      if (m[3] != 0) continue;  // another unit's
      switch (m[2]) {
        case 0x41:  // the link asks for the memory
          if (role != Role::kIdle) {
            Send(Short(0x4F, 0));
            break;
          }
          next = 0, eofSent = false, sent.clear(), dumped = memory;
          role = announce ? Role::kAnnouncing : Role::kSending;
          if (announce)
            Send({0xF0, 0x41, 0x40, 0x00, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7});
          else
            SendNext();
          break;
        case 0x43:
          if (role == Role::kAnnouncing) role = Role::kSending;
          if (role == Role::kSending) SendNext();
          break;
        case 0x42:
          if (role != Role::kLoading) break;
          incoming.push_back(m);
          Send(Short(0x43, 0));
          break;
        case 0x45:
          if (role == Role::kLoading) {
            ASSERT_EQ(incoming, armed) << "a load is written only whole";
            ++loads;
            Send(Short(0x43, 0));
          }
          role = Role::kIdle;
          break;
        case 0x4E:
          if (role == Role::kSending) Send(Short(0x4F, 0));
          role = Role::kIdle;
          break;
        case 0x4F:
          role = Role::kIdle;  // a load is dropped, its memory kept
          break;
        default:
          break;
      }
    }
  }
};

std::vector<Bytes> RandomMemory(std::mt19937& rng) {
  std::vector<Bytes> m;
  const unsigned kind = rng() % 4;  // different, all equal (initialised), some equal neighbours, equal apart
  for (int k = 0; k < 16; ++k)
    m.push_back(
        MakeDat(0, true, static_cast<std::uint8_t>(kind == 1 ? 0 : k * 7 + static_cast<int>(rng() % 3))));
  if (kind >= 2) {
    const std::size_t at = rng() % 15, to = kind == 2 ? at + 1 : rng() % 16;
    m[to] = m[at];
  }
  return m;
}

bool HasEqualNeighbours(const std::vector<Bytes>& m) {
  for (std::size_t i = 1; i < m.size(); ++i)
    if (m[i] == m[i - 1]) return true;
  return false;
}

TEST(BulkDumpFuzz, AnHonestUnitsBackupIsItsMemory) {
  PluginHarness h = MakeMorvaHarness();
  Linked(h);
  M(h).SetLinkClock([&h] { return h.Loop().NowMs(); });
  std::mt19937 rng(0x5EEDu);
  HonestUnit unit{h};
  unit.memory = RandomMemory(rng);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int steps = 0, kept = 0, keptEqualNeighbours = 0, refusedSurplus = 0;
  for (; steps < 100000 && std::chrono::steady_clock::now() < deadline; ++steps) {
    switch (rng() % 12) {
      case 0:
        M(h).HandlePresetAction(R"({"operation":"requestMksBulkDump"})");
        break;
      case 1:  // a merger doubles the unit's last DAT
        if (unit.role == HonestUnit::Role::kSending && !unit.sent.empty() && rng() % 4 == 0)
          unit.Send(unit.sent.back());
        break;
      case 2:  // a loop echoes an earlier one, late
        if (unit.role == HonestUnit::Role::kSending && !unit.sent.empty() && rng() % 4 == 0)
          unit.Send(unit.sent[rng() % unit.sent.size()]);
        break;
      case 3:  // another unit on the line
        if (rng() % 4 == 0) unit.Send(MakeDat(5, true, static_cast<std::uint8_t>(rng())));
        break;
      case 4:
        if (unit.role == HonestUnit::Role::kIdle) {
          unit.memory = RandomMemory(rng);
          unit.ownEof = rng() % 2 == 0;
          unit.announce = rng() % 2 == 0;
        }
        break;
      case 5: {  // the page arms a whole file
        Bytes file;
        unit.armed.clear();
        const std::uint8_t seed = static_cast<std::uint8_t>(rng());
        for (int k = 0; k < 16; ++k) {
          unit.armed.push_back(MakeDat(0, true, static_cast<std::uint8_t>(seed + k)));
          file.insert(file.end(), unit.armed.back().begin(), unit.armed.back().end());
        }
        M(h).HandlePresetAction(
            json{{"operation", "dumpMidFileStart"}, {"data", Base64Encode(file.data(), file.size())}}.dump());
        break;
      }
      case 6:  // a load started on the unit
        if (unit.role == HonestUnit::Role::kIdle) {
          unit.role = HonestUnit::Role::kLoading;
          unit.incoming.clear();
          unit.Send({0xF0, 0x41, 0x41, 0x00, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7});
        }
        break;
      case 7:
        if (rng() % 8 == 0) M(h).HandlePresetAction(R"({"operation":"dumpMidFileCancel"})");
        break;
      case 8: {  // time passes, up to 8 s, the unit answering as it goes
        const int ticks = 1 + static_cast<int>(rng() % 400);
        for (int i = 0; i < ticks; ++i) {
          h.Tick();
          unit.Answer();
        }
        break;
      }
      default:
        h.Tick();
        break;
    }
    unit.Answer();
    if (::testing::Test::HasFatalFailure()) return;
    for (const PageMessage& m : MessagesIn(h.TakeScripts())) {
      if (m.msgTag != presets::kPresetActionResultTag) continue;
      const json r = json::parse(m.Text());
      if (r.value("message", "").rfind("The MKS-80 sent ", 0) == 0) ++refusedSurplus;
      if (r.value("operation", "") != "mksBulkDumpAvailable") continue;
      Bytes memory;
      for (const Bytes& dat : unit.dumped) memory.insert(memory.end(), dat.begin(), dat.end());
      ASSERT_EQ(M(h).ReceivedDump(), memory) << "a kept backup is the unit's memory (step " << steps << ")";
      ++kept;
      keptEqualNeighbours += HasEqualNeighbours(unit.dumped);
      M(h).HandlePresetAction(R"({"operation":"mksBulkDumpFormatChoice","choice":"cancel"})");
      h.TakeScripts();
    }
  }
  EXPECT_GT(steps, 300);
  EXPECT_GT(kept, 0);
  EXPECT_GT(keptEqualNeighbours, 0) << "memories with equal neighbouring blocks were backed up";
  EXPECT_GT(refusedSurplus, 0) << "echoes were seen and nothing kept";
  EXPECT_GT(unit.loads, 0);
}

}  // namespace
}  // namespace mv7::test
