// The four-lane (AVX2) forms of the voice kernel's arithmetic (LaneMath.h) against the scalar code
// the engine uses elsewhere (LaneKernelCases.h). The kernels are compiled here as the voice's
// AVX2 unit compiles them (between target pragmas, no FMA) and only run where AVX2 is available.
#include <gtest/gtest.h>

#include "dsp/voice/CpuFeatures.h"

#if defined(__x86_64__)

#include <immintrin.h>
#pragma GCC push_options
#pragma GCC target("avx2")
#define MV7_LANE_MATH_AVX2 1
#include "dsp/voice/LaneMath.h"
#include "tests/dsp/voice/LaneKernelRunner.h"
#pragma GCC pop_options

#include "tests/dsp/voice/LaneKernelCases.h"

namespace mv7::dsp::lanetest {
namespace {

__attribute__((target("avx2"))) void RunAvx2(Kernel kernel, const double* in, double* hints, double* out,
                                             size_t n) {
  RunWide<lanes::L4>(kernel, in, hints, out, n);
}

class LaneMathAvx2 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Avx2Available()) GTEST_SKIP() << "no AVX2 here";
  }
};

TEST_F(LaneMathAvx2, Exp2ExpAndLog2GiveTheScalarBits) { ExpectExp2ExpAndLog2Bits(RunAvx2, 4); }
TEST_F(LaneMathAvx2, FastTanhAndFloorGiveTheScalarBits) { ExpectFastTanhAndFloorBits(RunAvx2, 4); }
TEST_F(LaneMathAvx2, CurvesAreCurveLookupWhateverTheHints) { ExpectCurvesAsCurveLookup(RunAvx2, 4); }
TEST_F(LaneMathAvx2, GathersReadTheIndexedEntries) { ExpectGathersReadTheIndexedEntries(RunAvx2, 4); }

}  // namespace
}  // namespace mv7::dsp::lanetest

#endif  // __x86_64__
