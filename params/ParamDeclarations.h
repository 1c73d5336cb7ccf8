// Turns 378 default IParam objects into the instrument's parameters (names, groups, ranges,
// defaults, steps, labels, shapes, flags, choice texts), and writes the two diagnostic dumps
// (the parameter schema and the sampled curves) that the standalone programs produce on
// request. The plug-in constructor calls DeclareAllParams once, before the parameters are
// shared. Tests: tests/params/Declarations_test.cpp, Dumps_test.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "params/IParam.h"
#include "params/ParamId.h"

namespace mv7::params {

inline constexpr int kNumSyncDivisions = 22;
inline constexpr int kDefaultSyncDivision = 8;  // "1/4"
inline constexpr int kNumEffectTypeTexts = 16;

// "8/1" .. "1/64T", shared by the four sync-division parameters.
extern const char* const kSyncDivisionTexts[kNumSyncDivisions];
// "Off", "Synth Chorus", ... "(reserved)"; index = EffectType.
extern const char* const kEffectTypeTexts[kNumEffectTypeTexts];

// Declares every parameter; `params` holds at least kNumParams objects, indexed by ParamId.
// Builds the parameter table first.
void DeclareAllParams(std::span<iplug::IParam> params);

// The 49 tone parameters baseIndex..baseIndex+48 (17 upper, 66 lower), names and groups
// prefixed with the part word and a blank.
void DeclareToneParams(std::span<iplug::IParam> params, int baseIndex, const char* partWord);

// A float taking default, min and max from the parameter-table row of `index`.
void InitParamFromSpec(iplug::IParam& param, int index, const char* name, double step, const char* label,
                       int32_t flags, const char* group,
                       const iplug::IParam::Shape& shape = iplug::IParam::ShapeLinear(),
                       int32_t unit = iplug::kDefaultUnit);

// One of the 22-way sync divisions, default "1/4".
void DeclareSyncDivParam(iplug::IParam& param, const char* name, const char* group);

// The schema dump: "[", one line per parameter (its JSON description with a
// "default_normalized" member added), "]". Every line ends in a line feed.
std::string ParamSchemaText(std::span<const iplug::IParam> params);
// The curves dump: per parameter min, max, default and its real value at k / 20, k = 0..20.
std::string ParamCurvesText(std::span<const iplug::IParam> params);

// Writes a dump; false when the file cannot be written (nothing is reported).
bool WriteParamSchemaFile(const std::string& path, std::span<const iplug::IParam> params);
bool WriteParamCurvesFile(const std::string& path, std::span<const iplug::IParam> params);

// Standalone start-up mode: when MV7_DUMP_SCHEMA_PATH and/or MV7_DUMP_CURVES_PATH are set,
// writes the requested files (schema first; a file that cannot be opened is skipped) and
// returns true, telling the caller to end the process with status 0. Returns false when
// neither is set.
bool WriteRequestedParamDumps(std::span<const iplug::IParam> params);

}  // namespace mv7::params
