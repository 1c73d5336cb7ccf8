// Two Morva-7 links on one unit (a duplicated track, or the standalone program beside the
// plug-in): two plug-in objects on the fake MIDI system, each with the unit's ports open, and one
// small unit that hears both and reaches both. A backup or a restore is answered by the link that
// started it only, a dump the unit starts on its own is offered by one link, a transfer of one
// refuses the other's request, and the page hears that another link shares the unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "mkslink/DumpMachines.h"
#include "plugin/link/LinkFixture.h"
#include "presets/PresetActions.h"
#include "support/Base64.h"

namespace mv7::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;

Bytes Short(std::uint8_t op) { return {0xF0, 0x41, op, 0x00, 0x20, 0xF7}; }
Bytes FileMessage(std::uint8_t op) {
  return {0xF0, 0x41, op, 0x00, 0x20, 'M', 'K', 'S', '-', '8', '0', 0x00, 0xF7};
}

// The unit on a line both links hear: it sends its memory one DAT per ACK (each ACK it hears
// moves it on, as a real unit does) and its own EOF, or loads a file one ACK per DAT. An RJC it
// hears ends what it does.
struct SharedUnit {
  std::vector<PluginHarness*> links;
  std::vector<Bytes> memory;
  std::size_t next = 0;
  bool sending = false, loading = false;
  int holdAfter = -1;  // a slow unit: this many DATs, then none until Resume
  int loaded = 0;
  std::vector<Bytes> heard;

  SharedUnit() {
    for (int i = 0; i < mkslink::kBulkDumpDats; ++i)
      memory.push_back(MakeDat(0, true, static_cast<std::uint8_t>(i * 5)));
  }
  void Send(const Bytes& m) {
    for (PluginHarness* h : links) h->MidiPorts().Deliver(kUnitOut, m);
  }
  void SendNext() {
    if (!sending || static_cast<int>(next) == holdAfter) return;
    if (next < memory.size()) {
      Send(memory[next++]);
      return;
    }
    Send(Short(0x45));
    sending = false;
  }
  void Answer() {
    for (PluginHarness* h : links) {
      for (const Bytes& m : h->MidiPorts().TakeSent(kUnitIn)) {
        heard.push_back(m);
        switch (m[2]) {
          case 0x41:  // RQF: the memory, one DAT per ACK
            sending = true;
            next = 0;
            SendNext();
            break;
          case 0x43:
            SendNext();
            break;
          case 0x42:
            if (!loading) break;
            ++loaded;
            Send(Short(0x43));
            break;
          case 0x45:
            if (!loading) break;
            loading = false;
            Send(Short(0x43));
            break;
          case 0x4F:
            sending = loading = false;
            break;
          default:
            break;
        }
      }
    }
  }
  // LOAD pressed on the unit: it asks for a file.
  void Load() {
    loading = true;
    loaded = 0;
    Send(FileMessage(0x41));
  }
  // The unit dumps on its own: WSF, then a DAT per ACK.
  void DumpUnasked() {
    sending = true;
    next = 0;
    Send(FileMessage(0x40));
  }
  void Resume() {
    holdAfter = -1;
    SendNext();
  }
  int Heard(std::uint8_t op) const {
    return static_cast<int>(
        std::count_if(heard.begin(), heard.end(), [op](const Bytes& m) { return m[2] == op; }));
  }
};

void Action(PluginHarness& h, const json& request) { M(h).HandlePresetAction(request.dump()); }

const json kDumpAvailable = {{"operation", "mksBulkDumpAvailable"},
                             {"status", "ok"},
                             {"datMessages", 16},
                             {"sourceName", "MKS-80 MIDI dump"}};
const json kRestored = {{"operation", "dumpMidFileStart"}, {"status", "ok"}, {"datMessages", 16}};

struct TwoLinks {
  PluginHarness a = MakeMorvaHarness();
  PluginHarness b = MakeMorvaHarness();
  SharedUnit unit;
  std::vector<json> resultsA, resultsB;

