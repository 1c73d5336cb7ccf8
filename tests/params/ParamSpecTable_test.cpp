// The parameter table: the conversion the engines use, its index checks, and agreement
// of every row with its declared parameter and shape.
#include "params/ParamSpec.h"

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "DeclaredParams.h"
#include "params/ParamShapes.h"

using namespace mv7::params;
using mv7::params::test::DeclaredParams;

TEST(ParamSpecTable, NormalizedToRealAtTheListedPoints) {
  const struct {
    int index;
    double x, real;
  } cases[] = {
      {KeyMode, 0.5, 2},  // round(1.5), halves away from zero: "Split-1"
      {KeyMode, 0.49, 1},
      {LFO1SyncDiv, 8.0 / 21.0, 8},  // "1/4"
      {Slot1Type, 1, 15},
      {MasterVolume, 0.6, -12},
      {CcAssignIndex(0), 0, -1},  // no controller
      {CcAssignIndex(0), 1, 127},
      {LFO2Rate, 0, 0.016},
      {LFO2Rate, 1, 16},
      {LowerLFO2Rate, 1, 16},
      {VCFCutoff, 0, 5},
      {VCFCutoff, 1, 30000},
      {VCFCutoff + kToneParamCount, 0.5, 548.75},
      {SplitPoint, 1.7, 108},  // clamped to 1
      {SplitPoint, -0.2, 21},  // clamped to 0
      {Slot3Type, -0.2, 0},
      {PortamentoTime, 0.25, 14},
      {Env1Attack + kToneParamCount, 0.5, 206.625},
      {PulseWidth, 0.5, 25},
      {VCO2Range, 1, 6},
      {GlobalPolyphony, 0.5, 2},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(NormalizedToReal(c.index, c.x), c.real, 1e-9 * (1 + std::fabs(c.real)))
        << "index " << c.index << " x " << c.x;
}

TEST(ParamSpecTable, IndicesOutsideTheTableGiveZeroAndTheEmptyRow) {
  EXPECT_EQ(NormalizedToReal(378, 0.5), 0.0);
  EXPECT_EQ(NormalizedToReal(-1, 0.5), 0.0);
  EXPECT_EQ(NormalizedToReal(std::numeric_limits<int32_t>::min(), 1), 0.0);
  for (int index : {-1, 378, 1000000}) {
    const ParamSpec& row = GetParamSpec(index);
    EXPECT_EQ(row.minValue, 0.0);
    EXPECT_EQ(row.maxValue, 0.0);
    EXPECT_EQ(row.defaultValue, 0.0);
    EXPECT_FALSE(row.isStepped);
    EXPECT_EQ(row.stepCount, 0);
    EXPECT_EQ(row.curve, nullptr);
  }
  EXPECT_EQ(&GetParamSpec(-1), &GetParamSpec(378));
}

// NaN never reaches an engine: it gives the row's default.
TEST(ParamSpecTable, NaNGivesTheDefault) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(NormalizedToReal(MasterVolume, nan), -12);
  EXPECT_EQ(NormalizedToReal(LFO1SyncDiv, nan), 8);
  EXPECT_EQ(NormalizedToReal(VCFCutoff, nan), 4000);
}

TEST(ParamSpecTable, BuildingTwiceKeepsTheSameTable) {
  BuildParamSpecTable();
  const ParamSpec* first = &GetParamSpec(0);
  BuildParamSpecTable();
  EXPECT_EQ(first, &GetParamSpec(0));
  EXPECT_EQ(GetParamSpec(0).defaultValue, -12);
}

// The shaped rows are exactly the listed ones, in both parts.
TEST(ParamSpecTable, CurvesExactlyOnTheShapedRows) {
  std::set<int> shaped = {Balance, PortamentoTime, LowerPortamentoTime, LFO2Rate, LowerLFO2Rate};
  for (int o : {9, 11, 12, 16, 17, 19, 20, 21, 22, 23, 24, 27, 28, 29, 30, 33, 35, 36, 37, 38, 39, 46}) {
    shaped.insert(kUpperToneBase + o);
    shaped.insert(kLowerToneBase + o);
  }
  ASSERT_EQ(shaped.size(), 49u);
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(GetParamSpec(i).curve != nullptr, shaped.count(i) == 1) << "index " << i;
}

