// The saved state: a full round trip is byte-exact, chunks that end early take the defaults of
// what is missing, damaged lengths and values change nothing they cannot read, and the JSON tail
// carries the LFO sync settings and their controllers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "plugin/state/StateTestSupport.h"

namespace mv7::test {
namespace {

using namespace params;

constexpr int kPrefix = 5;  // bytes another field of the host's chunk put before ours

// A saved chunk of a plug-in with random values, bank text and open link ports; `values`
// receives its parameter values.
ByteChunk SavedChunk(std::vector<double>& values, std::uint32_t seed = 7) {
  PluginHarness a = MakeMorvaHarness();
  RandomizeParams(a, seed);
  M(a).SetBankStateText(R"({"expandedTones":true,"view":"bank","name":"Ströme"})");
  M(a).SetOpenLinkPortNames("MKS In \xC3\xA9", "MKS Out");
  ByteChunk chunk;
  chunk.PutBytes("host!", kPrefix);
  EXPECT_TRUE(M(a).SaveState(chunk));
  values = ParamValues(a);
  return chunk;
}

bool SyncAtDefaults(PluginHarness& h) {
  for (const ParamKeyEntry& e : kStateSyncKeys) {
    const iplug::IParam* p = h.Api().ParamAt(e.paramIndex);
    const iplug::IParam* cc = h.Api().ParamAt(CcAssignIndex(e.paramIndex));
    if (!p || !cc || p->Value() != p->DefaultValue() || cc->Value() != -1.0) return false;
  }
  return true;
}

TEST(State, RoundTripRestoresEveryParameterTheBankStateAndThePorts) {
  std::vector<double> saved;
  const ByteChunk chunk = SavedChunk(saved);

  PluginHarness b = MakeMorvaHarness();
  EXPECT_EQ(M(b).LoadState(chunk, kPrefix), chunk.Size());
  EXPECT_EQ(ParamValues(b), saved);  // all 378, the sync settings through the tail
  EXPECT_EQ(M(b).BankStateText(), R"({"expandedTones":true,"view":"bank","name":"Ströme"})");
  const auto ports = M(b).PendingLinkPorts();
  EXPECT_EQ(ports.in, "MKS In \xC3\xA9");
  EXPECT_EQ(ports.out, "MKS Out");
  EXPECT_TRUE(ports.restore);
  EXPECT_TRUE(M(b).ExpandedTones());
  EXPECT_EQ(b.Api().MinHeight(), 1000);
  EXPECT_EQ(b.Api().EditorWidth(), 1180);
  EXPECT_EQ(b.Api().EditorHeight(), 760);
  EXPECT_TRUE(M(b).TakeResendAll());
  // The engines and the controller cache follow.
  EXPECT_EQ(M(b).CcCacheEntry(LFO2SyncDiv), static_cast<int>(saved[CcAssignIndex(LFO2SyncDiv)]));
  EXPECT_EQ(M(b).Rack().Slot(3)->Type(),
            static_cast<dsp::EffectType>(
                saved[SlotTypeIndex(3)] <= 12 ? static_cast<int>(saved[SlotTypeIndex(3)]) : 0));

  // Saving what was loaded gives the same bytes (the link ports are open again by then).
  M(b).SetOpenLinkPortNames(ports.in, ports.out);
  ByteChunk again;
  again.PutBytes("host!", kPrefix);
  ASSERT_TRUE(M(b).SaveState(again));
  EXPECT_EQ(again, chunk);
}

TEST(State, ChunkOfOnlyTheValueBlockAppliesThemAndDefaultsTheRest) {
  std::vector<double> saved;
  const ByteChunk full = SavedChunk(saved);
  ByteChunk chunk;
  chunk.PutBytes(full.Data(), kPrefix + 2896);

  PluginHarness b = MakeMorvaHarness();
  M(b).SetBankStateText(R"({"expandedTones":true})");
  RandomizeParams(b, 99);
  EXPECT_EQ(M(b).LoadState(chunk, kPrefix), kPrefix + 2896);
  for (int slot = 0; slot < plugin::kStateValueCount; ++slot) {
    const int i = plugin::StateValueParam(slot);
    EXPECT_EQ(b.Api().ParamAt(i)->Value(), saved[i]) << i;
  }
  EXPECT_EQ(M(b).BankStateText(), "");
  EXPECT_FALSE(M(b).ExpandedTones());
  EXPECT_EQ(b.Api().MinHeight(), 650);
  EXPECT_TRUE(SyncAtDefaults(b));
  EXPECT_FALSE(M(b).PendingLinkPorts().restore);
}

TEST(State, ChunkShorterThanTheValueBlockIsRefusedAndChangesNothing) {
  std::vector<double> saved;
  const ByteChunk full = SavedChunk(saved);
  PluginHarness b = MakeMorvaHarness();
  M(b).SetBankStateText("{\"keep\":1}");
  RandomizeParams(b, 99);
  (void)M(b).TakeResendAll();
  const std::vector<double> before = ParamValues(b);
  // Cut inside the values, one byte short of them, and a start position past the end.
  for (const int cut : {2000, plugin::kStateValueBytes - 1}) {
    ByteChunk chunk;
    chunk.PutBytes(full.Data() + kPrefix, cut);
    EXPECT_EQ(M(b).LoadState(chunk, 0), -1) << cut;
    EXPECT_EQ(M(b).LoadState(full, full.Size() - 4), -1) << cut;
    EXPECT_EQ(ParamValues(b), before) << cut;
    EXPECT_EQ(M(b).BankStateText(), "{\"keep\":1}");
    EXPECT_FALSE(M(b).TakeResendAll()) << "nothing changed, nothing to send to the page";
  }
}

TEST(State, NanInTheValueBlockKeepsThePreviousValue) {
  std::vector<double> saved;
  ByteChunk chunk = SavedChunk(saved);
  ByteChunk damaged;
  damaged.PutBytes(chunk.Data(), kPrefix + VCFCutoff * 8);
  damaged.Put(std::numeric_limits<double>::quiet_NaN());
  damaged.PutBytes(chunk.Data() + kPrefix + VCFCutoff * 8 + 8, chunk.Size() - kPrefix - VCFCutoff * 8 - 8);

  PluginHarness b = MakeMorvaHarness();
  const double before = b.Api().ParamAt(VCFCutoff)->Value();
  EXPECT_EQ(M(b).LoadState(damaged, kPrefix), damaged.Size());
  EXPECT_EQ(b.Api().ParamAt(VCFCutoff)->Value(), before);
  EXPECT_EQ(b.Api().ParamAt(VCFResonance)->Value(), saved[VCFResonance]);
}

TEST(State, DamagedLengthsCountAsMissingFields) {
  std::vector<double> saved;
  const ByteChunk good = SavedChunk(saved);
  const FieldPositions f = FindFields(good, kPrefix);
  ASSERT_EQ(f.end, good.Size());

  struct Field {
    const char* name;
    int position;
    int expectedReturn;
    bool bankKept, restore;
    const char* pendingIn;
    const char* pendingOut;
  };
  const Field fields[] = {
      {"bank state", f.bank, f.bank, false, false, "", ""},
      {"link input", f.in, f.in, true, false, "", ""},
      {"link output", f.out, f.out, true, true, "MKS In \xC3\xA9", ""},
      {"JSON tail", f.tail, f.tail, true, true, "MKS In \xC3\xA9", "MKS Out"},
  };
  for (const Field& field : fields) {
    const std::int32_t pastTheEnd = good.Size() - (field.position + 4) + 1;
    for (std::int32_t length : {-5, std::numeric_limits<std::int32_t>::max(), pastTheEnd}) {
      SCOPED_TRACE(std::string(field.name) + " length " + std::to_string(length));
      ByteChunk chunk = good;
      PokeInt32(chunk, field.position, length);
      PluginHarness b = MakeMorvaHarness();
      RandomizeParams(b, 5);
      EXPECT_EQ(M(b).LoadState(chunk, kPrefix), field.expectedReturn);
      EXPECT_EQ(b.Api().ParamAt(VCFCutoff)->Value(), saved[VCFCutoff]);  // the values apply
      EXPECT_EQ(M(b).BankStateText().empty(), !field.bankKept);
      const auto ports = M(b).PendingLinkPorts();
      EXPECT_EQ(ports.restore, field.restore);
      EXPECT_EQ(ports.in, field.pendingIn);
      EXPECT_EQ(ports.out, field.pendingOut);
      EXPECT_TRUE(SyncAtDefaults(b));
    }
  }
}

TEST(State, TailWithOnlyOneSyncValueDefaultsTheOthers) {
  PluginHarness b = MakeMorvaHarness();
  RandomizeParams(b, 3);
  M(b).ApplyStateJsonTail(R"({"params":{"upper.lfo1.syncDiv":0.5},"v":2})");
  EXPECT_EQ(b.Api().ParamAt(LFO1SyncDiv)->Value(), 11.0);  // round(0.5 x 21), "1/8"
  for (const ParamKeyEntry& e : kStateSyncKeys) {
    const iplug::IParam* p = b.Api().ParamAt(e.paramIndex);
    if (e.paramIndex != LFO1SyncDiv) {
      EXPECT_EQ(p->Value(), p->DefaultValue()) << e.key;
    }
    EXPECT_EQ(b.Api().ParamAt(CcAssignIndex(e.paramIndex))->Value(), -1.0) << e.key;
    EXPECT_EQ(M(b).CcCacheEntry(e.paramIndex), -1) << e.key;
  }
}

TEST(State, TailControllersMustBeWholeNumbersInRange) {
  struct Case {
    const char* tail;
    double expected;
  };
  const Case cases[] = {
      {R"({"ccMap":{"patch.lfo2Sync":64},"params":{}})", 64.0},
      {R"({"ccMap":{"patch.lfo2Sync":64.0},"params":{}})", -1.0},
      {R"({"ccMap":{"patch.lfo2Sync":200},"params":{}})", -1.0},
      {R"({"ccMap":{"patch.lfo2Sync":-3},"params":{}})", -1.0},
      {R"({"ccMap":{"patch.lfo2Sync":"64"},"params":{}})", -1.0},
      {R"({"ccMap":{"patch.lfo2Sync":64},"params":[]})", 64.0},
      {R"({"ccMap":[64],"params":{}})", -1.0},
      {R"(not json at all)", -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    PluginHarness b = MakeMorvaHarness();
    b.Api().ParamAt(CcAssignIndex(LFO2SyncOn))->Set(5.0);
    b.Api().ParamAt(LFO2SyncOn)->Set(1.0);
    M(b).ApplyStateJsonTail(c.tail);
    EXPECT_EQ(b.Api().ParamAt(CcAssignIndex(LFO2SyncOn))->Value(), c.expected);  // parameter 374
    EXPECT_EQ(M(b).CcCacheEntry(LFO2SyncOn), static_cast<int>(c.expected));
    EXPECT_EQ(b.Api().ParamAt(LFO2SyncOn)->Value(), 0.0);  // not in "params": its default
  }
}

TEST(State, WrittenTailIsCompactSortedAndListsOnlyAssignedControllers) {
  PluginHarness h = MakeMorvaHarness();
  const std::string plain = M(h).WriteStateJsonTail();
  EXPECT_EQ(plain.find(' '), std::string::npos);
  EXPECT_EQ(plain.rfind(R"({"params":{"lower.lfo1.sync":)", 0), 0u) << plain;
  EXPECT_EQ(plain.substr(plain.size() - 8), R"(},"v":2})");
  const auto parsed = nlohmann::json::parse(plain);
  EXPECT_EQ(parsed.size(), 2u);
  EXPECT_DOUBLE_EQ(parsed["params"]["patch.lfo2SyncDiv"].get<double>(), 8.0 / 21.0);

  h.Api().ParamAt(CcAssignIndex(LFO2SyncDiv))->Set(7.0);
  const std::string withCc = M(h).WriteStateJsonTail();
  EXPECT_EQ(withCc.rfind(R"({"ccMap":{"patch.lfo2SyncDiv":7},"params":{)", 0), 0u) << withCc;
}

TEST(State, BankStateWithExpandedTonesRaisesTheMinimumHeight) {
  PluginHarness h = MakeMorvaHarness();
  M(h).SetBankStateText(R"({"expandedTones":true})");
  EXPECT_EQ(h.Api().MinHeight(), 1000);
  M(h).SetBankStateText(R"({"expandedTones":"yes"})");
  EXPECT_EQ(h.Api().MinHeight(), 650);
  EXPECT_EQ(h.Api().MinWidth(), 910);
}

TEST(State, LoadWhileProcessingReachesTheEnginesAtTheNextBlock) {
  PluginHarness a = MakeMorvaHarness();
  a.Api().ParamAt(LowerLFO1SyncDiv)->Set(8.0);  // 1/4: 2 Hz at 120 BPM
  a.Api().ParamAt(LowerLFO1SyncOn)->Set(1.0);
  a.Api().ParamAt(Env1Attack)->SetNormalized(0.5);
  ByteChunk chunk;
  ASSERT_TRUE(M(a).SaveState(chunk));

  PluginHarness b = MakeMorvaHarness();
  b.Reset(48000.0, 64);
  const double before = M(b).Lower().Lfo1().RateHz();
  ASSERT_EQ(M(b).LoadState(chunk, 0), chunk.Size());
  EXPECT_EQ(M(b).Lower().Lfo1().RateHz(), before);  // nothing touched while a block may run
  b.RenderBlocks(1);
  EXPECT_NEAR(M(b).Lower().Lfo1().RateHz(), 2.0, 1e-9);
  EXPECT_DOUBLE_EQ(M(b).Upper().VoiceAt(0).Env(dsp::VoiceEnvelope::Env1Pitch).Attack(), 206.625);
}

}  // namespace
}  // namespace mv7::test
