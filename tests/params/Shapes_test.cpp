// The named knob tapers: the measured points they must hit, their inverses, clamping and the
// "top rule", the two formulas and the cutoff curve.
#include "params/ParamShapes.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "dsp/voice/VcfCutoffCurve.h"

using namespace mv7::params;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The parameter ranges the shapes are used with.
struct Use {
  ShapeId id;
  double minValue, maxValue;
};
const Use kUses[] = {
    {ShapeId::Balance, 0, 1},           {ShapeId::GlideTime, 0, 2645},      {ShapeId::Lfo2Rate, 0.016, 16},
    {ShapeId::Vco2Fine, -50, 50},       {ShapeId::HpfCutoff, 20, 1550},     {ShapeId::VcfCutoff, 5, 30000},
    {ShapeId::VcfEnvAmount, 0, 9.1168}, {ShapeId::VcfLfoAmount, 0, 5.73},   {ShapeId::VcaLevel, 0, 1},
    {ShapeId::VcaLfoAmount, 0, 1},      {ShapeId::Env1Attack, 2, 20352.1},  {ShapeId::Env1Decay, 0.1, 10000},
    {ShapeId::EnvSustain, 0, 1},        {ShapeId::Env1Release, 0.1, 10000}, {ShapeId::Env2Attack, 2, 20352.1},
    {ShapeId::Env2Decay, 0.1, 20000},   {ShapeId::Env2Release, 0.1, 20000}, {ShapeId::Lfo1Rate, 0.02, 65.11},
    {ShapeId::Lfo1Delay, 0, 3955},      {ShapeId::VcoModLfo, 0, 61},        {ShapeId::VcoModEnv, 0, 24.06},
    {ShapeId::PulseWidth, 0, 50},       {ShapeId::PwmAmount, 0, 1},         {ShapeId::DynamicsTime, 0, 1},
};

double Fwd(ShapeId id, double x) {
  for (const Use& u : kUses)
    if (u.id == id) return ShapeToValue(id, x, u.minValue, u.maxValue);
  return kNaN;
}
double Inv(ShapeId id, double v) {
  for (const Use& u : kUses)
    if (u.id == id) return ShapeToNormalized(id, v, u.minValue, u.maxValue);
  return kNaN;
}

}  // namespace

TEST(Shapes, EveryNamedShapeHasAUse) {
  ASSERT_EQ(std::size(kUses), static_cast<size_t>(kNumNamedShapes));
  for (int i = 0; i < kNumNamedShapes; ++i) EXPECT_EQ(static_cast<int>(kUses[i].id), i);
}

TEST(Shapes, DisplayKinds) {
  for (const Use& u : kUses) {
    int expected = 0;
    switch (u.id) {
      case ShapeId::VcfCutoff:
      case ShapeId::HpfCutoff:
      case ShapeId::Lfo1Rate:
      case ShapeId::Lfo2Rate:
        expected = 1;
        break;
      case ShapeId::Env1Attack:
      case ShapeId::Env1Decay:
      case ShapeId::Env1Release:
      case ShapeId::Env2Attack:
      case ShapeId::Env2Decay:
      case ShapeId::Env2Release:
        expected = 6;
        break;
      default:
        break;
    }
    EXPECT_EQ(ShapeDisplayKind(u.id), expected) << ShapeName(u.id);
    EXPECT_EQ(GetNamedShape(u.id).DisplayKind(), expected) << ShapeName(u.id);
  }
  EXPECT_EQ(iplug::IParam::ShapeLinear().DisplayKind(), 0);
}

