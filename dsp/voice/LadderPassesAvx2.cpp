// The four-lane core, compiled for AVX2 by function attribute only (no FMA: a fused multiply-add
// rounds once where the other paths round twice, and the paths must agree bit for bit). Only
// reached when the processor and operating system report AVX2.
#include "dsp/voice/LadderPasses.h"

#include "dsp/voice/FastTanh.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace mv7::dsp::ladder {

#if defined(__x86_64__)

namespace {

#define MV7_AVX2 __attribute__((target("avx2")))

// FastTanh on four lanes, in the scalar function's operation order.
MV7_AVX2 inline __m256d FastTanh4(__m256d x) noexcept {
  const __m256d a = _mm256_mul_pd(x, x);
  __m256d n = _mm256_mul_pd(a, _mm256_set1_pd(8.110041249675959e-10));
  n = _mm256_mul_pd(a, _mm256_add_pd(_mm256_set1_pd(1.3093187746573975e-6), n));
  n = _mm256_mul_pd(a, _mm256_add_pd(_mm256_set1_pd(0.00022387569687472905), n));
  n = _mm256_mul_pd(a, _mm256_add_pd(_mm256_set1_pd(0.007935085524027437), n));
  n = _mm256_mul_pd(a, _mm256_add_pd(_mm256_set1_pd(0.031431905001797635), n));
  n = _mm256_mul_pd(a, _mm256_add_pd(_mm256_set1_pd(-0.15887602595266753), n));
  n = _mm256_add_pd(_mm256_set1_pd(0.9999999173136686), n);
  __m256d d = _mm256_mul_pd(a, _mm256_set1_pd(4.846420359472248e-8));
  d = _mm256_mul_pd(a, _mm256_add_pd(_mm256_set1_pd(2.1088905383828075e-5), d));
  d = _mm256_mul_pd(a, _mm256_add_pd(_mm256_set1_pd(0.001622692815109229), d));
  d = _mm256_mul_pd(a, _mm256_add_pd(_mm256_set1_pd(0.024058910143815344), d));
  d = _mm256_mul_pd(a, _mm256_add_pd(_mm256_set1_pd(-0.043748293050045635), d));
  d = _mm256_mul_pd(a, _mm256_add_pd(_mm256_set1_pd(0.17445681841092459), d));
  d = _mm256_add_pd(_mm256_set1_pd(1.0), d);
  __m256d y = _mm256_div_pd(_mm256_mul_pd(x, n), d);
  y = _mm256_blendv_pd(y, _mm256_set1_pd(1.0), _mm256_cmp_pd(x, _mm256_set1_pd(9.2), _CMP_GT_OQ));
  y = _mm256_blendv_pd(y, _mm256_set1_pd(-1.0), _mm256_cmp_pd(x, _mm256_set1_pd(-9.2), _CMP_LT_OQ));
  return y;
}

}  // namespace

MV7_AVX2 void RunPassesAvx2(double* s, double x, double k, double h, int passes) noexcept {
  __m256d st = _mm256_loadu_pd(s);  // s0 s1 s2 s3
  const __m256d hv = _mm256_set1_pd(h);
  for (int p = 0; p < passes; ++p) {
    const __m128d upper = _mm256_extractf128_pd(st, 1);
    const double s3 = _mm_cvtsd_f64(_mm_unpackhi_pd(upper, upper));
    const double tu = FastTanh(x - k * s3);
    const __m256d ts = FastTanh4(st);  // T(s0) T(s1) T(s2) T(s3)
    // Each stage is driven by the one before it: T(u) T(s0) T(s1) T(s2).
    const __m256d in =
        _mm256_blend_pd(_mm256_permute4x64_pd(ts, _MM_SHUFFLE(2, 1, 0, 0)), _mm256_set1_pd(tu), 0x1);
    st = _mm256_add_pd(st, _mm256_mul_pd(hv, _mm256_sub_pd(in, ts)));
  }
  _mm256_storeu_pd(s, st);
}

#undef MV7_AVX2

#else

void RunPassesAvx2(double* s, double x, double k, double h, int passes) noexcept {
  RunPassesScalar(s, x, k, h, passes);
}

#endif

}  // namespace mv7::dsp::ladder
