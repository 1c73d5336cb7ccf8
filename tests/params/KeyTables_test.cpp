// The key tables and the routines that apply, default, write and migrate keyed objects,
// driven through a fake host that records every parameter change.
#include "params/ParamKeyTables.h"

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "params/ParamDeclarations.h"
#include "params/ParamId.h"

using namespace mv7::params;
using nlohmann::json;

namespace {

// Hosts a full set of declared parameters. Each change goes through SetNormalized, so it is
// snapped and clamped like a real parameter, and each call is recorded in order. Tests can then
// check which indices were set, with what values and in what sequence.
class FakeHost : public ParamSink {
 public:
  FakeHost() : params(kNumParams) { DeclareAllParams(params); }
  void SetParamValue(int index, double normalized) override {
    params[static_cast<size_t>(index)].SetNormalized(normalized);
    calls.emplace_back(index, normalized);
  }
  // Indices outside the declared set give null rather than an element of the vector.
  const iplug::IParam* ParamAt(int index) const override {
    return index >= 0 && index < kNumParams ? &params[static_cast<size_t>(index)] : nullptr;
  }
  // Reads the normalised value after the parameter has applied its own snapping and clamping.
  double Norm(int index) const { return params[static_cast<size_t>(index)].NormalizedValue(); }

  std::vector<iplug::IParam> params;
  std::vector<std::pair<int, double>> calls;
};

// Searches the table linearly for an exact key and returns -1 when the key is absent.
int IndexOf(ParamKeyTable table, const char* key) {
  for (const auto& e : table)
    if (std::string(e.key) == key) return e.paramIndex;
  return -1;
}

}  // namespace

TEST(ParamKeyTables, TablesHaveTheirLayout) {
  // Tone keys follow the tone offsets.
  for (int o = 0; o < kToneParamCount; ++o) EXPECT_EQ(kToneParamKeys[o].paramIndex, kUpperToneBase + o);
  EXPECT_STREQ(kToneParamKeys[0].key, "rev.select");
  EXPECT_STREQ(kToneParamKeys[12].key, "vcf.cutoff");
  EXPECT_STREQ(kToneParamKeys[21].key, "env1.attack");
  EXPECT_STREQ(kToneParamKeys[45].key, "sync.mode");
  EXPECT_STREQ(kToneParamKeys[48].key, "eg.reset");

  // Patch keys: the 33 patch entries, then slot by slot type and P0..P7.
  const struct {
    const char* key;
    int index;
  } patch[] = {
      {"patch.keyMode", 3},
      {"patch.lfo2Mode", 16},
      {"patch.lower.octaveShift", 170},
      {"patch.lower.lfo2Mode", 180},
      {"patch.lfo2Sync", 185},
      {"patch.lower.lfo2SyncDiv", 188},
      {"patch.tune", 1},
      {"patch.dynamicsSens", 2},
      {"patch.volume", 168},
      {"patch.stereoMode", 169},
      {"patch.fx1.type", 117},
      {"patch.fx2.p5", 132},
      {"patch.fx5.p7", 161},
      {"patch.fx4.type", 144},
  };
  // The patch table maps key names, not positions, so these checks look keys up by name.
  for (const auto& c : patch) EXPECT_EQ(IndexOf(kPatchParamKeys, c.key), c.index) << c.key;
  EXPECT_EQ(IndexOf(kPatchParamKeys, "patch.masterVolume"), -1);
  // The 33 entries without effects occupy positions 0..32, and the effect entries start at 33.
  EXPECT_STREQ(kPatchParamKeys[32].key, "patch.stereoMode");
  EXPECT_STREQ(kPatchParamKeys[33].key, "patch.fx1.type");
  // Positions 33..77 are 45 entries, 5 slots of 9 (a type and P0..P7), and each maps to the next
  // consecutive index starting at Slot1Type.
  for (int e = kPatchKeysWithoutEffects; e < 78; ++e)
    EXPECT_EQ(kPatchParamKeys[e].paramIndex, Slot1Type + (e - kPatchKeysWithoutEffects)) << e;
  for (int e = 0; e < kPatchKeysWithoutEffects; ++e) {  // no effect slot among the first 33
    EXPECT_TRUE(kPatchParamKeys[e].paramIndex < Slot1Type || kPatchParamKeys[e].paramIndex > Slot5Param7)
        << e;
  }

  // Eight consecutive state sync keys start at LFO1SyncOn. Position 3, for example, is the lower
  // part's sync division.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(kStateSyncKeys[k].paramIndex, LFO1SyncOn + k);
  EXPECT_STREQ(kStateSyncKeys[3].key, "lower.lfo1.syncDiv");
  for (int k = 0; k < 4; ++k) EXPECT_EQ(kLfo2SyncKeys[k].paramIndex, LFO2SyncOn + k);
  EXPECT_STREQ(kToneSyncKeys[1].key, "lfo1.syncDiv");
  EXPECT_EQ(kToneSyncKeys[1].paramIndex, LFO1SyncDiv);

  // Within a table a key and an index appear once.
  for (ParamKeyTable t : {ParamKeyTable(kPatchParamKeys), ParamKeyTable(kToneParamKeys),
                          ParamKeyTable(kStateSyncKeys), ParamKeyTable(kLfo2SyncKeys)}) {
    std::set<std::string> keys;
    std::set<int> indices;
    for (const auto& e : t) {
      EXPECT_TRUE(keys.insert(e.key).second) << e.key;
      EXPECT_TRUE(indices.insert(e.paramIndex).second) << e.key;
    }
  }
}

