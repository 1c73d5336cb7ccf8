/*
 * Maps a knob's normalised position to a physical value and back for each named shape. A ShapeId
 * indexes the descriptor array kShapes. Most descriptors are breakpoint tables, which TableToValue
 * and TableToNormalized walk with linear or geometric steps; three are computed curves (LFO-2
 * rate, pulse width and VCF cutoff). ShapeToValue and ShapeToNormalized choose the path by kind.
 * Per-id function pointers and IParam::Shape objects are generated from the id sequence, so the
 * order of kShapes has to follow ShapeId.
 */
#include "params/ParamShapes.h"

#include <array>
#include <cmath>
#include <utility>

#include "dsp/voice/Clamp.h"
#include "dsp/voice/VcfCutoffCurve.h"

namespace mv7::params {
namespace {

using mv7::dsp::Clamp;

// Breakpoints measured on the modelled instrument's knobs. Unless a table says otherwise its
// x values are knob percent 0, 5, ..., 100.
constexpr double kPercent21[21] = {0,  5,  10, 15, 20, 25, 30, 35, 40, 45, 50,
                                   55, 60, 65, 70, 75, 80, 85, 90, 95, 100};
// Twenty points with no 5, so the first segment runs from 0 to 10 percent. Its y table has the
// same 20 entries.
constexpr double kLfo1RateX[20] = {0,  10, 15, 20, 25, 30, 35, 40, 45, 50,
                                   55, 60, 65, 70, 75, 80, 85, 90, 95, 100};
// Normalised x values (the descriptor's percent flag is false), running from 0 to 1 in steps of
// 0.05.
constexpr double kBalanceX[21] = {0,    0.05, 0.1,  0.15, 0.2,  0.25, 0.3,  0.35, 0.4,  0.45, 0.5,
                                  0.55, 0.6,  0.65, 0.7,  0.75, 0.8,  0.85, 0.9,  0.95, 1};
// Normalised x values: the first half of the travel is one segment between the first two y values,
// and the rest goes in tenths.
constexpr double kGlideX[7] = {0, 0.5, 0.6, 0.7, 0.8, 0.9, 1};

// Repeated y values make flat runs: 0 at 0..5, 0.0838 at 20..25 and 1 at 95..100. The inverse
// takes the first breakpoint at or above v, so a flat run maps back to its lowest x: 0.0838 gives
// 0.2. Since this shape has no top rule, 1 gives 0.95.
constexpr double kDynamicsTimeY[21] = {0,      0,      0.034,  0.0582, 0.0838, 0.0838, 0.1179,
                                       0.1491, 0.1875, 0.2443, 0.2443, 0.2983, 0.3636, 0.4318,
                                       0.5142, 0.5185, 0.6222, 0.7344, 0.8452, 1,      1};
// Both attack shapes use this table.
constexpr double kEnvAttackY[21] = {2.5312,    5.2917,     7.2292,    9.7396,    16.0729,   23.0208,
                                    36.3333,   54.6354,    84.1146,   136.3021,  206.625,   338.3333,
                                    506.3646,  787.9167,   1271.5208, 1930.0729, 2897.3125, 4811.4479,
                                    7411.0625, 11648.1458, 20352.0833};
constexpr double kEnv1DecayY[21] = {6.7813,   7.4792,    8.1771,    8.875,     10.7604,   15.0521,
                                    25.0104,  43.8958,   72,        115.7604,  175.3542,  292.0833,
                                    456.5625, 666.2604,  1061.0729, 1617.5417, 2329.0938, 3576.6458,
                                    4952,     7337.2604, 9775.0104};
constexpr double kEnv1ReleaseY[21] = {7.2188,    8.7188,    10.2188,  11.7188,   13.2188,   16.5625,
                                      25.5729,   40.3958,   61.7604,  99.75,     151.0417,  246.7604,
                                      369.2708,  575.1667,  935.5729, 1415.6771, 2096.1458, 3351.1146,
                                      4745.0938, 6993.4688, 9445.7917};
constexpr double kEnv2DecayY[21] = {7.5,        7.6042,     8.1875,    11.8854,   22.6042,   35.0729,
                                    60.2917,    99.5312,    155.4688,  254.7396,  388.8438,  631.6875,
                                    942.1979,   1446.25,    2314.2708, 3451.4896, 4974.4271, 7606.6458,
                                    10442.0104, 14915.8229, 19744.8125};
constexpr double kEnv2ReleaseY[21] = {9.8125,     10.2604,    11.9271,   16.8333,   26.125,    39.3229,
                                      63.9583,    102.6146,   156.6146,  252.5208,  382.4167,  626.0312,
                                      924.8646,   1427.625,   2266.0625, 3387.5417, 4839.0312, 7458.625,
                                      10199.6667, 14410.7708, 19191.2292};
constexpr double kEnvSustainY[21] = {0,        0.00236,  0.003851, 0.01448,  0.036966, 0.072806, 0.126002,
                                     0.176539, 0.231638, 0.298115, 0.356732, 0.426194, 0.486129, 0.546498,
                                     0.617368, 0.678085, 0.738496, 0.809543, 0.870302, 0.931318, 1};
// The first three values are equal, so positions 0..10 percent all give the first value; flat
// segments like this are interpolated linearly.
constexpr double kHpfCutoffY[21] = {20,    20,    20,    21.36, 30.39, 30.39, 63.4,
                                    108.6, 158.3, 249.1, 250.6, 334.6, 527.2, 624.2,
                                    845.7, 861.2, 1085,  1214,  1390,  1550,  1550};
constexpr double kLfo1DelayY[21] = {0,    85,   495,  745,  1010, 1010, 1200, 1455, 1715, 1940, 1945,
                                    2205, 2450, 2695, 2985, 2985, 3205, 3410, 3695, 3955, 3955};
constexpr double kLfo1RateY[20] = {0.02,   0.0337,  0.0673,  0.102,   0.1361,  0.2128, 0.3191,
                                   0.4255, 0.7447,  1.1702,  1.8085,  2.6596,  4.0426, 6.4894,
                                   9.2553, 14.4681, 21.7021, 32.5532, 43.4043, 65.1064};
constexpr double kPwmAmountY[21] = {0,        0.045886, 0.103088, 0.161056, 0.219943, 0.274495, 0.335086,
                                    0.378351, 0.426351, 0.488286, 0.604,    0.64,     0.702,    0.726,
                                    0.771,    0.785223, 0.812446, 0.855,    0.888,    0.91983,  0.945437};
constexpr double kVcaLevelY[21] = {0.039865, 0.04622,  0.053867, 0.064282, 0.074862, 0.087344, 0.104054,
                                   0.12128,  0.141106, 0.168578, 0.196273, 0.234615, 0.273448, 0.318464,
                                   0.380579, 0.443032, 0.523016, 0.61727,  0.718845, 0.837279, 1};
constexpr double kVcaLfoAmountY[21] = {0,      0,      0.056,  0.1566, 0.2422, 0.2431, 0.353,
                                       0.4447, 0.5244, 0.611,  0.611,  0.6835, 0.7415, 0.8021,
                                       0.8444, 0.8444, 0.8835, 0.9147, 0.9401, 0.9603, 0.9612};
constexpr double kVcfEnvAmountY[21] = {0,      0.1327, 0.6052, 1.1161, 1.4792, 2.077,  2.6477,
                                       2.9836, 3.5283, 4.1195, 4.5259, 5.133,  5.6712, 6.1801,
                                       6.8328, 7.3465, 7.7244, 8.2371, 8.5147, 9.1168, 9.1168};
constexpr double kVcfLfoAmountY[21] = {0,    0.37, 0.59, 0.94, 1.23, 1.57, 1.93, 2.15, 2.48, 2.81, 3.25,
                                       3.58, 3.88, 4.08, 4.48, 4.83, 5.06, 5.31, 5.65, 5.7,  5.73};
// Not mirror-symmetric at 30 and 70: measured that way.
constexpr double kVco2FineY[21] = {-49.862823, -41.65164, -33.40094, -27.878933, -22.338869, -19.562175,
                                   -13.99539,  -11.20527, -8.411038, -5.611897,  0,          5.611897,
                                   8.411038,   11.20527,  16.78102,  19.562175,  22.338869,  27.878933,
                                   33.40094,   41.65164,  49.862823};
constexpr double kVcoModEnvY[21] = {0,      0,      0,      0.0328, 0.0328, 0.0328,  0.0655,
                                    0.0655, 0.1307, 0.1956, 0.2926, 0.485,  0.7382,  1.1419,
                                    1.7155, 2.7248, 4.0976, 6.5543, 9.8746, 14.8087, 24.0573};
constexpr double kVcoModLfoY[21] = {0,      0,      0.009,   0.0249,  0.0393,  0.0647,  0.1128,
                                    0.1749, 0.2638, 0.4515,  0.6816,  1.1277,  1.6979,  2.7455,
                                    4.3609, 7.0074, 10.2156, 15.9918, 24.4271, 37.5491, 60.9951};
constexpr double kBalanceY[21] = {0,     0.016, 0.04, 0.101, 0.16,  0.209, 0.288, 0.359, 0.408, 0.462, 0.5,
                                  0.514, 0.567, 0.62, 0.693, 0.757, 0.811, 0.891, 0.945, 0.984, 1};
// Seven points, matching kGlideX.
constexpr double kGlideY[7] = {0, 28, 65, 163, 378, 965, 2645};

// Table reads a breakpoint table; the other three kinds are computed and use no xs or ys.
enum class Kind { Table, Lfo2Rate, PulseWidth, VcfCutoff };
enum class Interp { Linear, HpfGeometric, Lfo1Geometric };
enum class OutClamp { Range, Unit, None };  // range: physical units; unit: 0..1

// One shape's description. xs and ys hold n breakpoints, and the ys have to rise or stay flat,
// because the inverse searches for the first y at or above v. displayKind is handed out unchanged
// by ShapeDisplayKind.
struct ShapeDesc {
  const char* name;
  int displayKind;
  Kind kind;
  const double* xs = nullptr;
  const double* ys = nullptr;
  int n = 0;
  bool percent = true;  // x values in knob percent (else normalised)
  Interp interp = Interp::Linear;
  OutClamp outClamp = OutClamp::None;
  // When set, the inverse returns 1 for any value at or above the last y, so a flat top run maps
  // to its top end.
  bool topRule = false;
  bool envTime = false;  // inverse limits v to the parameter's range first
};

// A table shape on the 21 percent breakpoints with linear steps.
constexpr ShapeDesc Table(const char* name, int displayKind, const double* ys, OutClamp clamp, bool topRule,
                          bool envTime = false) {
  return {name, displayKind, Kind::Table, kPercent21, ys, 21, true, Interp::Linear, clamp, topRule, envTime};
}

// Indexed by ShapeId.
const ShapeDesc kShapes[kNumNamedShapes] = {
    {"BalanceShape", 0, Kind::Table, kBalanceX, kBalanceY, 21, false, Interp::Linear, OutClamp::None, false,
     false},
    {"GlideTimeShape", 0, Kind::Table, kGlideX, kGlideY, 7, false, Interp::Linear, OutClamp::Range, true,
     false},
    {"Lfo2RateShape", 1, Kind::Lfo2Rate},
    Table("Vco2FineShape", 0, kVco2FineY, OutClamp::Range, false),
    {"HpfCutoffShape", 1, Kind::Table, kPercent21, kHpfCutoffY, 21, true, Interp::HpfGeometric,
     OutClamp::Range, true, false},
    {"VcfCutoffShape", 1, Kind::VcfCutoff},
    Table("VcfEnvAmountShape", 0, kVcfEnvAmountY, OutClamp::Range, true),
    Table("VcfLfoAmountShape", 0, kVcfLfoAmountY, OutClamp::Range, true),
    Table("VcaLevelShape", 0, kVcaLevelY, OutClamp::Unit, false),
    Table("VcaLfoAmountShape", 0, kVcaLfoAmountY, OutClamp::Unit, false),
    Table("Env1AttackShape", 6, kEnvAttackY, OutClamp::Range, true, true),
    Table("Env1DecayShape", 6, kEnv1DecayY, OutClamp::Range, true, true),
    Table("EnvSustainShape", 0, kEnvSustainY, OutClamp::Unit, false),
    Table("Env1ReleaseShape", 6, kEnv1ReleaseY, OutClamp::Range, true, true),
    Table("Env2AttackShape", 6, kEnvAttackY, OutClamp::Range, true, true),
    Table("Env2DecayShape", 6, kEnv2DecayY, OutClamp::Range, true, true),
    Table("Env2ReleaseShape", 6, kEnv2ReleaseY, OutClamp::Range, true, true),
    {"Lfo1RateShape", 1, Kind::Table, kLfo1RateX, kLfo1RateY, 20, true, Interp::Lfo1Geometric,
     OutClamp::Range, true, false},
    Table("Lfo1DelayShape", 0, kLfo1DelayY, OutClamp::Range, true),
    Table("VcoModLfoShape", 0, kVcoModLfoY, OutClamp::Range, true),
    Table("VcoModEnvShape", 0, kVcoModEnvY, OutClamp::Range, true),
    {"PulseWidthShape", 0, Kind::PulseWidth},
    Table("PwmAmountShape", 0, kPwmAmountY, OutClamp::Unit, false),
    Table("DynamicsTimeShape", 0, kDynamicsTimeY, OutClamp::Unit, false),
};

// The enumerator's number is its position in kShapes.
const ShapeDesc& Desc(ShapeId id) { return kShapes[static_cast<int>(id)]; }

// Range holds y to the parameter's min and max, and Unit holds it to 0..1. None returns y
// unchanged; among the table shapes, only the balance shape uses it.
double LimitOutput(const ShapeDesc& d, double y, double minValue, double maxValue) {
  switch (d.outClamp) {
    case OutClamp::Range:
      return Clamp(y, minValue, maxValue);
    case OutClamp::Unit:
      return Clamp(y, 0.0, 1.0);
    case OutClamp::None:
      break;
  }
  return y;
}

// y0 * (y1 / y0)^t. The power's rounding can overshoot y1 by an ulp at t = 1, which would put
// a dip in front of a following flat run and send the inverse to the wrong side of it, so the
// result is held between the segment's ends.
double Geometric(double y0, double y1, double t) {
  // The ratio needs ends of the same sign and a nonzero y0. The HPF path checks for this, and the
  // LFO-1 table is positive and rising throughout.
  const double y = y0 * std::pow(y1 / y0, t);
  return y1 >= y0 ? Clamp(y, y0, y1, y) : Clamp(y, y1, y0, y);
}

double TableToValue(const ShapeDesc& d, double x, double minValue, double maxValue) {
  const double c = Clamp(x, 0.0, 1.0, x);  // NaN stays NaN and finds no segment below
  const double k = d.percent ? 100.0 * c : c;
  // The first breakpoint at or above k ends the segment. Because the search starts at 1, k 0 lands
  // in the first segment with t 0 and gives ys[0].
  int i = 1;
  while (i < d.n && !(d.xs[i] >= k)) ++i;
  // Every x table ends at the top of its scale, so after clamping only NaN reaches this, and it
  // gives the last y.
  if (i >= d.n) return LimitOutput(d, d.ys[d.n - 1], minValue, maxValue);
  const double x0 = d.xs[i - 1], x1 = d.xs[i], y0 = d.ys[i - 1], y1 = d.ys[i];
  const double t = (k - x0) / (x1 - x0);
  double y;
  switch (d.interp) {
    case Interp::HpfGeometric:
      // Flat segments and segments starting at zero, such as the opening run, fall back to linear
      // steps.
      y = (y1 > y0 && y0 > 0.0) ? Geometric(y0, y1, t) : y0 + t * (y1 - y0);
      break;
    case Interp::Lfo1Geometric:
      y = Geometric(y0, y1, t);
      break;
    case Interp::Linear:
    default:
      y = y0 + t * (y1 - y0);
      break;
  }
  return LimitOutput(d, y, minValue, maxValue);
}

// Inverse of TableToValue. For 270.5 on the glide shape the search finds i 4 (378 ≥ 270.5), t =
// 107.5 / 215 = 0.5, and k = 0.7 + 0.5 × 0.1 = 0.75.
double TableToNormalized(const ShapeDesc& d, double v, double minValue, double maxValue) {
  // Envelope-time shapes first hold v to the parameter's range, so a value beyond max inverts as
  // max.
  if (d.envTime) v = Clamp(v, minValue, maxValue);
  // Any value at or below the first y is position 0, which also makes a flat opening run invert to
  // 0.
  if (v <= d.ys[0]) return 0.0;
  if (d.topRule && v >= d.ys[d.n - 1]) return 1.0;
  int i = 1;
  while (i < d.n && !(d.ys[i] >= v)) ++i;
  // Without the top rule, a value above every y still gives 1.
  if (i >= d.n) return 1.0;
  const double y0 = d.ys[i - 1], y1 = d.ys[i];
  double t;
  switch (d.interp) {
    case Interp::HpfGeometric:
      // A flat segment gives t 0, so the whole run inverts to its lower x.
      t = (y1 > y0 && y0 > 0.0) ? std::log(v / y0) / std::log(y1 / y0) : 0.0;
      break;
    case Interp::Lfo1Geometric:
      // Geometric where the segment rises, matching the forward Geometric step; a flat segment
      // takes the linear branch and gets t 0.
      if (y1 / y0 > 1.0)
        t = std::log(v / y0) / std::log(y1 / y0);
      else
        t = (y1 == y0) ? 0.0 : (v - y0) / (y1 - y0);
      break;
    case Interp::Linear:
    default:
      t = (y1 == y0) ? 0.0 : (v - y0) / (y1 - y0);
      break;
  }
  const double k = d.xs[i - 1] + t * (d.xs[i] - d.xs[i - 1]);
  // Percent tables are scaled back to 0..1, and the result is held there.
  return Clamp(d.percent ? k / 100.0 : k, 0.0, 1.0);
}

// The forward map raises x to 0.33 before the geometric sweep from min to max, and the inverse
// raises by the reciprocal.
constexpr double kLfo2Exponent = 0.33;
constexpr double kLfo2InverseExponent = 3.0303030303030303;  // 1 / 0.33

// Example: x 0.125 gives 0.125^0.33 ≈ 0.50, which is about the geometric mean of min and max. x 0
// gives min and x 1 gives max. A range that is not positive and rising returns min.
double Lfo2RateToValue(double x, double minValue, double maxValue) {
  if (!(minValue > 0.0 && maxValue > minValue)) return minValue;
  const double c = Clamp(x, 0.0, 1.0);
  return minValue * std::pow(maxValue / minValue, std::pow(c, kLfo2Exponent));
}

// Inverse of Lfo2RateToValue: u is v's logarithmic position between min and max, and u^(1/0.33)
// undoes the exponent. Values at or beyond the ends give 0 or 1, and an invalid range gives 0.
double Lfo2RateToNormalized(double v, double minValue, double maxValue) {
  if (minValue <= 0.0 || maxValue <= minValue || v <= minValue) return 0.0;
  if (v >= maxValue) return 1.0;
  const double u = Clamp(std::log(v / minValue) / std::log(maxValue / minValue), 0.0, 1.0);
  return std::pow(u, kLfo2InverseExponent);
}

// Normalised 0 is a square wave (50 %), 1 a vanishing pulse; the range is not consulted.
double PulseWidthToValue(double x) { return 50.0 * (1.0 - Clamp(x, 0.0, 1.0)); }
// Example: 25 gives 0.5. Values above 50 give 0, and values below 0 give 1.
double PulseWidthToNormalized(double v) { return 1.0 - Clamp(v, 0.0, 50.0) / 50.0; }

// One plain function per id, so a curve can be handed out as a ParamCurveFn without carrying the
// id.
template <ShapeId Id>
double CurveOf(double x, double minValue, double maxValue) {
  return ShapeToValue(Id, x, minValue, maxValue);
}

template <ShapeId Id>
double InverseOf(double v, double minValue, double maxValue) {
  return ShapeToNormalized(Id, v, minValue, maxValue);
}

// Entry i of the array is CurveOf for ShapeId i, for i from 0 to kNumNamedShapes - 1.
template <int... I>
constexpr std::array<ParamCurveFn, sizeof...(I)> MakeCurves(std::integer_sequence<int, I...>) {
  return {&CurveOf<static_cast<ShapeId>(I)>...};
}
constexpr auto kCurves = MakeCurves(std::make_integer_sequence<int, kNumNamedShapes>{});

// Built the same way as kCurves, with InverseOf.
template <int... I>
constexpr std::array<ParamCurveFn, sizeof...(I)> MakeInverses(std::integer_sequence<int, I...>) {
  return {&InverseOf<static_cast<ShapeId>(I)>...};
}
constexpr auto kInverses = MakeInverses(std::make_integer_sequence<int, kNumNamedShapes>{});

// One NamedShape object per id, in id order, so GetNamedShape can index by id.
template <int... I>
std::array<std::unique_ptr<iplug::IParam::Shape>, sizeof...(I)> MakeShapes(std::integer_sequence<int, I...>) {
  return {std::make_unique<NamedShape<static_cast<ShapeId>(I)>>()...};
}

}  // namespace

// A range that is not positive and rising returns min. Otherwise the position in percent goes
// through the cutoff curve, and the result is held to the range.
double CutoffNormToHz(double x, double minValue, double maxValue) {
  if (minValue <= 0.0 || maxValue <= minValue) return minValue;
  const double p = 100.0 * Clamp(x, 0.0, 1.0, x);  // NaN reaches the curve, which gives its top
  return Clamp(mv7::dsp::VcfCutoffCurve::PercentToHz(p), minValue, maxValue);
}

// Computed kinds return directly; table kinds fall through to the breakpoint walk.
double ShapeToValue(ShapeId id, double x, double minValue, double maxValue) {
  const ShapeDesc& d = Desc(id);
  switch (d.kind) {
    case Kind::Lfo2Rate:
      return Lfo2RateToValue(x, minValue, maxValue);
    case Kind::PulseWidth:
      return PulseWidthToValue(x);
    case Kind::VcfCutoff:
      return CutoffNormToHz(x, minValue, maxValue);
    case Kind::Table:
      break;
  }
  return TableToValue(d, x, minValue, maxValue);
}

double ShapeToNormalized(ShapeId id, double v, double minValue, double maxValue) {
  const ShapeDesc& d = Desc(id);
  switch (d.kind) {
    case Kind::Lfo2Rate:
      return Lfo2RateToNormalized(v, minValue, maxValue);
    case Kind::PulseWidth:
      return PulseWidthToNormalized(v);
    case Kind::VcfCutoff:
      // The cutoff inverse takes only the frequency; the range arguments are not passed on.
      return mv7::dsp::VcfCutoffCurve::HzToNorm(v);
    case Kind::Table:
      break;
  }
  return TableToNormalized(d, v, minValue, maxValue);
}

int ShapeDisplayKind(ShapeId id) { return Desc(id).displayKind; }

const char* ShapeName(ShapeId id) { return Desc(id).name; }

// Returns pointers from the arrays built at compile time, one fixed function per id.
ParamCurveFn ShapeCurve(ShapeId id) { return kCurves[static_cast<size_t>(id)]; }

ParamCurveFn ShapeInverseCurve(ShapeId id) { return kInverses[static_cast<size_t>(id)]; }

// The shapes are built once, on the first call. C++ runs the initialisation of a function-local
// static once even under concurrent calls, and the objects live until program exit, so the
// returned references stay valid.
const iplug::IParam::Shape& GetNamedShape(ShapeId id) {
  static const auto shapes = MakeShapes(std::make_integer_sequence<int, kNumNamedShapes>{});
  return *shapes[static_cast<size_t>(id)];
}

}  // namespace mv7::params
