/*
 * Declares every IParam from the catalog descriptors and writes text dumps of the declared
 * parameters. DeclareFrom chooses the path by kind: enums through DefineEnum or the sync-division
 * helper, gains through DefineGain, floats through Define with the descriptor's shape. Float and
 * gain ranges and defaults come from GetParamSpec rows; the remaining fields come from the
 * descriptor. DeclareAllParams builds the spec table, declares every group, then names the
 * controller assignments from names already declared. The dump functions read only the span they
 * are given and use each parameter's position as its id.
 */
#include "params/ParamDeclarations.h"

#include <cassert>
#include <charconv>
#include <cstdlib>
#include <string>

#include "params/ParamCatalog.h"
#include "params/ParamShapes.h"
#include "params/ParamSpec.h"
#include "support/FileIo.h"

namespace mv7::params {
namespace {

// A reference is enough, since Define clones the shape it receives. The cast gives both branches
// of the conditional one type.
const iplug::IParam::Shape& ShapeOf(const ParamDescriptor& d) {
  static const iplug::IParam::ShapeLinear linear;
  return d.shaped ? GetNamedShape(d.shape) : static_cast<const iplug::IParam::Shape&>(linear);
}

// One parameter from its descriptor, with the name and group given.
void DeclareFrom(iplug::IParam& param, int index, const ParamDescriptor& d, const char* name,
                 const char* group) {
  switch (d.kind) {
    case ParamKind::Enum:
      if (d.syncDivision) {
        // Descriptor texts and flags are ignored here; the helper applies the shared division
        // texts, kDefaultSyncDivision and flags 0.
        DeclareSyncDivParam(param, name, group);
      } else {
        // DefineEnum adds the stepped flag itself.
        param.DefineEnum(name, static_cast<int>(d.defaultValue), static_cast<int>(d.texts.size()), d.label,
                         d.flags & ~iplug::ParamFlagStepped, group, d.texts);
      }
      break;
    // Only step and flags come from the descriptor. Range and default are read from the spec row
    // at this index.
    case ParamKind::Gain: {
      const ParamSpec& row = GetParamSpec(index);
      param.DefineGain(name, row.defaultValue, row.minValue, row.maxValue, d.step, d.flags, group);
      break;
    }
    case ParamKind::Float:
      // Label, flags, unit and shape come from the descriptor; range and default come from the
      // spec row.
      InitParamFromSpec(param, index, name, d.step, d.label, d.flags, group, ShapeOf(d), d.unit);
      break;
  }
}

// The index selects both the descriptor and the slot in params. Catalog names already carry any
// part or "Lower " prefix.
void Declare(std::span<iplug::IParam> params, int index) {
  const ParamDescriptor& d = GetParamDescriptor(index);
  DeclareFrom(params[static_cast<size_t>(index)], index, d, d.name.c_str(), d.group.c_str());
}

// Seventeen significant digits read back as the same double, and to_chars uses no locale.
void AppendG17(std::string& out, double v) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
  out.append(buf, res.ptr);
}

void AppendInt(std::string& out, int v) {
  char buf[16];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

// The error text from WriteFileBytes is dropped; the caller sees only success or failure.
bool WriteText(const std::string& path, const std::string& text) {
  std::string error;
  return WriteFileBytes(PathFromUtf8(path), reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                        error);
}

}  // namespace

void InitParamFromSpec(iplug::IParam& param, int index, const char* name, double step, const char* label,
                       int32_t flags, const char* group, const iplug::IParam::Shape& shape, int32_t unit) {
  const ParamSpec& row = GetParamSpec(index);
  param.Define(name, row.defaultValue, row.minValue, row.maxValue, step, label, flags, group, shape, unit,
               nullptr);
}

// The empty list makes DefineEnum return before adding texts. The loop then adds each text once,
// so value i shows kSyncDivisionTexts[i].
void DeclareSyncDivParam(iplug::IParam& param, const char* name, const char* group) {
  param.DefineEnum(name, kDefaultSyncDivision, kNumSyncDivisions, "", 0, group, {});
  for (int i = 0; i < kNumSyncDivisions; ++i) param.AddDisplayText(i, kSyncDivisionTexts[i]);
}

void DeclareToneParams(std::span<iplug::IParam> params, int baseIndex, const char* partWord) {
  // The appended space makes "Upper" give "Upper VCF Cutoff", the name the catalog builds. The
  // local strings live through DeclareFrom, and Define copies them.
  const std::string word = std::string(partWord) + " ";
  for (int o = 0; o < kToneParamCount; ++o) {
    const ParamDescriptor& d = GetToneDescriptor(o);
    const std::string name = word + d.name;
    const std::string group = word + d.group;
    DeclareFrom(params[static_cast<size_t>(baseIndex + o)], baseIndex + o, d, name.c_str(), group.c_str());
  }
}

void DeclareAllParams(std::span<iplug::IParam> params) {
  assert(params.size() >= static_cast<size_t>(kNumParams));
  // Without assertions, a short span declares nothing and returns.
  if (params.size() < static_cast<size_t>(kNumParams)) return;
  // Runs before any Declare call, since the float and gain paths read GetParamSpec rows.
  BuildParamSpecTable();

  // Master, volume and key mode first, then the patch blocks, sync, settings and the rack.
  for (int i :
       {MasterVolume, MasterTune, MasterDynamicsSens, PatchVolume, StereoMode, KeyMode, SplitPoint, Balance})
    Declare(params, i);
  for (int i = OctaveShift; i <= LFO2Mode; ++i) Declare(params, i);
  for (int i = LowerOctaveShift; i <= LowerLFO2Mode; ++i) Declare(params, i);
  for (int i = LFO1SyncOn; i <= LowerLFO2SyncDiv; ++i) Declare(params, i);
  Declare(params, GlobalOversampling);
  Declare(params, GlobalPolyphony);
  for (int i = Slot1Type; i <= Slot5Param7; ++i) Declare(params, i);
  Declare(params, EffectChainLock);
  for (int i = Slot1Bypass; i <= Slot5Bypass; ++i) Declare(params, i);

  DeclareToneParams(params, kUpperToneBase, "Upper");
  DeclareToneParams(params, kLowerToneBase, "Lower");

  // Controller assignments, named after the declared names of their synth parameters.
  for (int i = 0; i < kNumSynthParams; ++i) {
    // This loop must stay after all other declarations. An undeclared name is empty, which would
    // give just "CC Map: ".
    const std::string name = std::string("CC Map: ") + params[static_cast<size_t>(i)].Name();
    params[static_cast<size_t>(CcAssignIndex(i))].Define(
        name.c_str(), -1.0, -1.0, 127.0, 1.0, "", iplug::ParamFlagCannotAutomate, "MIDI Learn",
        iplug::IParam::ShapeLinear(), iplug::kDefaultUnit, nullptr);
  }
}

// Each object loses its closing brace, gains "default_normalized" (the clamped default mapped to
// 0..1) and is closed again. A line not ending in '}' is kept unchanged. Every line but the last
// ends with a comma.
std::string ParamSchemaText(std::span<const iplug::IParam> params) {
  std::string out = "[\n";
  for (size_t i = 0; i < params.size(); ++i) {
    std::string line;
    params[i].AppendJsonDescription(line, static_cast<int>(i));
    if (!line.empty() && line.back() == '}') {
      line.pop_back();
      line += ", \"default_normalized\":";
      AppendG17(line, params[i].DefaultValue(true));
      line += '}';
    }
    out += "  ";
    out += line;
    if (i + 1 < params.size()) out += ',';
    out += '\n';
  }
  out += "]\n";
  return out;
}

// Samples each parameter at the 21 normalised points k/20 (0, 0.05, ..., 1) and writes the clamped
// real value at each. "default" is written as declared, without clamping.
std::string ParamCurvesText(std::span<const iplug::IParam> params) {
  constexpr int kSamples = 21;
  std::string out = "{\n  \"samples_per_param\": ";
  AppendInt(out, kSamples);
  out += ",\n  \"norm_values\": [";
  for (int k = 0; k < kSamples; ++k) {
    if (k) out += ", ";
    AppendG17(out, k / 20.0);
  }
  out += "],\n  \"params\": [\n";
  for (size_t i = 0; i < params.size(); ++i) {
    const iplug::IParam& p = params[i];
    out += "    {\"id\": ";
    AppendInt(out, static_cast<int>(i));
    out += ", \"name\": \"";
    out += p.Name();
    out += "\", \"min\": ";
    AppendG17(out, p.MinValue());
    out += ", \"max\": ";
    AppendG17(out, p.MaxValue());
    out += ", \"default\": ";
    AppendG17(out, p.DefaultValue(false));
    out += ", \"real\": [";
    for (int k = 0; k < kSamples; ++k) {
      if (k) out += ", ";
      AppendG17(out, p.ValueFromNormalized(k / 20.0));
    }
    out += "]}";
    if (i + 1 < params.size()) out += ',';
    out += '\n';
  }
  out += "  ]\n}\n";
  return out;
}

bool WriteParamSchemaFile(const std::string& path, std::span<const iplug::IParam> params) {
  return WriteText(path, ParamSchemaText(params));
}

bool WriteParamCurvesFile(const std::string& path, std::span<const iplug::IParam> params) {
  return WriteText(path, ParamCurvesText(params));
}

// Returns true when either variable is set, even if a write fails, since the write results are
// discarded. False means no dump was asked for.
bool WriteRequestedParamDumps(std::span<const iplug::IParam> params) {
  const char* schemaPath = std::getenv("MV7_DUMP_SCHEMA_PATH");
  const char* curvesPath = std::getenv("MV7_DUMP_CURVES_PATH");
  if (!schemaPath && !curvesPath) return false;
  if (schemaPath) (void)WriteParamSchemaFile(schemaPath, params);
  if (curvesPath) (void)WriteParamCurvesFile(curvesPath, params);
  return true;
}

}  // namespace mv7::params