TEST(ParamKeyTables, OutOfRangeNumbersAreClampedIntoTheLowerPart) {
  FakeHost host;
  const double upperCutoff = host.Norm(VCFCutoff);
  json changes = json::object();
  const json tone = {{"vcf.cutoff", 1.5}, {"vcf.resonance", -2}, {"vco1.range", 1u}};
  // A count of 49 with an offset of 49 applies the tone table to the lower part, so upper index i
  // becomes i + 49 (the cutoff, 29, becomes 78). All three keys are numbers, so 3 are applied. 1.5
  // clamps to 1, -2 clamps to 0, and an unsigned 1 counts as a number.
  EXPECT_EQ(ApplyKeyedParams(host, tone, kToneParamKeys, 49, 49, changes), 3);
  EXPECT_EQ(host.Norm(VCFCutoff + 49), 1.0);
  EXPECT_NEAR(host.params[VCFCutoff + 49].Value(), 30000, 1e-6);
  EXPECT_EQ(host.Norm(VCFResonance + 49), 0.0);
  EXPECT_EQ(host.Norm(VCO1Range + 49), 1.0);
  EXPECT_EQ(host.Norm(VCFCutoff), upperCutoff);  // the upper part is untouched
  ASSERT_TRUE(changes.contains("78"));
  EXPECT_TRUE(changes["78"].is_number_float());
  // The changes are keyed by decimal index and hold the clamped normalised value as a float (1.0,
  // not 1).
  EXPECT_EQ(changes.dump(), R"({"70":1.0,"78":1.0,"79":0.0})");
  // Applied in table order, whatever the object's order.
  const std::vector<std::pair<int, double>> order = {{70, 1.0}, {78, 1.0}, {79, 0.0}};
  EXPECT_EQ(host.calls, order);
}

TEST(ParamKeyTables, MembersThatAreNotNumbersAreSkipped) {
  FakeHost host;
  json changes = json::object();
  const json tone = {{"vcf.cutoff", "0.5"},         {"vcf.resonance", true},
                     {"vco1.range", nullptr},       {"vco1.wave", json::array({0.5})},
                     {"vco2.wave", json::object()}, {"VCF.CUTOFF", 0.5}};
  EXPECT_EQ(ApplyKeyedParams(host, tone, kToneParamKeys, 49, 0, changes), 0);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(changes.empty());

  // A document that is not an object applies no key at all.
  for (const json& notObject : {json(nullptr), json("text"), json::array({1, 2}), json(0.5)}) {
    EXPECT_EQ(ApplyKeyedParams(host, notObject, kToneParamKeys, 49, 0, changes), 0);
  }
  EXPECT_TRUE(host.calls.empty());
}