// Every row agrees with its declared parameter: range, default, steps; a shaped row's curve
// is its parameter's shape at 21 points, and every other float row is the declared linear
// map. This catches a row typed differently in the table and in the declarations.
TEST(ParamSpecTable, RowsAgreeWithTheDeclaredParameters) {
  const auto& params = DeclaredParams();
  for (int i = 0; i < kNumParams; ++i) {
    SCOPED_TRACE(testing::Message() << "index " << i << " " << params[i].Name());
    const ParamSpec& row = GetParamSpec(i);
    const iplug::IParam& p = params[i];
    EXPECT_EQ(row.minValue, p.MinValue());
    EXPECT_EQ(row.maxValue, p.MaxValue());
    EXPECT_EQ(row.defaultValue, p.DefaultValue());
    EXPECT_EQ(row.isStepped, p.Type() == iplug::kTypeEnum);
    EXPECT_EQ(row.isStepped, p.Stepped());
    EXPECT_EQ(row.stepCount, row.isStepped ? p.NDisplayTexts() : 0);
    for (int k = 0; k <= 20; ++k) {
      const double x = k / 20.0;
      if (row.curve) {
        EXPECT_EQ(row.curve(x, row.minValue, row.maxValue), p.GetShape().MapToValue(x, p)) << "x " << x;
      }
      // The engines and the parameter object agree on the real value of every knob position.
      EXPECT_NEAR(NormalizedToReal(i, x), p.ValueFromNormalized(x),
                  1e-12 * (1 + std::fabs(p.ValueFromNormalized(x))))
          << "x " << x;
    }
  }
}

// The dispatch reads a stored value back to its normalised form through the table; it must be
// bit for bit what the parameter object gives, for values on and off the knob grid, outside
// the range and infinite.
TEST(ParamSpecTable, RealToNormalizedMatchesTheParameterObjectsExactly) {
  const auto& params = DeclaredParams();
  std::mt19937 rng(7319);
  const double inf = std::numeric_limits<double>::infinity();
  for (int i = 0; i < kNumParams; ++i) {
    SCOPED_TRACE(testing::Message() << "index " << i << " " << params[i].Name());
    const iplug::IParam& p = params[i];
    const double lo = p.MinValue(), hi = p.MaxValue(), span = hi - lo;
    std::vector<double> values = {lo, hi, lo - 1.0, hi + 1.0, -inf, inf, p.DefaultValue(), 0.0, -0.0};
    for (int k = 0; k <= 40; ++k) values.push_back(p.ValueFromNormalized(k / 40.0));
    std::uniform_real_distribution<double> inside(lo - 0.1 * span, hi + 0.1 * span);
    for (int k = 0; k < 60; ++k) values.push_back(inside(rng));
    for (double v : values) {
      const double want = p.NormalizeValue(v);
      const double got = RealToNormalized(i, v);
      EXPECT_EQ(std::signbit(got), std::signbit(want)) << "v " << v;
      EXPECT_EQ(got, want) << "v " << v;
    }
  }
  EXPECT_EQ(RealToNormalized(kNumParams, 1.0), 0.0);
  EXPECT_EQ(RealToNormalized(-1, 1.0), 0.0);
}

TEST(ParamSpecTable, LowerToneRowsCopyTheUpperRows) {
  for (int o = 0; o < kToneParamCount; ++o) {
    const ParamSpec& up = GetParamSpec(kUpperToneBase + o);
    const ParamSpec& lo = GetParamSpec(kLowerToneBase + o);
    EXPECT_EQ(up.minValue, lo.minValue) << o;
    EXPECT_EQ(up.maxValue, lo.maxValue) << o;
    EXPECT_EQ(up.defaultValue, lo.defaultValue) << o;
    EXPECT_EQ(up.stepCount, lo.stepCount) << o;
    EXPECT_EQ(up.curve, lo.curve) << o;
  }
  for (int i = OctaveShift; i <= LFO2Mode; ++i) {
    EXPECT_EQ(GetParamSpec(i).maxValue, GetParamSpec(i + kLowerPatchOffset).maxValue) << i;
    EXPECT_EQ(GetParamSpec(i).curve, GetParamSpec(i + kLowerPatchOffset).curve) << i;
  }
}
