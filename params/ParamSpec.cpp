/*
 * Builds the parameter table once from the catalog's descriptors and converts values through it.
 * MakeTable fills one row per descriptor. GetParamSpecTable keeps the result in a function-local
 * static, which is built on the first call and only read afterwards. NormalizedToReal and
 * RealToNormalized read nothing but that table, so after the first call they take no lock. Both
 * return 0 for an index outside 0..kNumParams-1.
 */
#include "params/ParamSpec.h"

#include <cmath>

#include "dsp/voice/Clamp.h"
#include "params/ParamCatalog.h"
#include "params/ParamDeclarations.h"
#include "params/ParamShapes.h"

namespace mv7::params {
namespace {

ParamSpecTable MakeTable() {
  ParamSpecTable table{};
  for (int i = 0; i < kNumParams; ++i) {
    const ParamDescriptor& d = GetParamDescriptor(i);
    ParamSpec& row = table.rows[i];
    row.minValue = d.minValue;
    row.maxValue = d.maxValue;
    row.defaultValue = d.defaultValue;
    row.isStepped = d.kind == ParamKind::Enum;
    row.stepCount = row.isStepped ? static_cast<int32_t>(d.texts.size()) : 0;
    row.curve = d.shaped ? ShapeCurve(d.shape) : nullptr;
    row.inverse = d.shaped ? ShapeInverseCurve(d.shape) : nullptr;
    if (row.isStepped) {
      // A sync-division row holds kNumSyncDivisions choices instead of its text count. fmax keeps
      // heldMax at 1 or more, so a one-choice row still has a range: count 1 gives 0..1.
      const int count = d.syncDivision ? kNumSyncDivisions : row.stepCount;
      row.heldMin = 0.0;
      row.heldMax = std::fmax(count - 1, 1.0);
      row.snapStep = 1.0;
    } else {
      row.heldMin = d.minValue;
      // Keeps the held range at least one step wide: min 0, max 0, step 0.5 gives heldMax 0.5, so
      // the linear division in RealToNormalized has a non-zero width whenever step is positive.
      row.heldMax = std::fmax(d.maxValue, d.minValue + d.step);
      row.snapStep = (d.flags & iplug::ParamFlagStepped) && d.step > 0.0 ? d.step : 0.0;
    }
  }
  return table;
}

}  // namespace

const ParamSpecTable& GetParamSpecTable() {
  // Built once by whichever thread comes first (the plug-in constructor in practice);
  // read-only afterwards.
  static const ParamSpecTable table = MakeTable();
  return table;
}

void BuildParamSpecTable() { (void)GetParamSpecTable(); }

const ParamSpec& GetParamSpec(int32_t index) {
  const ParamSpecTable& table = GetParamSpecTable();
  // The unsigned cast also rejects negative indices, since -1 becomes a huge value.
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kNumParams)) return table.fallback;
  return table.rows[index];
}

double NormalizedToReal(int32_t index, double x) {
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kNumParams)) return 0.0;
  const ParamSpec& row = GetParamSpecTable().rows[index];
  if (std::isnan(x)) return row.defaultValue;  // never hand a NaN to an engine
  x = mv7::dsp::Clamp(x, 0.0, 1.0);
  // stepCount 4 with x 0.5 gives round(1.5) = 2.
  if (row.isStepped) return std::round((row.stepCount - 1) * x);
  if (row.curve) return row.curve(x, row.minValue, row.maxValue);
  return row.minValue + x * (row.maxValue - row.minValue);
}

double RealToNormalized(int32_t index, double value) {
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kNumParams)) return 0.0;
  const ParamSpec& row = GetParamSpecTable().rows[index];
  double v = std::isnan(value) ? row.defaultValue : value;
  if (row.snapStep > 0.0 && std::isfinite(v)) v = std::round(v / row.snapStep) * row.snapStep;
  // Adding 0.0 turns a -0.0 into +0.0, so the result matches bit for bit.
  v = mv7::dsp::Clamp(v, row.heldMin, row.heldMax) + 0.0;
  const double x = row.inverse ? row.inverse(v, row.heldMin, row.heldMax)
                               : (v - row.heldMin) / (row.heldMax - row.heldMin);
  return mv7::dsp::Clamp(x, 0.0, 1.0) + 0.0;
}

}  // namespace mv7::params