  TwoLinks() {
    for (PluginHarness* h : {&a, &b}) {
      Linked(*h);
      M(*h).SetLinkClock([h] { return h->Loop().NowMs(); });
      unit.links.push_back(h);
    }
  }
  // Ticks both (the unit answering) for `ticks`, or until `done`; the page results are kept.
  void Run(int ticks, const std::function<bool()>& done = {}) {
    for (int i = 0; i < ticks; ++i) {
      a.Tick();
      b.Tick();
      unit.Answer();
      for (json& r : Results(a)) resultsA.push_back(std::move(r));
      for (json& r : Results(b)) resultsB.push_back(std::move(r));
      if (done && done()) return;
    }
  }
  json Restore() const {
    Bytes all;
    for (const Bytes& m : unit.memory) all.insert(all.end(), m.begin(), m.end());
    return {
        {"operation", "dumpMidFileStart"}, {"data", Base64Encode(all.data(), all.size())}, {"datCount", 16}};
  }
};

TEST(TwoLinks, EachTransferIsAnsweredByTheLinkThatStartedIt) {
  TwoLinks rig;
  for (const bool fromA : {true, false}) {
    SCOPED_TRACE(fromA ? "from the first" : "from the second");
    PluginHarness& self = fromA ? rig.a : rig.b;
    std::vector<json>& own = fromA ? rig.resultsA : rig.resultsB;
    std::vector<json>& other = fromA ? rig.resultsB : rig.resultsA;

    // A backup: one RQF, one ACK for each DAT and for the unit's EOF.
    rig.unit.heard.clear();
    Action(self, {{"operation", "requestMksBulkDump"}});
    rig.Run(400, [&] { return !own.empty(); });
    rig.Run(60);  // whatever else would come
    EXPECT_EQ(own, std::vector<json>{kDumpAvailable});
    EXPECT_EQ(other, std::vector<json>{});
    EXPECT_EQ(rig.unit.Heard(0x41), 1);
    EXPECT_EQ(rig.unit.Heard(0x43), 17);
    EXPECT_EQ(rig.unit.Heard(0x4F), 0);
    own.clear();
    other.clear();

    // A restore: the unit's RQF is answered by the armed link alone, never with RJC.
    rig.unit.heard.clear();
    Action(self, rig.Restore());
    rig.unit.Load();
    rig.Run(400, [&] { return !own.empty(); });
    rig.Run(60);
    EXPECT_EQ(own, std::vector<json>{kRestored});
    EXPECT_EQ(other, std::vector<json>{});
    EXPECT_EQ(rig.unit.loaded, 16);
    EXPECT_EQ(rig.unit.Heard(0x42), 16);
    EXPECT_EQ(rig.unit.Heard(0x45), 1);
    EXPECT_EQ(rig.unit.Heard(0x4F), 0);
    own.clear();
    other.clear();
  }
}

TEST(TwoLinks, AnUnaskedDumpIsOfferedOnceAndALoadRefusedOnce) {
  TwoLinks rig;
  rig.unit.DumpUnasked();
  rig.Run(400, [&] { return !rig.resultsA.empty() || !rig.resultsB.empty(); });
  rig.Run(60);
  EXPECT_EQ(rig.resultsA.size() + rig.resultsB.size(), 1u);
  for (const json& r : rig.resultsA.empty() ? rig.resultsB : rig.resultsA) EXPECT_EQ(r, kDumpAvailable);
  EXPECT_EQ(rig.unit.Heard(0x43), 18);  // the WSF, 16 DATs, the EOF

  // LOAD on the unit with nothing armed anywhere: refused once.
  rig.unit.heard.clear();
  rig.unit.Load();
  rig.Run(5);
  EXPECT_EQ(rig.unit.Heard(0x4F), 1);

  // The link that offered it closes its input: the other one takes the next unasked dump.
  PluginHarness& offered = rig.resultsA.empty() ? rig.b : rig.a;
  std::vector<json>& stays = rig.resultsA.empty() ? rig.resultsA : rig.resultsB;
  M(offered).MidiPortSelect(R"({"direction":"in","name":""})");
  rig.resultsA.clear();
  rig.resultsB.clear();
  rig.unit.heard.clear();
  rig.unit.DumpUnasked();
  rig.Run(400, [&] { return !stays.empty(); });
  EXPECT_EQ(stays, std::vector<json>{kDumpAvailable});
  EXPECT_EQ(rig.unit.Heard(0x43), 18);
}

