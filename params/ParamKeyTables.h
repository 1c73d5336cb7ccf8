// The stable text keys that name parameters in patch and tone documents and in the state
// tail ("vcf.cutoff", "patch.fx2.p5"), and the routines that apply, default, write and migrate
// keyed objects of normalised values. Keys never change: stored documents depend on them.
// Entry order matters: callers take the first n entries, and changes apply in table order.
//
// The routines run on the user-interface thread and set parameters only through a ParamSink,
// which the plug-in's framework implements with its SetParamValue (atomic store, host
// notification, change dispatch). Tests: tests/params/KeyTables_test.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include <nlohmann/json.hpp>

#include "params/IParam.h"

namespace mv7::params {

struct ParamKeyEntry {
  int32_t paramIndex;
  const char* key;
};
using ParamKeyTable = std::span<const ParamKeyEntry>;

// The patch keys: 33 without the effect chain, then 45 of the effect chain.
inline constexpr int kPatchKeysWithoutEffects = 33;
extern const std::array<ParamKeyEntry, 78> kPatchParamKeys;
extern const std::array<ParamKeyEntry, 49> kToneParamKeys;  // tone offsets 0..48 at 17 + offset
extern const std::array<ParamKeyEntry, 2> kToneSyncKeys;    // 181, 182 (+2 for the lower part)
extern const std::array<ParamKeyEntry, 8> kStateSyncKeys;   // 181..188
extern const std::array<ParamKeyEntry, 4> kLfo2SyncKeys;    // 185..188

// Where keyed values go. SetParamValue takes a normalised value.
class ParamSink {
 public:
  virtual ~ParamSink() = default;
  virtual void SetParamValue(int index, double normalized) = 0;
  // The parameter of that index, or null when there is none.
  virtual const iplug::IParam* ParamAt(int index) const = 0;
};

// Sets every one of the first `count` entries whose key holds a number (clamped to 0..1) in
// `obj`; strings, booleans and null are skipped. Each change is recorded in `changes` as
// "<decimal index>": value. Returns the number set; 0 when obj is not an object.
int ApplyKeyedParams(ParamSink& sink, const nlohmann::json& obj, ParamKeyTable table, int count,
                     int indexOffset, nlohmann::json& changes);

// Sets to its default every one of the first `count` entries that `obj` does not hold as a
// number (all of them when obj is not an object). Returns the number set.
int ApplyKeyedParamDefaults(ParamSink& sink, const nlohmann::json& obj, ParamKeyTable table, int count,
                            int indexOffset, nlohmann::json& changes);

// A tone object into the part at partOffset (0 upper, 49 lower): the 49 tone keys, then the
// LFO-1 sync keys, which fall back to their defaults when missing. Returns the total set.
int ApplyToneParams(ParamSink& sink, const nlohmann::json& toneParams, int partOffset,
                    nlohmann::json& changes);

// An object of the first `count` entries' keys -> current normalised values, each one that reads
// back as the parameter's value bit for bit (so a document read and written again is the same).
nlohmann::json WriteKeyedParams(const ParamSink& sink, ParamKeyTable table, int count, int indexOffset);

// A patch written before the lower part had its own patch block (no "patch.lower.octaveShift")
// gives the lower part a copy of the upper part's patch block (6..16 -> 170..180).
void MigrateLowerPatchParams(ParamSink& sink, const nlohmann::json& patchParams, nlohmann::json& changes);

}  // namespace mv7::params
