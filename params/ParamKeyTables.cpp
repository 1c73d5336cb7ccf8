/*
 * Holds the key tables and the routines that move keyed normalised values between JSON objects and
 * the parameters. Reading walks the first `count` entries of a table, looks up each key in the
 * object, clamps a number to 0..1, adds the caller's index offset, sets the result through the
 * ParamSink and records it in the shared `changes` object. Writing walks the same entries the
 * other way. ApplyToneParams chains three such passes. MigrateLowerPatchParams reads values the
 * sink already holds, so it copies whatever the upper block has at the moment it runs.
 */
#include "params/ParamKeyTables.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "dsp/voice/Clamp.h"
#include "params/ParamId.h"

namespace mv7::params {

// Entries 0..32 are what a caller gets with count kPatchKeysWithoutEffects: 3..16, the lower block
// 170..180, the LFO-2 sync settings 185..188, then 1, 2, 168 and 169. Index 0 has no key here.
// Appending at the end keeps those first 33 unchanged; inserting before entry 33 would move an
// effect key into that prefix.
const std::array<ParamKeyEntry, 78> kPatchParamKeys = {{
    // Patch parameters of both parts, without the effect chain (entries 0..32).
    {3, "patch.keyMode"},
    {4, "patch.splitPoint"},
    {5, "patch.balance"},
    {6, "patch.octaveShift"},
    {7, "patch.assignMode"},
    {8, "patch.unisonDetune"},
    {9, "patch.holdMode"},
    {10, "patch.portamentoTime"},
    {11, "patch.bendRange"},
    {12, "patch.vco1BendMode"},
    {13, "patch.vco2BendMode"},
    {14, "patch.aftertouchSensitivity"},
    {15, "patch.lfo2Rate"},
    {16, "patch.lfo2Mode"},
    {170, "patch.lower.octaveShift"},
    {171, "patch.lower.assignMode"},
    {172, "patch.lower.unisonDetune"},
    {173, "patch.lower.holdMode"},
    {174, "patch.lower.portamentoTime"},
    {175, "patch.lower.bendRange"},
    {176, "patch.lower.vco1BendMode"},
    {177, "patch.lower.vco2BendMode"},
    {178, "patch.lower.aftertouchSensitivity"},
    {179, "patch.lower.lfo2Rate"},
    {180, "patch.lower.lfo2Mode"},
    {185, "patch.lfo2Sync"},
    {186, "patch.lfo2SyncDiv"},
    {187, "patch.lower.lfo2Sync"},
    {188, "patch.lower.lfo2SyncDiv"},
    {1, "patch.tune"},
    {2, "patch.dynamicsSens"},
    {168, "patch.volume"},
    {169, "patch.stereoMode"},
    // The effect chain (entries 33..77): per slot its type, then P0..P7.
    {117, "patch.fx1.type"},
    {118, "patch.fx1.p0"},
    {119, "patch.fx1.p1"},
    {120, "patch.fx1.p2"},
    {121, "patch.fx1.p3"},
    {122, "patch.fx1.p4"},
    {123, "patch.fx1.p5"},
    {124, "patch.fx1.p6"},
    {125, "patch.fx1.p7"},
    {126, "patch.fx2.type"},
    {127, "patch.fx2.p0"},
    {128, "patch.fx2.p1"},
    {129, "patch.fx2.p2"},
    {130, "patch.fx2.p3"},
    {131, "patch.fx2.p4"},
    {132, "patch.fx2.p5"},
    {133, "patch.fx2.p6"},
    {134, "patch.fx2.p7"},
    {135, "patch.fx3.type"},
    {136, "patch.fx3.p0"},
    {137, "patch.fx3.p1"},
    {138, "patch.fx3.p2"},
    {139, "patch.fx3.p3"},
    {140, "patch.fx3.p4"},
    {141, "patch.fx3.p5"},
    {142, "patch.fx3.p6"},
    {143, "patch.fx3.p7"},
    {144, "patch.fx4.type"},
    {145, "patch.fx4.p0"},
    {146, "patch.fx4.p1"},
    {147, "patch.fx4.p2"},
    {148, "patch.fx4.p3"},
    {149, "patch.fx4.p4"},
    {150, "patch.fx4.p5"},
    {151, "patch.fx4.p6"},
    {152, "patch.fx4.p7"},
    {153, "patch.fx5.type"},
    {154, "patch.fx5.p0"},
    {155, "patch.fx5.p1"},
    {156, "patch.fx5.p2"},
    {157, "patch.fx5.p3"},
    {158, "patch.fx5.p4"},
    {159, "patch.fx5.p5"},
    {160, "patch.fx5.p6"},
    {161, "patch.fx5.p7"},
}};

// The indices are the upper part's, and ApplyToneParams adds partOffset: with 49, the key
// "vcf.cutoff" at 29 sets 78. The 49 entries match kToneParamCount, which ApplyToneParams passes
// as count.
const std::array<ParamKeyEntry, 49> kToneParamKeys = {{
    {17, "rev.select"},       {18, "keyFollow.vco"},     {19, "keyFollow.vcoTarget"},
    {20, "vco1.modMode"},     {21, "vco1.range"},        {22, "vco1.wave"},
    {23, "vco2.modMode"},     {24, "vco2.range"},        {25, "vco2.wave"},
    {26, "vco2.fineTune"},    {27, "vco.mix"},           {28, "hpf.cutoff"},
    {29, "vcf.cutoff"},       {30, "vcf.resonance"},     {31, "vcf.envSelect"},
    {32, "vcf.envPolarity"},  {33, "vcf.envAmount"},     {34, "vcf.lfoAmount"},
    {35, "vcf.keyFollow"},    {36, "vca.level"},         {37, "vca.lfoAmount"},
    {38, "env1.attack"},      {39, "env1.decay"},        {40, "env1.sustain"},
    {41, "env1.release"},     {42, "env1.keyFollow"},    {43, "env1.dynamics"},
    {44, "env2.attack"},      {45, "env2.decay"},        {46, "env2.sustain"},
    {47, "env2.release"},     {48, "env2.keyFollow"},    {49, "env2.dynamics"},
    {50, "lfo1.rate"},        {51, "lfo1.wave"},         {52, "lfo1.delay"},
    {53, "vcoMod.lfoAmount"}, {54, "vcoMod.env1Amount"}, {55, "pwm.pulseWidth"},
    {56, "pwm.amount"},       {57, "pwm.source"},        {58, "pwm.polarity"},
    {59, "xmod.manual"},      {60, "xmod.env1Amount"},   {61, "xmod.polarity"},
    {62, "sync.mode"},        {63, "dynamics.time"},     {64, "dynamics.level"},
    {65, "eg.reset"},
}};

// Two entries at the upper indices. With the lower part's sync offset of 2, the same keys set 183
// and 184.
const std::array<ParamKeyEntry, 2> kToneSyncKeys = {{
    {181, "lfo1.sync"},
    {182, "lfo1.syncDiv"},
}};

// Each part has its own key here, so one object holds all eight settings and is applied with
// offset 0.
const std::array<ParamKeyEntry, 8> kStateSyncKeys = {{
    {181, "upper.lfo1.sync"},
    {182, "upper.lfo1.syncDiv"},
    {183, "lower.lfo1.sync"},
    {184, "lower.lfo1.syncDiv"},
    {185, "patch.lfo2Sync"},
    {186, "patch.lfo2SyncDiv"},
    {187, "patch.lower.lfo2Sync"},
    {188, "patch.lower.lfo2SyncDiv"},
}};

// The same four entries as entries 25..28 of kPatchParamKeys.
const std::array<ParamKeyEntry, 4> kLfo2SyncKeys = {{
    {185, "patch.lfo2Sync"},
    {186, "patch.lfo2SyncDiv"},
    {187, "patch.lower.lfo2Sync"},
    {188, "patch.lower.lfo2SyncDiv"},
}};

namespace {

// The first `count` entries of a table, never more than it holds.
ParamKeyTable FirstEntries(ParamKeyTable table, int count) {
  // A count above the table size is cut down, and a negative count gives an empty span: count 60
  // on the 49-entry tone table walks all 49.
  return table.first(static_cast<size_t>(std::clamp<int>(count, 0, static_cast<int>(table.size()))));
}

// The member of obj under key when it is a number (integer, unsigned or floating point).
const nlohmann::json* NumberMember(const nlohmann::json& obj, const char* key) {
  // A non-object, an absent key and a non-number all give null, so callers treat them alike;
  // nlohmann's is_number is false for booleans and strings.
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return nullptr;
  return &*it;
}

// A `changes` that is not yet an object (null, for one) is first replaced by an empty object. Keys
// are decimal strings because JSON object keys are text, and setting the same index twice keeps
// the last value.
void Record(nlohmann::json& changes, int index, double x) {
  if (!changes.is_object()) changes = nlohmann::json::object();
  changes[std::to_string(index)] = x;
}

}  // namespace

int ApplyKeyedParams(ParamSink& sink, const nlohmann::json& obj, ParamKeyTable table, int count,
                     int indexOffset, nlohmann::json& changes) {
  if (!obj.is_object()) return 0;
  int set = 0;
  for (const ParamKeyEntry& e : FirstEntries(table, count)) {
    const nlohmann::json* member = NumberMember(obj, e.key);
    if (!member) continue;
    // Out-of-range numbers are held to the nearest end: 1.7 sets 1.0 and -0.2 sets 0.0.
    const double x = mv7::dsp::Clamp(member->get<double>(), 0.0, 1.0);
    const int index = indexOffset + e.paramIndex;
    sink.SetParamValue(index, x);
    Record(changes, index, x);
    ++set;
  }
  return set;
}

// Unlike ApplyKeyedParams, there is no early return for a non-object. NumberMember then finds
// nothing, so every entry the sink has is reset.
int ApplyKeyedParamDefaults(ParamSink& sink, const nlohmann::json& obj, ParamKeyTable table, int count,
                            int indexOffset, nlohmann::json& changes) {
  int set = 0;
  for (const ParamKeyEntry& e : FirstEntries(table, count)) {
    if (NumberMember(obj, e.key)) continue;
    const int index = indexOffset + e.paramIndex;
    // An index the sink has no parameter for is skipped and not counted.
    const iplug::IParam* param = sink.ParamAt(index);
    if (!param) continue;
    // The default is asked for in normalised form, as SetParamValue expects, and clamped like an
    // applied value.
    const double x = mv7::dsp::Clamp(param->DefaultValue(true), 0.0, 1.0);
    sink.SetParamValue(index, x);
    Record(changes, index, x);
    ++set;
  }
  return set;
}

int ApplyToneParams(ParamSink& sink, const nlohmann::json& toneParams, int partOffset,
                    nlohmann::json& changes) {
  // The sync settings are not part of the tone block: the lower part's pair sits 2 further on.
  const int syncOffset = partOffset != 0 ? 2 : 0;
  // Missing tone keys keep their current values; only the sync pair is defaulted.
  const int a = ApplyKeyedParams(sink, toneParams, kToneParamKeys, kToneParamCount, partOffset, changes);
  const int b = ApplyKeyedParams(sink, toneParams, kToneSyncKeys, 2, syncOffset, changes);
  // Runs after the apply of the same two entries and skips each key held as a number, so each sync
  // entry is counted once. An object with all 49 tone numbers and no sync keys returns 49 + 0 + 2
  // = 51.
  const int c = ApplyKeyedParamDefaults(sink, toneParams, kToneSyncKeys, 2, syncOffset, changes);
  return a + b + c;
}

namespace {

// The normalised form a document keeps of a parameter's value: one that reads back as exactly
// that value. A shape's inverse can miss it by a unit in the last place; the nearest of the
// neighbours that reads back wins. A value no normalised number reaches (set directly) is kept
// as the value its inverse reads back as, so a second save writes the same number.
double NormalizedForDocument(const iplug::IParam& p) {
  // The search reaches up to 16 representable doubles on each side of the inverse's result.
  constexpr int kNeighbours = 16;
  const auto readsBackAs = [&p](double x, double v) { return p.ValueFromNormalized(x) == v; };
  // Returns x when it reads back. Otherwise it steps outward one double at a time, trying the
  // lower neighbour before the upper at each distance, and never offers a candidate outside 0..1.
  const auto nearestReadingBack = [&](double v, double x) -> std::optional<double> {
    if (readsBackAs(x, v)) return x;
    double down = x, up = x;
    for (int i = 0; i < kNeighbours; ++i) {
      // The targets -1 and 2 only set the direction of each step; the range checks below drop
      // candidates that pass 0 or 1.
      down = std::nextafter(down, -1.0);
      up = std::nextafter(up, 2.0);
      if (down >= 0.0 && readsBackAs(down, v)) return down;
      if (up <= 1.0 && readsBackAs(up, v)) return up;
    }
    return std::nullopt;
  };
  const double v = p.Value();
  const double x = p.NormalizeValue(v);
  // First choice: a normalised number that reads back as the value itself.
  if (const auto exact = nearestReadingBack(v, x)) return *exact;
  // Otherwise no normalised number reaches the value. The code keeps what x reads back as and
  // looks for a normalised number that reads back as that, falling back to x when the search
  // fails. Reading the document then sets the reached value, so a second save writes the same
  // number.
  const double reached = p.ValueFromNormalized(x);
  return nearestReadingBack(reached, p.NormalizeValue(reached)).value_or(x);
}

}  // namespace

// Entries whose index the sink lacks are left out. With nlohmann's default object type the keys
// come out sorted, not in table order.
nlohmann::json WriteKeyedParams(const ParamSink& sink, ParamKeyTable table, int count, int indexOffset) {
  nlohmann::json out = nlohmann::json::object();
  for (const ParamKeyEntry& e : FirstEntries(table, count)) {
    const iplug::IParam* param = sink.ParamAt(indexOffset + e.paramIndex);
    if (!param) continue;
    out[e.key] = NormalizedForDocument(*param);
  }
  return out;
}

void MigrateLowerPatchParams(ParamSink& sink, const nlohmann::json& patchParams, nlohmann::json& changes) {
  // Only the key's presence is checked, whatever it holds; an old patch is recognised by the key's
  // absence.
  if (!patchParams.is_object() || patchParams.contains("patch.lower.octaveShift")) return;
  // Each lower index copies its upper counterpart, so 175 (LowerBendRange) takes 11 (BendRange).
  // The copy reads the upper values the sink holds now, so the same patch's upper block has to be
  // applied first for the copy to carry it.
  for (int i = LowerOctaveShift; i <= LowerLFO2Mode; ++i) {
    const iplug::IParam* upper = sink.ParamAt(i - kLowerPatchOffset);
    if (!upper) continue;
    const double x = upper->NormalizedValue();
    sink.SetParamValue(i, x);
    Record(changes, i, x);
  }
}

}  // namespace mv7::params