// A backup that ended (the unit silent for 5 s), then the unit goes on: its rest is refused by the
// link whose backup it was, once, and becomes no backup anywhere.
TEST(TwoLinks, TheRestOfAnEndedBackupIsRefusedByItsOwnLinkOnly) {
  TwoLinks rig;
  rig.unit.holdAfter = 5;
  Action(rig.b, {{"operation", "requestMksBulkDump"}});
  rig.Run(400, [&] { return !rig.resultsB.empty(); });
  ASSERT_EQ(rig.resultsB.size(), 1u);
  EXPECT_EQ(rig.resultsB[0]["message"], "MKS-80 stopped sending after 5 of 16 DATs");
  rig.unit.heard.clear();
  rig.unit.sending = true;  // it did not take our EOF: it goes on
  rig.unit.Resume();
  rig.Run(60);
  EXPECT_EQ(rig.unit.Heard(0x4F), 1);
  EXPECT_EQ(rig.unit.Heard(0x43), 0);
  EXPECT_EQ(rig.resultsA, std::vector<json>{});
  EXPECT_EQ(rig.resultsB.size(), 1u);
}

TEST(TwoLinks, ATransferOfOneRefusesTheOthersRequest) {
  TwoLinks rig;
  Action(rig.a, rig.Restore());
  rig.unit.heard.clear();
  Action(rig.b, {{"operation", "requestMksBulkDump"}});
  rig.Run(2);
  EXPECT_EQ(rig.resultsB, std::vector<json>{json({{"operation", "requestMksBulkDump"},
                                                  {"status", "error"},
                                                  {"message", mkslink::kAnotherLinkTransfers},
                                                  {"datMessages", 0}})});
  EXPECT_EQ(rig.unit.Heard(0x41), 0);  // no RQF reached the unit
  Action(rig.b, rig.Restore());
  rig.Run(2);
  ASSERT_EQ(rig.resultsB.size(), 2u);
  EXPECT_EQ(rig.resultsB[1]["message"], mkslink::kAnotherLinkTransfers);

  // Once the first link's file is cancelled, the second one's request goes out.
  Action(rig.a, {{"operation", "dumpMidFileCancel"}});
  rig.resultsB.clear();
  Action(rig.b, {{"operation", "requestMksBulkDump"}});
  rig.Run(400, [&] { return !rig.resultsB.empty(); });
  EXPECT_EQ(rig.resultsB, std::vector<json>{kDumpAvailable});
}

TEST(TwoLinks, ThePageHearsThatAnotherLinkSharesTheUnit) {
  PluginHarness a = MakeMorvaHarness();
  Linked(a);
  PluginHarness b = MakeMorvaHarness();
  NameLinkPorts(b);
  Ready(b);
  M(b).MidiPortSelect(std::string(R"({"direction":"in","name":")") + kUnitOut + "\"}");
  const auto listsB = PortLists(b.TakeScripts());
  ASSERT_EQ(listsB.size(), 1u);
  EXPECT_EQ(listsB[0].value("sharedLink", false), true) << listsB[0].dump();

  // The first link hears of it within its once-a-second watch, and again when it is alone.
  const auto watch = [&a] {
    std::vector<nlohmann::json> lists;
    for (int i = 0; i < 60; ++i) {
      a.Tick();
      for (auto& l : PortLists(a.TakeScripts())) lists.push_back(std::move(l));
    }
    return lists;
  };
  auto lists = watch();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].value("sharedLink", false), true);
  M(b).MidiPortSelect(R"({"direction":"in","name":""})");
  lists = watch();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_FALSE(lists[0].contains("sharedLink"));
}

}  // namespace
}  // namespace mv7::test
