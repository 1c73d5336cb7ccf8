// The eight-lane (AVX-512) forms of the voice kernel's arithmetic (LaneMath.h) against the scalar code
// the engine uses elsewhere (LaneKernelCases.h). The kernels are compiled here as the voice's
// AVX-512 unit compiles them (between target pragmas, no FMA) and only run where AVX-512 is available.
#include <gtest/gtest.h>

#include "dsp/voice/CpuFeatures.h"

#if defined(__x86_64__)
// (GCC 12's AVX-512 intrinsics start from a deliberately undefined vector.)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC push_options
#pragma GCC target("avx2,avx512f")
#define MV7_LANE_MATH_AVX2 1
#define MV7_LANE_MATH_AVX512 1
#include "dsp/voice/LaneMath.h"
#include "tests/dsp/voice/LaneKernelRunner.h"
#pragma GCC pop_options

#include "tests/dsp/voice/LaneKernelCases.h"

namespace mv7::dsp::lanetest {
namespace {

__attribute__((target("avx2,avx512f"))) void RunAvx512(Kernel kernel, const double* in, double* hints,
                                                       double* out, size_t n) {
  RunWide<lanes::L8>(kernel, in, hints, out, n);
}

class LaneMathAvx512 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Avx512Available()) GTEST_SKIP() << "no AVX-512 here";
  }
};

TEST_F(LaneMathAvx512, Exp2ExpAndLog2GiveTheScalarBits) { ExpectExp2ExpAndLog2Bits(RunAvx512, 8); }
TEST_F(LaneMathAvx512, FastTanhAndFloorGiveTheScalarBits) { ExpectFastTanhAndFloorBits(RunAvx512, 8); }
TEST_F(LaneMathAvx512, CurvesAreCurveLookupWhateverTheHints) { ExpectCurvesAsCurveLookup(RunAvx512, 8); }
TEST_F(LaneMathAvx512, GathersReadTheIndexedEntries) { ExpectGathersReadTheIndexedEntries(RunAvx512, 8); }

}  // namespace
}  // namespace mv7::dsp::lanetest

#endif  // __x86_64__