TEST(ParamKeyTables, ToneSyncKeysFallBackToTheirDefaults) {
  {
    FakeHost host;
    host.SetParamValue(LowerLFO1SyncOn, 1);
    host.SetParamValue(LowerLFO1SyncDiv, 0);
    host.calls.clear();
    json changes = json::object();
    // The count 3 is the one tone key plus the two lower sync keys. Those keys are absent, so they
    // are reset to their defaults: sync off, and the division at 8 / 21.
    EXPECT_EQ(ApplyToneParams(host, json{{"vcf.cutoff", 0.25}}, 49, changes), 3);
    EXPECT_EQ(host.Norm(LowerLFO1SyncOn), 0.0);
    EXPECT_DOUBLE_EQ(host.Norm(LowerLFO1SyncDiv), 8.0 / 21.0);
    EXPECT_DOUBLE_EQ(changes["184"].get<double>(), 8.0 / 21.0);
    EXPECT_FALSE(changes.contains("181"));  // the upper pair is not the lower part's
  }
  {
    FakeHost host;
    json changes = json::object();
    // A sync key that is present keeps its value (1), while the missing division takes its
    // default; the two together give the count 2.
    EXPECT_EQ(ApplyToneParams(host, json{{"lfo1.sync", 1}}, 49, changes), 2);
    EXPECT_EQ(host.Norm(LowerLFO1SyncOn), 1.0);
    EXPECT_DOUBLE_EQ(host.Norm(LowerLFO1SyncDiv), 8.0 / 21.0);
  }
  {
    FakeHost host;
    json changes = json::object();
    EXPECT_EQ(ApplyToneParams(host, json{{"lfo1.syncDiv", 1}}, 0, changes), 2);
    // A normalised 1 for the division gives its maximum real value of 21, while the absent sync
    // on-switch takes its default of 0.
    EXPECT_EQ(host.params[LFO1SyncDiv].Value(), 21);
    EXPECT_EQ(host.params[LFO1SyncOn].Value(), 0);
  }
  {
    // Not an object: no tone key applies, but both sync keys take their defaults.
    FakeHost host;
    json changes = json::object();
    EXPECT_EQ(ApplyToneParams(host, json("tone"), 0, changes), 2);
    EXPECT_EQ(changes.size(), 2u);
  }
}

TEST(ParamKeyTables, DefaultsOnlyForMissingNumbers) {
  FakeHost host;
  for (int i = LFO2SyncOn; i <= LowerLFO2SyncDiv; ++i) host.SetParamValue(i, 1);
  host.calls.clear();
  json changes = json::object();
  const json patch = {{"patch.lfo2Sync", 1}, {"patch.lfo2SyncDiv", "3"}};
  // Only keys whose members are not numbers are defaulted, here 3 of the 4 table entries. A count
  // of 0 then touches nothing.
  EXPECT_EQ(ApplyKeyedParamDefaults(host, patch, kLfo2SyncKeys, 4, 0, changes), 3);
  EXPECT_EQ(host.Norm(LFO2SyncOn), 1.0);                 // present: kept
  EXPECT_DOUBLE_EQ(host.Norm(LFO2SyncDiv), 8.0 / 21.0);  // a string counts as missing
  EXPECT_EQ(host.Norm(LowerLFO2SyncOn), 0.0);
  EXPECT_DOUBLE_EQ(host.Norm(LowerLFO2SyncDiv), 8.0 / 21.0);
  EXPECT_EQ(ApplyKeyedParamDefaults(host, patch, kLfo2SyncKeys, 0, 0, changes), 0);
}

TEST(ParamKeyTables, WrittenDefaultsOfAPatch) {
  FakeHost host;
  // The written object maps each key to the current normalised value at index + offset.
  const json out = WriteKeyedParams(host, kPatchParamKeys, 78, 0);
  ASSERT_EQ(out.size(), 78u);
  EXPECT_DOUBLE_EQ(out["patch.lfo2SyncDiv"].get<double>(), 8.0 / 21.0);
  // A split point of 60 on the range 21..108 normalises to (60 - 21) / 87.
  EXPECT_DOUBLE_EQ(out["patch.splitPoint"].get<double>(), (60.0 - 21.0) / 87.0);
  EXPECT_DOUBLE_EQ(out["patch.assignMode"].get<double>(), 0.75);
  EXPECT_DOUBLE_EQ(out["patch.volume"].get<double>(), 0.5);
  EXPECT_TRUE(out["patch.fx3.type"].is_number_float());
  EXPECT_EQ(WriteKeyedParams(host, kPatchParamKeys, kPatchKeysWithoutEffects, 0).size(), 33u);
  // The count is limited to the table's size, and a negative count gives an empty object.
  EXPECT_EQ(WriteKeyedParams(host, kPatchParamKeys, 500, 0).size(), 78u);  // never past the table
  EXPECT_EQ(WriteKeyedParams(host, kPatchParamKeys, -1, 0).size(), 0u);
  // A lower tone is read from the lower part.
  host.SetParamValue(VCFCutoff + 49, 0.25);
  EXPECT_DOUBLE_EQ(WriteKeyedParams(host, kToneParamKeys, 49, 49)["vcf.cutoff"].get<double>(), 0.25);
}

