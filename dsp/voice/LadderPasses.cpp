/*
 * Runs the ladder's inner loop: `passes` forward-Euler steps of the four tanh stages, updating
 * s[0..3] in place with the input x held. RunPassesScalar is the reference. RunPassesSse2 does the
 * same arithmetic two stages per vector. Off x86-64, the SSE2 entry calls the scalar code and
 * VectorCoresBuilt returns false.
 */
#include "dsp/voice/LadderPasses.h"

#include "dsp/voice/FastTanh.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace mv7::dsp::ladder {

void RunPassesScalar(double* s, double x, double k, double h, int passes) noexcept {
  double s0 = s[0], s1 = s[1], s2 = s[2], s3 = s[3];
  // With passes = 0 the states are written back unchanged.
  for (int p = 0; p < passes; ++p) {
    // The last stage's state, scaled by k, is subtracted from the input; with k = 0 there is no
    // resonance.
    const double tu = FastTanh(x - k * s3);
    const double t0 = FastTanh(s0);
    const double t1 = FastTanh(s1);
    const double t2 = FastTanh(s2);
    const double t3 = FastTanh(s3);
    // Every update uses tanh values taken before any state changed this pass, so all four stages
    // step together.
    s0 = s0 + h * (tu - t0);
    s1 = s1 + h * (t0 - t1);
    s2 = s2 + h * (t1 - t2);
    s3 = s3 + h * (t2 - t3);
  }
  s[0] = s0;
  s[1] = s1;
  s[2] = s2;
  s[3] = s3;
}

#if defined(__x86_64__)

namespace {

// FastTanh on two lanes: the same Horner order as the scalar function, the +-9.2 limits applied
// afterwards by mask (SSE2 has no blend).
inline __m128d FastTanh2(__m128d x) noexcept {
  const __m128d a = _mm_mul_pd(x, x);
  __m128d n = _mm_mul_pd(a, _mm_set1_pd(8.110041249675959e-10));
  n = _mm_mul_pd(a, _mm_add_pd(_mm_set1_pd(1.3093187746573975e-6), n));
  n = _mm_mul_pd(a, _mm_add_pd(_mm_set1_pd(0.00022387569687472905), n));
  n = _mm_mul_pd(a, _mm_add_pd(_mm_set1_pd(0.007935085524027437), n));
  n = _mm_mul_pd(a, _mm_add_pd(_mm_set1_pd(0.031431905001797635), n));
  n = _mm_mul_pd(a, _mm_add_pd(_mm_set1_pd(-0.15887602595266753), n));
  n = _mm_add_pd(_mm_set1_pd(0.9999999173136686), n);
  __m128d d = _mm_mul_pd(a, _mm_set1_pd(4.846420359472248e-8));
  d = _mm_mul_pd(a, _mm_add_pd(_mm_set1_pd(2.1088905383828075e-5), d));
  d = _mm_mul_pd(a, _mm_add_pd(_mm_set1_pd(0.001622692815109229), d));
  d = _mm_mul_pd(a, _mm_add_pd(_mm_set1_pd(0.024058910143815344), d));
  d = _mm_mul_pd(a, _mm_add_pd(_mm_set1_pd(-0.043748293050045635), d));
  d = _mm_mul_pd(a, _mm_add_pd(_mm_set1_pd(0.17445681841092459), d));
  d = _mm_add_pd(_mm_set1_pd(1.0), d);
  __m128d y = _mm_div_pd(_mm_mul_pd(x, n), d);
  const __m128d one = _mm_set1_pd(1.0);
  // A NaN fails both compares and keeps the rational result, as in the scalar FastTanh.
  const __m128d above = _mm_cmpgt_pd(x, _mm_set1_pd(9.2));
  const __m128d below = _mm_cmplt_pd(x, _mm_set1_pd(-9.2));
  y = _mm_or_pd(_mm_and_pd(above, one), _mm_andnot_pd(above, y));
  y = _mm_or_pd(_mm_and_pd(below, _mm_set1_pd(-1.0)), _mm_andnot_pd(below, y));
  return y;
}

}  // namespace

void RunPassesSse2(double* s, double x, double k, double h, int passes) noexcept {
  // Unaligned loads and stores, so s needs no 16-byte alignment.
  __m128d lo = _mm_loadu_pd(s);      // s0 s1
  __m128d hi = _mm_loadu_pd(s + 2);  // s2 s3
  const __m128d hv = _mm_set1_pd(h);
  for (int p = 0; p < passes; ++p) {
    // Only the feedback needs s3 on its own, so its tanh runs on one scalar.
    const double s3 = _mm_cvtsd_f64(_mm_unpackhi_pd(hi, hi));
    const double tu = FastTanh(x - k * s3);
    const __m128d tlo = FastTanh2(lo);                          // T(s0) T(s1)
    const __m128d thi = FastTanh2(hi);                          // T(s2) T(s3)
    // Shifting the tanh values up one lane lines up each stage with the stage that drives it.
    // Subtracting tlo and thi then gives all four stage differences in two vector operations.
    const __m128d inLo = _mm_unpacklo_pd(_mm_set_sd(tu), tlo);  // T(u)  T(s0)
    const __m128d inHi = _mm_shuffle_pd(tlo, thi, 1);           // T(s1) T(s2)
    lo = _mm_add_pd(lo, _mm_mul_pd(hv, _mm_sub_pd(inLo, tlo)));
    hi = _mm_add_pd(hi, _mm_mul_pd(hv, _mm_sub_pd(inHi, thi)));
  }
  _mm_storeu_pd(s, lo);
  _mm_storeu_pd(s + 2, hi);
}

bool VectorCoresBuilt() noexcept { return true; }

#else

void RunPassesSse2(double* s, double x, double k, double h, int passes) noexcept {
  RunPassesScalar(s, x, k, h, passes);
}

bool VectorCoresBuilt() noexcept { return false; }

#endif

}  // namespace mv7::dsp::ladder
