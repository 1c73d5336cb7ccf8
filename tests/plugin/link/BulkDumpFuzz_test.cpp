// A seeded fuzz run, bounded in time, of both dump machines on the whole plug-in object: random
// handshake traffic from the unit (good and spoiled DATs, WSF, EOF, ACK, ERR, RJC, RQF, foreign
// bytes, the last DAT again, a whole memory with a DAT doubled or another unit's among it), the page's
// requests, arms with whole, damaged and cut payloads (plain and as MIDI files), cancels and format choices,
// and time jumps across the time-outs. The kept dump is always whole DATs, at most sixteen, of one unit, none
// the same as the one before it; everything sent to the unit is a well-formed handshake message; every page
// result is one the operations give. Also run under AddressSanitizer.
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
                                          "MKS-80 ended the dump without sending any DAT"};
  const char* prefixes[] = {"MKS-80 stopped sending after ",
                            "MKS-80 aborted the dump (",
                            "MKS-80 stopped answering after ",
                            "Damaged DAT frame ",
                            "Damaged MIDI file in payload (",
                            "MKS-80 ended the dump after ",
                            "MKS-80 started a new dump after ",
                            "Damaged dump payload: ",
                            "Dump payload holds "};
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
      // One unit, and no DAT taken twice in a row.
      ASSERT_EQ(kept[at + 3], kept[3]);
      if (at > 0)
        ASSERT_FALSE(std::equal(kept.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                kept.begin() + static_cast<std::ptrdiff_t>(at + 255),
                                kept.begin() + static_cast<std::ptrdiff_t>(at - 255 + 4)));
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

}  // namespace
}  // namespace mv7::test