// What a document writes, a document reads back: every key of a patch and both tones.
TEST(ParamKeyTables, WriteThenApplyRestoresEveryValue) {
  FakeHost source;
  int n = 0;
  // Gives 0, 0.37, 0.74, 0.10 and so on: (n * 37) mod 101 divided by 100 always stays within 0..1
  // while scattering the values.
  auto knob = [&n] { return ((n++ * 37) % 101) / 100.0; };
  for (const auto& e : kPatchParamKeys) source.SetParamValue(e.paramIndex, knob());
  for (int part : {0, 49})
    for (const auto& e : kToneParamKeys) source.SetParamValue(e.paramIndex + part, knob());
  // An offset of 2 moves the tone sync pair onto the lower part's sync pair.
  for (const auto& e : kToneSyncKeys) source.SetParamValue(e.paramIndex + 2, knob());

  const json patch = WriteKeyedParams(source, kPatchParamKeys, 78, 0);
  const json upper = WriteKeyedParams(source, kToneParamKeys, 49, 0);
  json lower = WriteKeyedParams(source, kToneParamKeys, 49, 49);
  // The lower sync values are merged into the lower tone object, where ApplyToneParams with part
  // 49 reads them.
  lower.update(WriteKeyedParams(source, kToneSyncKeys, 2, 2));
  // Round-tripped through text, as a document would be.
  const json patchText = json::parse(patch.dump()), upperText = json::parse(upper.dump()),
             lowerText = json::parse(lower.dump());

  FakeHost target;
  json changes = json::object();
  EXPECT_EQ(ApplyKeyedParams(target, patchText, kPatchParamKeys, 78, 0, changes), 78);
  // Each tone applies 49 keys plus its 2 sync keys.
  EXPECT_EQ(ApplyToneParams(target, upperText, 0, changes), 49 + 2);
  EXPECT_EQ(ApplyToneParams(target, lowerText, 49, changes), 49 + 2);
  for (int i = 0; i < kNumSynthParams; ++i)
    EXPECT_NEAR(target.Norm(i), source.Norm(i), 1e-12) << source.params[i].Name();
  for (int i = 0; i < kNumSynthParams; ++i) {  // curves are inverted to rounding, not bits
    const double v = source.params[i].Value();
    EXPECT_NEAR(target.params[i].Value(), v, 1e-12 * (1 + std::fabs(v))) << source.params[i].Name();
  }
}

TEST(ParamKeyTables, EffectChainLockKeepsTheFirst33) {
  FakeHost host;
  json changes = json::object();
  const json patch = {{"patch.keyMode", 1}, {"patch.fx1.type", 1}, {"patch.fx5.p7", 1}};
  // A count of 33 stops before the effect entries, so only keyMode is applied. A normalised 1
  // gives index 3, the last entry of Key Mode.
  EXPECT_EQ(ApplyKeyedParams(host, patch, kPatchParamKeys, kPatchKeysWithoutEffects, 0, changes), 1);
  EXPECT_EQ(host.params[KeyMode].Value(), 3);
  EXPECT_EQ(host.params[Slot1Type].Value(), 0);
  EXPECT_EQ(host.params[Slot5Param7].Value(), 0);
}

TEST(ParamKeyTables, OldPatchesGiveTheLowerPartTheUpperPatchBlock) {
  FakeHost host;
  json changes = json::object();
  const json old = {{"patch.assignMode", 0.25}, {"patch.portamentoTime", 0.9}, {"patch.lfo2Rate", 1}};
  ApplyKeyedParams(host, old, kPatchParamKeys, 78, 0, changes);
  // The old patch has no lower block, so the upper patch block OctaveShift..LFO2Mode is copied to
  // the lower indices and each copied value is recorded in changes.
  MigrateLowerPatchParams(host, old, changes);
  for (int i = OctaveShift; i <= LFO2Mode; ++i) {
    EXPECT_EQ(host.params[i + kLowerPatchOffset].Value(), host.params[i].Value()) << i;
    EXPECT_TRUE(changes.contains(std::to_string(i + kLowerPatchOffset))) << i;
  }
  EXPECT_EQ(host.params[LowerAssignMode].Value(), 1);
  // The lower values follow the upper values taken from the old keys: 0.9 gives 965, and a
  // normalised 1 gives a rate of 16.
  EXPECT_EQ(host.params[LowerPortamentoTime].Value(), 965);
  EXPECT_EQ(host.params[LowerLFO2Rate].Value(), 16);

  // A patch that has its own lower block, or no object at all, migrates nothing.
  FakeHost other;
  other.SetParamValue(AssignMode, 0);
  other.calls.clear();
  // Any lower key that is present blocks the migration. An array is not an object, so it blocks
  // the migration as well.
  MigrateLowerPatchParams(other, json{{"patch.lower.octaveShift", 0.5}}, changes);
  MigrateLowerPatchParams(other, json::array(), changes);
  EXPECT_TRUE(other.calls.empty());
}
