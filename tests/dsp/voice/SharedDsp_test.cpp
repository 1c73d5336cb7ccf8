/*
 * Checks the voice's shared helpers against fixed numbers: the tanh approximation, one-pole
 * parameter smoothing, the filter-cutoff knob curve and its inverse, the AVX2 and AVX-512
 * decisions, the ladder taper corners, and clamping of values and sample rates. The SIMD decisions
 * are pure functions of a CpuidReadings value, so each requirement can be removed one at a time
 * without depending on the host CPU. The SIMD path override is process-wide state, and the test
 * that sets it clears it at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/voice/Clamp.h"
#include "dsp/voice/CpuFeatures.h"
#include "dsp/voice/FastTanh.h"
#include "dsp/voice/LadderTaper.h"
#include "dsp/voice/SmoothedValue.h"
#include "dsp/voice/VcfCutoffCurve.h"

namespace mv7::dsp {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// At 9.3 and -10 the result is exactly ±1, while 9.2 still goes through the approximation. NaN
// passes through unchanged.
TEST(FastTanh, SaturationEdgesAndOddness) {
  EXPECT_NEAR(FastTanh(9.2), 1.0, 1e-6);
  EXPECT_NE(FastTanh(9.2), 1.0);  // the edge itself goes through the formula
  EXPECT_EQ(FastTanh(9.3), 1.0);
  EXPECT_EQ(FastTanh(-10.0), -1.0);
  EXPECT_EQ(FastTanh(0.0), 0.0);
  EXPECT_TRUE(std::isnan(FastTanh(kNaN)));
  EXPECT_NEAR(FastTanh(1.0), 0.7615941559557649, 1e-6);
}

TEST(FastTanh, TracksLibraryTanhAndRisesMonotonically) {
  double previous = -1.0;
  double worst = 0.0;
  // Sweeps -9.2 to 9.2 in steps of 1e-4. At each point it checks exact oddness and that the output
  // never falls, and across the sweep that the error against std::tanh stays below 1e-5.
  for (int i = -92000; i <= 92000; ++i) {
    const double x = i * 1e-4;
    const double y = FastTanh(x);
    worst = std::max(worst, std::fabs(y - std::tanh(x)));
    EXPECT_EQ(FastTanh(-x), -y);
    ASSERT_GE(y, previous) << x;
    previous = y;
  }
  EXPECT_LT(worst, 1e-5);
}

TEST(SmoothedValue, SnapsNearTargetWhateverTheCoefficient) {
  for (double coefficient : {0.0, 0.001, 0.5}) {
    // The start is 5e-10 below the target. Even a coefficient of 0, which otherwise freezes the
    // value, lands exactly on the target, so the snap is applied regardless of the coefficient.
    SmoothedValue s{0.9999999995, 1.0, coefficient};
    EXPECT_EQ(s.Next(), 1.0) << coefficient;
  }
}

TEST(SmoothedValue, ZeroFreezesAndOneJumps) {
  SmoothedValue frozen{0.2, 1.0, 0.0};
  for (int i = 0; i < 100; ++i) EXPECT_EQ(frozen.Next(), 0.2);
  SmoothedValue jump{0.2, -3.0, 1.0};
  EXPECT_EQ(jump.Next(), -3.0);
}

// Halving the gap alone would need about 53 steps before 1 - 2^-n rounds to 1. Reaching equality
// in under 40 steps shows the snap ending the approach.
TEST(SmoothedValue, ConvergesGeometrically) {
  SmoothedValue s{0.0, 1.0, 0.5};
  EXPECT_DOUBLE_EQ(s.Next(), 0.5);
  EXPECT_DOUBLE_EQ(s.Next(), 0.75);
  int steps = 2;
  while (s.current != s.target && steps < 1000) s.Next(), ++steps;
  EXPECT_LT(steps, 40);
}

// 7.5 % lands on 10 Hz, the geometric mean of the 5 and 20 Hz breakpoints, so the curve
// interpolates in log frequency. Percents outside 0..100 are held at the ends, and NaN goes to the
// top.
TEST(VcfCutoffCurve, PercentToHzAtBreakpointsAndBetween) {
  const std::pair<double, double> cases[] = {{0, 5},       {15, 20}, {7.5, 10},   {50, 548.75},
                                             {100, 30000}, {-3, 5},  {250, 30000}};
  for (const auto& [p, hz] : cases) EXPECT_NEAR(VcfCutoffCurve::PercentToHz(p), hz, hz * 1e-12) << p;
  for (int i = 0; i < VcfCutoffCurve::kNumPoints; ++i)
    EXPECT_NEAR(VcfCutoffCurve::PercentToHz(VcfCutoffCurve::kKnob[i]), VcfCutoffCurve::kHz[i],
                VcfCutoffCurve::kHz[i] * 1e-12);
  EXPECT_EQ(VcfCutoffCurve::PercentToHz(kNaN), 30000.0);
}

TEST(VcfCutoffCurve, HzToNormInvertsTheCurve) {
  EXPECT_EQ(VcfCutoffCurve::HzToNorm(4), 0.0);
  EXPECT_NEAR(VcfCutoffCurve::HzToNorm(548.75), 0.5, 1e-12);
  EXPECT_EQ(VcfCutoffCurve::HzToNorm(40000), 1.0);
  EXPECT_EQ(VcfCutoffCurve::HzToNorm(kNaN), 1.0);
  // HzToNorm returns 0..1, so it is scaled by 100 to round-trip the percent.
  for (double p = 0.25; p < 100; p += 0.5)
    EXPECT_NEAR(VcfCutoffCurve::HzToNorm(VcfCutoffCurve::PercentToHz(p)) * 100.0, p, 1e-9) << p;
}

TEST(Avx2Decision, RequiresLeaf7OsSupportAndTheFeatureBit) {
  // Fields are maxLeaf, leaf1Ecx, xcr0 and leaf7Ebx. ECX bits 27 and 28 are OSXSAVE and AVX, XCR0
  // 0x6 is the SSE and AVX state, and EBX bit 5 is AVX2.
  const CpuidReadings full{7, (1u << 27) | (1u << 28), 0x7, 1u << 5};
  EXPECT_TRUE(DecideAvx2(full));
  auto with = [&](auto change) {
    CpuidReadings r = full;
    change(r);
    return DecideAvx2(r);
  };
  EXPECT_FALSE(with([](CpuidReadings& r) { r.maxLeaf = 6; }));
  EXPECT_FALSE(with([](CpuidReadings& r) { r.leaf1Ecx &= ~(1u << 27); }));
  EXPECT_FALSE(with([](CpuidReadings& r) { r.leaf1Ecx &= ~(1u << 28); }));
  EXPECT_FALSE(with([](CpuidReadings& r) { r.xcr0 = 0x3; }));  // AVX present, OS does not save its state
  EXPECT_FALSE(with([](CpuidReadings& r) { r.xcr0 = 0x5; }));
  EXPECT_FALSE(with([](CpuidReadings& r) { r.leaf7Ebx = 0; }));
  // Comparing against the decision on this machine's own readings holds on any CPU.
  EXPECT_EQ(Avx2Available(), DecideAvx2(ReadCpuid()));
}

TEST(Avx512Decision, RequiresAvx2TheFoundationBitAndTheOsSavingTheWideState) {
  // 0xE7 adds XCR0 bits 5 to 7 to the AVX state, and EBX bit 16 is the AVX-512 foundation.
  const CpuidReadings full{7, (1u << 27) | (1u << 28), 0xE7, (1u << 5) | (1u << 16)};
  EXPECT_TRUE(DecideAvx512(full));
  auto with = [&](auto change) {
    CpuidReadings r = full;
    change(r);
    return DecideAvx512(r);
  };
  EXPECT_FALSE(with([](CpuidReadings& r) { r.leaf7Ebx &= ~(1u << 16); }));
  EXPECT_FALSE(with([](CpuidReadings& r) { r.leaf7Ebx &= ~(1u << 5); }));  // never without AVX2
  EXPECT_FALSE(with([](CpuidReadings& r) { r.leaf1Ecx &= ~(1u << 27); }));
  for (uint64_t missing : {0x20u, 0x40u, 0x80u, 0x4u})  // opmask, ZMM upper halves, ZMM16-31, AVX
    EXPECT_FALSE(with([&](CpuidReadings& r) { r.xcr0 &= ~missing; })) << missing;
  EXPECT_EQ(Avx512Available(), DecideAvx512(ReadCpuid()));
}

TEST(Avx2Decision, OverrideForcesThePath) {
  ForceSimdPath(SimdPath::kScalar);
  EXPECT_EQ(ActiveSimdPath(), SimdPath::kScalar);
  ForceSimdPath(SimdPath::kSse2);
  EXPECT_EQ(ActiveSimdPath(), SimdPath::kSse2);
  ForceSimdPath(SimdPath::kAvx2);
  // A forced path the CPU lacks falls back to the best path it has.
  EXPECT_EQ(ActiveSimdPath(), Avx2Available() ? SimdPath::kAvx2 : SimdPath::kSse2);
  const SimdPath best = Avx512Available() ? SimdPath::kAvx512
                        : Avx2Available() ? SimdPath::kAvx2
                                          : SimdPath::kSse2;
  ForceSimdPath(SimdPath::kAvx512);
  EXPECT_EQ(ActiveSimdPath(), best);
  ClearSimdPathOverride();
  EXPECT_EQ(ActiveSimdPath(), best);
}

TEST(LadderTaper, ConstantsAreLog2OfTheirCorners) {
  EXPECT_DOUBLE_EQ(kVcfTaperLowLog2, std::log2(500.0));
  EXPECT_DOUBLE_EQ(kVcfTaperHighLog2, std::log2(14000.0));
}

TEST(Clamp, LimitsAndRefusesNaN) {
  EXPECT_EQ(Clamp(5.0, 0.0, 1.0), 1.0);
  EXPECT_EQ(Clamp(-5.0, 0.0, 1.0), 0.0);
  EXPECT_EQ(Clamp(0.25, 0.0, 1.0), 0.25);
  // NaN goes to the low bound unless a fallback is passed.
  EXPECT_EQ(Clamp(kNaN, 0.0, 1.0), 0.0);
  EXPECT_EQ(Clamp(kNaN, 0.0, 1.0, 0.5), 0.5);
  EXPECT_EQ(Clamp(std::numeric_limits<double>::infinity(), 0.0, 1.0), 1.0);
  EXPECT_EQ(SanitizeSampleRate(0.0), 48000.0);
  EXPECT_EQ(SanitizeSampleRate(-1.0), 48000.0);
  EXPECT_EQ(SanitizeSampleRate(kNaN), 48000.0);
  EXPECT_EQ(SanitizeSampleRate(96000.0), 96000.0);
  // Outside the supported rates: held to the nearer end (the engine has room for oversampling).
  EXPECT_EQ(SanitizeSampleRate(1e9), 384000.0);
  EXPECT_EQ(SanitizeSampleRate(std::numeric_limits<double>::infinity()), 384000.0);
  EXPECT_EQ(SanitizeSampleRate(56.0), 8000.0);
  // Engine rates may reach 4 × 384000, and 512 is kept, although the sample-rate check would raise
  // it to 8000.
  EXPECT_EQ(SanitizeEngineRate(4.0 * 384000.0), 4.0 * 384000.0);
  EXPECT_EQ(SanitizeEngineRate(1e9), 4.0 * 384000.0);
  EXPECT_EQ(SanitizeEngineRate(512.0), 512.0);
  EXPECT_EQ(SanitizeEngineRate(kNaN), 48000.0);
}

}  // namespace
}  // namespace mv7::dsp