// Points the knob tapers must hit: the measured values at their breakpoints and the
// interpolation between them.
TEST(Shapes, ForwardHitsTheMeasuredPoints) {
  const struct {
    ShapeId id;
    double x, y;
  } cases[] = {
      {ShapeId::Env1Attack, 0, 2.5312},     {ShapeId::Env1Attack, 0.5, 206.625},
      {ShapeId::Env1Attack, 1, 20352.0833}, {ShapeId::Env2Attack, 0.5, 206.625},
      {ShapeId::GlideTime, 0.25, 14},       {ShapeId::GlideTime, 0.95, 1805},
      {ShapeId::GlideTime, 1, 2645},        {ShapeId::HpfCutoff, 0.075, 20},  // between the two 20 Hz points
      {ShapeId::HpfCutoff, 0.95, 1550},     {ShapeId::HpfCutoff, 0.15, 21.36},
      {ShapeId::Lfo2Rate, 0, 0.016},        {ShapeId::Lfo2Rate, 1, 16},
      {ShapeId::PulseWidth, 0, 50},         {ShapeId::PulseWidth, 0.5, 25},
      {ShapeId::PulseWidth, 1, 0},          {ShapeId::VcfCutoff, 0, 5},
      {ShapeId::VcfCutoff, 0.5, 548.75},    {ShapeId::VcfCutoff, 1, 30000},
      {ShapeId::Vco2Fine, 0, -49.862823},   {ShapeId::Vco2Fine, 0.3, -13.99539},  // not the mirror of 0.7
      {ShapeId::Vco2Fine, 0.7, 16.78102},   {ShapeId::Vco2Fine, 0.5, 0},
      {ShapeId::Lfo1Rate, 0, 0.02},         {ShapeId::Lfo1Rate, 0.1, 0.0337},  // no point at 5 %
      {ShapeId::Lfo1Rate, 1, 65.1064},      {ShapeId::Balance, 0.5, 0.5},
      {ShapeId::Balance, 0.025, 0.008},     {ShapeId::DynamicsTime, 0.2, 0.0838},
      {ShapeId::DynamicsTime, 1, 1},        {ShapeId::EnvSustain, 0.5, 0.356732},
      {ShapeId::VcaLevel, 0, 0.039865},     {ShapeId::VcaLfoAmount, 1, 0.9612},
      {ShapeId::PwmAmount, 1, 0.945437},    {ShapeId::Lfo1Delay, 1, 3955},
      {ShapeId::VcoModLfo, 1, 60.9951},     {ShapeId::VcoModEnv, 1, 24.0573},
      {ShapeId::VcfEnvAmount, 1, 9.1168},   {ShapeId::VcfLfoAmount, 0.95, 5.7},
      {ShapeId::Env1Decay, 0.4, 72},        {ShapeId::Env1Release, 0.45, 99.75},
      {ShapeId::Env2Decay, 1, 19744.8125},  {ShapeId::Env2Release, 0, 9.8125},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(Fwd(c.id, c.x), c.y, 1e-9 * (1 + std::fabs(c.y))) << ShapeName(c.id) << " x=" << c.x;
}

// Geometric interpolation: the midpoint of a rising segment is the geometric mean.
TEST(Shapes, GeometricSegmentsInterpolateInLogFrequency) {
  EXPECT_NEAR(Fwd(ShapeId::HpfCutoff, 0.325), std::sqrt(63.4 * 108.6), 1e-9);
  EXPECT_NEAR(Fwd(ShapeId::Lfo1Rate, 0.05), std::sqrt(0.02 * 0.0337), 1e-12);
  EXPECT_NEAR(Fwd(ShapeId::Lfo1Rate, 0.975), std::sqrt(43.4043 * 65.1064), 1e-9);
}

TEST(Shapes, InverseEdgeCases) {
  EXPECT_NEAR(Inv(ShapeId::Env1Attack, 10), (15 + 5 * (10 - 9.7396) / (16.0729 - 9.7396)) / 100, 1e-15);
  EXPECT_EQ(Inv(ShapeId::GlideTime, 2645), 1.0);
  EXPECT_NEAR(Inv(ShapeId::Lfo2Rate, 1), std::pow(std::log(62.5) / std::log(1000), 1 / 0.33), 1e-12);
  EXPECT_NEAR(Inv(ShapeId::Lfo2Rate, 1), 0.211210, 1e-6);
  EXPECT_EQ(Inv(ShapeId::PulseWidth, 50), 0.0);
  EXPECT_EQ(Inv(ShapeId::PulseWidth, 25), 0.5);
  EXPECT_EQ(Inv(ShapeId::HpfCutoff, 20), 0.0);
  EXPECT_EQ(Inv(ShapeId::HpfCutoff, 1550), 1.0);                // top rule; forward reaches 1550 at 0.95
  EXPECT_NEAR(Inv(ShapeId::DynamicsTime, 0.0838), 0.2, 1e-15);  // left end of the flat run
  EXPECT_NEAR(Inv(ShapeId::DynamicsTime, 1), 0.95, 1e-15);      // no top rule
  EXPECT_EQ(Inv(ShapeId::Lfo1Delay, 3955), 1.0);                // top rule
  EXPECT_EQ(Inv(ShapeId::VcaLevel, 0.02), 0.0);
  EXPECT_EQ(Inv(ShapeId::Vco2Fine, -50), 0.0);
  EXPECT_EQ(Inv(ShapeId::Vco2Fine, 50), 1.0);
  EXPECT_EQ(Inv(ShapeId::Vco2Fine, 0), 0.5);
  EXPECT_EQ(Inv(ShapeId::VcfCutoff, 4), 0.0);
  EXPECT_EQ(Inv(ShapeId::VcfCutoff, 548.75), 0.5);
  EXPECT_EQ(Inv(ShapeId::VcfCutoff, 40000), 1.0);
  // Real ranges reaching past the table's ends map to the ends.
  EXPECT_EQ(Inv(ShapeId::Env1Attack, 2), 0.0);
  EXPECT_EQ(Inv(ShapeId::Env1Attack, 20352.1), 1.0);
  EXPECT_EQ(Inv(ShapeId::Env1Decay, 10000), 1.0);
  EXPECT_EQ(Inv(ShapeId::Env2Release, 20000), 1.0);
  EXPECT_EQ(Inv(ShapeId::Lfo1Rate, 65.11), 1.0);
  EXPECT_EQ(Inv(ShapeId::VcoModLfo, 61), 1.0);
  EXPECT_EQ(Inv(ShapeId::VcoModEnv, 24.06), 1.0);
}

// The inverse undoes the forward curve inside every strictly rising stretch; a value that a
// flat run also reaches maps to the run's left end (or to 1 under the top rule). Checked at
// 41 points of every 1 % of every shape.
TEST(Shapes, InverseUndoesForwardOnRisingSegments) {
  for (const Use& u : kUses) {
    auto f = [&](double x) { return ShapeToValue(u.id, x, u.minValue, u.maxValue); };
    for (int seg = 0; seg < 100; ++seg) {
      const double a = seg / 100.0, b = (seg + 1) / 100.0;
      const bool rising = f(a) != f(b);
      for (int k = 0; k <= 40; ++k) {
        const double x = a + (b - a) * k / 40.0;
        const double y = f(x);
        const double back = ShapeToNormalized(u.id, y, u.minValue, u.maxValue);
        SCOPED_TRACE(testing::Message() << ShapeName(u.id) << " x=" << x << " y=" << y);
        EXPECT_NEAR(f(back), y, 1e-9 * (1 + std::fabs(y)));  // lands on the same value
        if (rising && k > 0 && k < 40)
          EXPECT_NEAR(back, x, 1e-9);
        else
          EXPECT_TRUE(back <= x + 1e-9 || back == 1.0) << back;
      }
    }
  }
}

// Forward maps are monotonic: a knob turned up never lowers the value.
TEST(Shapes, ForwardIsMonotonic) {
  for (const Use& u : kUses) {
    const bool falling = u.id == ShapeId::PulseWidth;
    double prev = ShapeToValue(u.id, 0, u.minValue, u.maxValue);
    for (int k = 1; k <= 1000; ++k) {
      const double y = ShapeToValue(u.id, k / 1000.0, u.minValue, u.maxValue);
      if (falling)
        EXPECT_LE(y, prev) << ShapeName(u.id) << " k=" << k;
      else
        EXPECT_GE(y, prev) << ShapeName(u.id) << " k=" << k;
      prev = y;
    }
  }
}

TEST(Shapes, InputsOutsideTheKnobAreClamped) {
  for (const Use& u : kUses) {
    EXPECT_EQ(ShapeToValue(u.id, -0.5, u.minValue, u.maxValue), ShapeToValue(u.id, 0, u.minValue, u.maxValue))
        << ShapeName(u.id);
    EXPECT_EQ(ShapeToValue(u.id, 7, u.minValue, u.maxValue), ShapeToValue(u.id, 1, u.minValue, u.maxValue))
        << ShapeName(u.id);
    const double lo = ShapeToNormalized(u.id, -1e9, u.minValue, u.maxValue);
    const double hi = ShapeToNormalized(u.id, 1e9, u.minValue, u.maxValue);
    EXPECT_TRUE(lo >= 0 && lo <= 1) << ShapeName(u.id);
    EXPECT_TRUE(hi >= 0 && hi <= 1) << ShapeName(u.id);
  }
  // Physical tapers are limited to the parameter's range: a narrower range cuts the curve.
  EXPECT_EQ(ShapeToValue(ShapeId::Env1Attack, 1, 2, 1000), 1000);
  EXPECT_EQ(ShapeToValue(ShapeId::GlideTime, 0, 5, 2645), 5);
  // Unitless tapers are limited to 0..1 whatever the range.
  EXPECT_EQ(ShapeToValue(ShapeId::VcaLevel, 1, 0, 0.5), 1.0);
  // Balance is not limited at all.
  EXPECT_EQ(ShapeToValue(ShapeId::Balance, 1, 0, 0.5), 1.0);
}

TEST(Shapes, NaNGivesTheLastPoint) {
  EXPECT_EQ(Fwd(ShapeId::DynamicsTime, kNaN), 1.0);
  EXPECT_EQ(Fwd(ShapeId::Env1Attack, kNaN), 20352.0833);
  EXPECT_EQ(Fwd(ShapeId::Balance, kNaN), 1.0);
  EXPECT_EQ(Fwd(ShapeId::Vco2Fine, kNaN), 49.862823);
  EXPECT_EQ(Fwd(ShapeId::PwmAmount, kNaN), 0.945437);
  EXPECT_EQ(Fwd(ShapeId::VcfCutoff, kNaN), 30000);
  EXPECT_EQ(ShapeToValue(ShapeId::Env1Attack, kNaN, 2, 1000), 1000);  // clamped to the range
}

TEST(Shapes, DegenerateRangesNeverDivideByZero) {
  EXPECT_EQ(ShapeToValue(ShapeId::Lfo2Rate, 0.5, 0, 16), 0);
  EXPECT_EQ(ShapeToValue(ShapeId::Lfo2Rate, 0.5, 4, 4), 4);
  EXPECT_EQ(ShapeToNormalized(ShapeId::Lfo2Rate, 3, 4, 4), 0);
  EXPECT_EQ(CutoffNormToHz(0.5, 0, 30000), 0);
  EXPECT_EQ(CutoffNormToHz(0.5, 100, 100), 100);
}

TEST(Shapes, CutoffNormToHzFollowsTheCutoffCurve) {
  for (int k = 0; k <= 100; ++k) {
    const double x = k / 100.0;
    EXPECT_EQ(CutoffNormToHz(x, 5, 30000), mv7::dsp::VcfCutoffCurve::PercentToHz(100 * x));
  }
  EXPECT_NEAR(CutoffNormToHz(0.075, 5, 30000), 10, 1e-9);  // geometric mean of 5 and 20 Hz
  EXPECT_EQ(CutoffNormToHz(0.5, 1000, 2000), 1000);        // limited to the range
  EXPECT_EQ(CutoffNormToHz(1, 5, 20000), 20000);
}

TEST(Shapes, ShapeObjectsReadTheParametersRange) {
  iplug::IParam p;
  p.Define("ENV1 Attack", 10, 2, 1000, 0.1, "ms", 0, "ENV1", Env1AttackShape());
  EXPECT_EQ(p.GetShape().DisplayKind(), 6);
  EXPECT_EQ(p.ValueFromNormalized(0.5), 206.625);  // a float: not snapped to its step
  EXPECT_EQ(p.ValueFromNormalized(1), 1000);       // the declared max cuts the curve
  const auto clone = GetNamedShape(ShapeId::GlideTime).Clone();
  p.Define("Portamento", 0, 0, 2645, 0.1, "ms", 0, "Patch", *clone);
  EXPECT_EQ(p.ValueFromNormalized(0.25), 14);
  EXPECT_EQ(p.NormalizeValue(2645), 1);
}
