// The voice kernel's own arithmetic (LaneMath.h, ExpLog.h): 2^x, e^x and log2 x close to the C
// library over the ranges the engine uses (pitches, cutoffs, levels, clicks), exact where they
// must be; the one-lane and two-lane (SSE2) forms of every kernel giving the same bits as each
// other and as the scalar code they replace (FastTanh, CurveLookup); the cutoff knob's arithmetic
// segment index equal to a plain search. The four- and eight-lane forms: LaneMathAvx2_test.cpp,
// LaneMathAvx512_test.cpp.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dsp/voice/ExpLog.h"
#include "dsp/voice/FastTanh.h"
#include "dsp/voice/LaneMath.h"
#include "dsp/voice/VcfCutoffCurve.h"
#include "dsp/voice/VoiceCurveTables.h"
#include "dsp/voice/VoiceCurves.h"

namespace mv7::dsp {
namespace {

using lanes::L1;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Relative error against the library (the library's own error is below one unit in the last place).
double RelativeError(double ours, double library) { return std::fabs(ours - library) / std::fabs(library); }

std::vector<double> Spread(double lo, double hi, int n, uint32_t seed) {
  std::vector<double> xs;
  for (int i = 0; i <= n; ++i) xs.push_back(lo + (hi - lo) * i / n);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  for (int i = 0; i < n; ++i) xs.push_back(u(rng));
  return xs;
}

TEST(LaneMath, Exp2FollowsTheLibraryOverTheEngineRange) {
  // Octaves of pitch and cutoff, dB as powers of two, and far beyond.
  double worst = 0.0;
  for (double x : Spread(-60.0, 60.0, 200000, 1))
    worst = std::max(worst, RelativeError(Exp2(x), std::exp2(x)));
  EXPECT_LT(worst, 1e-15);  // a few units in the last place; well inside 1e-12
  // Small steps around zero, where pitch offsets live.
  worst = 0.0;
  for (double x : Spread(-1e-3, 1e-3, 20000, 2))
    worst = std::max(worst, RelativeError(Exp2(x), std::exp2(x)));
  EXPECT_LT(worst, 1e-15);
}

TEST(LaneMath, Exp2IsExactAtWholeNumbersAndSaturatesAtTheEnds) {
  for (int k = -1022; k <= 1023; ++k) EXPECT_EQ(Exp2(double(k)), std::ldexp(1.0, k)) << k;
  EXPECT_EQ(Exp2(0.0), 1.0);
  EXPECT_EQ(Exp2(-2000.0), std::ldexp(1.0, -1022));
  EXPECT_EQ(Exp2(1024.0), std::numeric_limits<double>::infinity());
  EXPECT_EQ(Exp2(5000.0), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(Exp2(std::numeric_limits<double>::quiet_NaN())));
}

TEST(LaneMath, ExpFollowsTheLibrary) {
  // The amplifier's tremolo and the sync click take e^x of arguments down to -8.
  double worst = 0.0;
  for (double x : Spread(-20.0, 20.0, 100000, 3)) worst = std::max(worst, RelativeError(Exp(x), std::exp(x)));
  EXPECT_LT(worst, 2e-15);
  EXPECT_EQ(Exp(0.0), 1.0);
}

TEST(LaneMath, Log2FollowsTheLibrary) {
  // Cutoffs from 1 Hz to 100 kHz and tables' points; near 1 the result is small, so the error is
  // measured against the size of log2's argument scale there.
  double worst = 0.0;
  for (double e : Spread(-20.0, 40.0, 100000, 4)) {
    const double x = std::exp2(e);
    const double ref = std::log2(x);
    worst = std::max(worst, std::fabs(Log2(x) - ref) / std::max(1.0, std::fabs(ref)));
  }
  EXPECT_LT(worst, 1e-15);
  worst = 0.0;
  for (double x : Spread(0.5, 2.0, 100000, 5)) {
    if (x == 1.0) continue;
    worst = std::max(worst, RelativeError(Log2(x), std::log2(x)));
  }
  EXPECT_LT(worst, 1e-14);
}

TEST(LaneMath, Log2IsExactAtPowersOfTwo) {
  for (int k = -1022; k <= 1023; ++k) EXPECT_EQ(Log2(std::ldexp(1.0, k)), double(k)) << k;
}

TEST(LaneMath, FastTanhLanesIsTheScalarFastTanh) {
  std::vector<double> xs = Spread(-12.0, 12.0, 50000, 6);
  for (double x :
       {0.0, -0.0, 9.2, -9.2, std::nextafter(9.2, 0.0), std::nextafter(-9.2, 0.0), 1e-300, -1e-300})
    xs.push_back(x);
  for (double x : xs) ASSERT_TRUE(SameBits(lanes::FastTanhLanes(L1(x)).v, FastTanh(x))) << x;
}

// Every table point, the points just beside them, the ends and beyond, NaN and random inputs.
template <size_t N>
std::vector<double> CurveInputs(const std::array<double, N>& xs, uint32_t seed) {
  std::vector<double> u =
      Spread(xs[0] - 0.1 * (xs[N - 1] - xs[0]), xs[N - 1] + 0.1 * (xs[N - 1] - xs[0]), 2000, seed);
  for (double x : xs) {
    u.push_back(x);
    u.push_back(std::nextafter(x, -1e300));
    u.push_back(std::nextafter(x, 1e300));
  }
  u.push_back(std::numeric_limits<double>::quiet_NaN());
  return u;
}

template <size_t N>
void ExpectCurveLanesIsCurveLookup(const std::array<double, N>& xs, const std::array<double, N>& ys,
                                   uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> anyHint(1, int(N) - 1);
  double hint = 1.0;  // carried from input to input, as the voice carries it from sample to sample
  // A hint with its segment's points, carried the same way; the inputs jump about, then creep
  // through the table in small steps, staying in a segment for many inputs.
  L1 segmentHint(1.0);
  struct {
    L1 x0, x1, y0, y1;
  } segment{0.0, std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0};
  std::vector<double> inputs = CurveInputs(xs, seed);
  for (int i = 0; i <= 3000; ++i) inputs.push_back(xs[0] + (xs[N - 1] - xs[0]) * (1.0 - i / 3000.0));
  for (double u : inputs) {
    const double expected = CurveLookup(xs, ys, u);
    ASSERT_TRUE(SameBits(lanes::CurveLanes(xs, ys, L1(u), segmentHint, segment).v, expected)) << u;
    L1 carried(hint);
    ASSERT_TRUE(SameBits(lanes::CurveLanes(xs, ys, L1(u), carried).v, expected)) << u;
    hint = carried.v;
    L1 other(double(anyHint(rng)));  // any hint gives the same result
    ASSERT_TRUE(SameBits(lanes::CurveLanes(xs, ys, L1(u), other).v, expected)) << u;
    if (u >= xs[0] && u <= xs[N - 1]) {
      L1 inside(double(anyHint(rng)));
      ASSERT_TRUE(SameBits(lanes::CurveInside(xs, ys, L1(u), inside).v, expected)) << u;
    }
  }
}

TEST(LaneMath, CurveLanesIsCurveLookupWhateverTheHint) {
  using namespace curves::tables;
  ExpectCurveLanesIsCurveLookup(kEnv1Level, kPercent5, 7);
  ExpectCurveLanesIsCurveLookup(kPercent5, kXmodOctaves, 8);
  ExpectCurveLanesIsCurveLookup(kVcfEnvIn, kVcfEnvOut, 9);
  ExpectCurveLanesIsCurveLookup(kDecayIn, kDecayOut, 10);
  ExpectCurveLanesIsCurveLookup(kVcaReleaseIn, kVcaReleaseOut, 11);
  ExpectCurveLanesIsCurveLookup(kAftertouchIn, kAftertouchOut, 12);
  // A table with a zero-width segment takes that segment's left value.
  constexpr std::array<double, 5> xs = {0.0, 1.0, 1.0, 2.0, 3.0};
  constexpr std::array<double, 5> ys = {0.0, 5.0, 7.0, 8.0, 9.0};
  ExpectCurveLanesIsCurveLookup(xs, ys, 13);
}

TEST(LaneMath, GathersReadTheIndexedEntries) {
  constexpr std::array<double, 6> t = {10.0, 11.0, 12.0, 13.0, 14.0, 15.0};
  constexpr std::array<double, 6> s = {20.0, 21.0, 22.0, 23.0, 24.0, 25.0};
  for (int i = 1; i < 6; ++i) {
    EXPECT_EQ(lanes::Gather(t.data(), L1(double(i))).v, t[size_t(i)]);
    L1 a0, a1, b0, b1;
    lanes::GatherAdjacent(t.data(), s.data(), L1(double(i)), a0, a1, b0, b1);
    EXPECT_EQ(a0.v, t[size_t(i - 1)]);
    EXPECT_EQ(a1.v, t[size_t(i)]);
    EXPECT_EQ(b0.v, s[size_t(i - 1)]);
    EXPECT_EQ(b1.v, s[size_t(i)]);
  }
}

#if defined(__x86_64__)
using lanes::L2;

// Two lanes, each with its own input (and hint), against the one-lane kernel.
template <class F>
void ExpectTwoLanesAsOne(const std::vector<double>& xs, F kernel) {
  for (size_t i = 0; i + 1 < xs.size(); i += 2) {
    alignas(16) double in[2] = {xs[i], xs[i + 1]};
    alignas(16) double out[2];
    kernel(L2::Load(in)).Store(out);
    for (int k = 0; k < 2; ++k) ASSERT_TRUE(SameBits(out[k], kernel(L1(in[k])).v)) << in[k];
  }
}

TEST(LaneMath, TwoLanesGiveTheOneLaneBits) {
  ExpectTwoLanesAsOne(Spread(-60.0, 60.0, 20000, 14), [](auto x) { return lanes::Exp2(x); });
  ExpectTwoLanesAsOne(Spread(-20.0, 20.0, 20000, 15), [](auto x) { return lanes::Exp(x); });
  std::vector<double> positive;
  for (double e : Spread(-20.0, 40.0, 20000, 16)) positive.push_back(std::exp2(e));
  ExpectTwoLanesAsOne(positive, [](auto x) { return lanes::Log2(x); });
  ExpectTwoLanesAsOne(Spread(-12.0, 12.0, 20000, 17), [](auto x) { return lanes::FastTanhLanes(x); });
  ExpectTwoLanesAsOne(Spread(-1e6, 1e6, 20000, 18), [](auto x) { return lanes::Floor(x); });
  using namespace curves::tables;
  ExpectTwoLanesAsOne(CurveInputs(kVcfEnvIn, 19), [](auto x) {
    decltype(x) hint(3.0);
    return lanes::CurveLanes(kVcfEnvIn, kVcfEnvOut, x, hint);
  });
}
#endif

// The knob's segment past 15 % is ceil((p - 10) / 5): the same segment a search finds, also right
// beside every breakpoint.
TEST(LaneMath, CutoffKnobSegmentIsTheSearchedOne) {
  const auto& knob = VcfCutoffCurve::kKnob;
  const auto& lg = VcfCutoffCurve::Log2Table();
  auto searched = [&](double p) {
    size_t i = 1;
    while (i < knob.size() - 1 && knob[i] < p) ++i;
    return lg[i - 1] + (lg[i] - lg[i - 1]) * (p - knob[i - 1]) / (knob[i] - knob[i - 1]);
  };
  std::vector<double> ps = Spread(0.0, 100.0, 100000, 20);
  for (double k : knob) {
    ps.push_back(k);
    if (k > 0.0) ps.push_back(std::nextafter(k, 0.0));
    if (k < 100.0) ps.push_back(std::nextafter(k, 100.0));
  }
  for (double p : ps) ASSERT_TRUE(SameBits(VcfCutoffCurve::PercentToLog2Hz(p), searched(p))) << p;
}

}  // namespace
}  // namespace mv7::dsp
