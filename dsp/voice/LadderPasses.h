// The inner loop of the ladder filter: `passes` forward-Euler steps of the four nonlinear stages
// with the input held, on the stage states s[0..3] in place. Three builds of the same arithmetic
// for one filter: plain scalar code, a two-lane SSE2 core (stages 0-1 and 2-3) and a four-lane
// AVX2 core (all four stages at once). Every one evaluates FastTanh in the same operation order and never
// fuses a multiply into an add, so their results agree bit for bit and the vector path chosen at start-up
// cannot change the sound.
#pragma once

#include "dsp/voice/CpuFeatures.h"

namespace mv7::dsp::ladder {

// One pass: u = x - k s3, then every stage from the values at the start of the pass:
// s0 += h (T(u) - T(s0)), s1 += h (T(s0) - T(s1)), s2 += h (T(s1) - T(s2)), s3 += h (T(s2) - T(s3)).
void RunPassesScalar(double* s, double x, double k, double h, int passes) noexcept;
void RunPassesSse2(double* s, double x, double k, double h, int passes) noexcept;
// Call only when Avx2Available().
void RunPassesAvx2(double* s, double x, double k, double h, int passes) noexcept;

// True when this build carries the SSE2 and AVX2 cores (x86-64); elsewhere both fall back to
// the scalar code.
bool VectorCoresBuilt() noexcept;

}  // namespace mv7::dsp::ladder
