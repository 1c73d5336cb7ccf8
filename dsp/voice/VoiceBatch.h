// Arithmetic the part runs across several voices at once between the stages of their samples:
// FastTanh over a row of values, on two (SSE2) or four (AVX2) lanes. Each lane evaluates exactly
// the scalar FastTanh's operations in the same order (no fused multiply-add anywhere), so the
// vector path in force never changes a voice's output. Tests: tests/dsp/voice/EngineRender_test.cpp.
#pragma once

#include "dsp/voice/CpuFeatures.h"

namespace mv7::dsp::voicebatch {

// out[i] = FastTanh(in[i]) for i < count; `in` and `out` may be the same array.
void FastTanhRow(const double* in, double* out, int count, SimdPath path) noexcept;

}  // namespace mv7::dsp::voicebatch
