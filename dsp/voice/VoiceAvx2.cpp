// Voice::RenderBanks on four lanes: the voice kernel compiled for AVX2 (and nothing else: no
// FMA, see LaneMath.h). Only reached when the processor and operating system report AVX2.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "dsp/voice/LadderTables.h"
#include "dsp/voice/LadderTaper.h"
#include "dsp/voice/VcfCutoffCurve.h"
#include "dsp/voice/Voice.h"
#include "dsp/voice/VoiceCurveTables.h"

#if defined(__x86_64__)
#include <immintrin.h>
// clang takes no GCC target pragma: its own attribute pragma does the same there.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#define MV7_LANE_MATH_AVX2 1
#include "dsp/voice/VoiceLanes.h"
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

namespace mv7::dsp {

#if defined(__x86_64__)

__attribute__((target("avx2"))) uint32_t Voice::RenderBanksAvx2(Voice* const* laneVoices, const int* first,
                                                                int count, const unsigned* live, double noise,
                                                                double lfo1, double lfo2,
                                                                double* out) noexcept {
  return RenderLanes<lanes::L4>(laneVoices, first, count, noise, lfo1, lfo2, out, live);
}

#else

uint32_t Voice::RenderBanksAvx2(Voice* const* laneVoices, const int* first, int count, const unsigned* live,
                                double noise, double lfo1, double lfo2, double* out) noexcept {
  return RenderBanksOneByOne(laneVoices, first, count, 4, live, noise, lfo1, lfo2, out);
}

#endif

}  // namespace mv7::dsp
