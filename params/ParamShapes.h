// The 24 named knob tapers of the instrument: breakpoint tables of measured points (linear or
// geometric between points), two formulas, and the VCF cutoff curve. Each is a stateless
// IParam::Shape; its constants are process-wide tables, so one shape type serves both parts.
// The same forward curves are the curves of the parameter table (ParamSpec.h).
//
// Forward (normalised -> real) clamps x to 0..1 and the result to the parameter's range (or
// 0..1 for unitless tapers); a NaN x gives the table's last point. Inverse (real ->
// normalised) returns the left end of a flat run; shapes with the "top rule" map anything at
// or above their last point to 1. Tests: tests/params/Shapes_test.cpp.
#pragma once

#include <memory>

#include "params/IParam.h"
#include "params/ParamSpec.h"

namespace mv7::params {

enum class ShapeId : int {
  Balance,
  GlideTime,
  Lfo2Rate,
  Vco2Fine,
  HpfCutoff,
  VcfCutoff,
  VcfEnvAmount,
  VcfLfoAmount,
  VcaLevel,
  VcaLfoAmount,
  Env1Attack,
  Env1Decay,
  EnvSustain,
  Env1Release,
  Env2Attack,
  Env2Decay,
  Env2Release,
  Lfo1Rate,
  Lfo1Delay,
  VcoModLfo,
  VcoModEnv,
  PulseWidth,
  PwmAmount,
  DynamicsTime,
};
inline constexpr int kNumNamedShapes = 24;

// Stateless forward and inverse of a named shape over a range [minValue, maxValue].
double ShapeToValue(ShapeId id, double x, double minValue, double maxValue);
double ShapeToNormalized(ShapeId id, double v, double minValue, double maxValue);
int ShapeDisplayKind(ShapeId id);
// The forward curve as a plain function (the parameter table's curve of that shape).
ParamCurveFn ShapeCurve(ShapeId id);
// The inverse curve as a plain function: real value -> normalised (ShapeToNormalized).
ParamCurveFn ShapeInverseCurve(ShapeId id);
const char* ShapeName(ShapeId id);  // "BalanceShape", ...

// The forward curve of the cutoff shape: knob 0..1 -> Hz through VcfCutoffCurve, limited to
// [minValue, maxValue]; a degenerate range gives minValue.
double CutoffNormToHz(double x, double minValue, double maxValue);

// A named shape as an IParam::Shape; the type alone, holding no data.
template <ShapeId Id>
class NamedShape final : public iplug::IParam::Shape {
 public:
  std::unique_ptr<Shape> Clone() const override { return std::make_unique<NamedShape>(); }
  int DisplayKind() const override { return ShapeDisplayKind(Id); }
  double MapToValue(double x, const iplug::IParam& p) const override {
    return ShapeToValue(Id, x, p.MinValue(), p.MaxValue());
  }
  double MapToNormalized(double v, const iplug::IParam& p) const override {
    return ShapeToNormalized(Id, v, p.MinValue(), p.MaxValue());
  }
};

using BalanceShape = NamedShape<ShapeId::Balance>;
using GlideTimeShape = NamedShape<ShapeId::GlideTime>;
using Lfo2RateShape = NamedShape<ShapeId::Lfo2Rate>;
using Vco2FineShape = NamedShape<ShapeId::Vco2Fine>;
using HpfCutoffShape = NamedShape<ShapeId::HpfCutoff>;
using VcfCutoffShape = NamedShape<ShapeId::VcfCutoff>;
using VcfEnvAmountShape = NamedShape<ShapeId::VcfEnvAmount>;
using VcfLfoAmountShape = NamedShape<ShapeId::VcfLfoAmount>;
using VcaLevelShape = NamedShape<ShapeId::VcaLevel>;
using VcaLfoAmountShape = NamedShape<ShapeId::VcaLfoAmount>;
using Env1AttackShape = NamedShape<ShapeId::Env1Attack>;
using Env1DecayShape = NamedShape<ShapeId::Env1Decay>;
using EnvSustainShape = NamedShape<ShapeId::EnvSustain>;
using Env1ReleaseShape = NamedShape<ShapeId::Env1Release>;
using Env2AttackShape = NamedShape<ShapeId::Env2Attack>;
using Env2DecayShape = NamedShape<ShapeId::Env2Decay>;
using Env2ReleaseShape = NamedShape<ShapeId::Env2Release>;
using Lfo1RateShape = NamedShape<ShapeId::Lfo1Rate>;
using Lfo1DelayShape = NamedShape<ShapeId::Lfo1Delay>;
using VcoModLfoShape = NamedShape<ShapeId::VcoModLfo>;
using VcoModEnvShape = NamedShape<ShapeId::VcoModEnv>;
using PulseWidthShape = NamedShape<ShapeId::PulseWidth>;
using PwmAmountShape = NamedShape<ShapeId::PwmAmount>;
using DynamicsTimeShape = NamedShape<ShapeId::DynamicsTime>;

// One process-wide instance of each named shape, for declarations that pick a shape by id.
const iplug::IParam::Shape& GetNamedShape(ShapeId id);

}  // namespace mv7::params
