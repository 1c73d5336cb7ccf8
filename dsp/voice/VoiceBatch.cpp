#include "dsp/voice/VoiceBatch.h"

#include "dsp/voice/FastTanh.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace mv7::dsp::voicebatch {
namespace {

#if defined(__x86_64__)

// FastTanh on two lanes, in the scalar function's operation order; the +-9.2 limits by mask.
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
  const __m128d above = _mm_cmpgt_pd(x, _mm_set1_pd(9.2));
  const __m128d below = _mm_cmplt_pd(x, _mm_set1_pd(-9.2));
  y = _mm_or_pd(_mm_and_pd(above, _mm_set1_pd(1.0)), _mm_andnot_pd(above, y));
  y = _mm_or_pd(_mm_and_pd(below, _mm_set1_pd(-1.0)), _mm_andnot_pd(below, y));
  return y;
}

#define MV7_AVX2 __attribute__((target("avx2")))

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

MV7_AVX2 int RowAvx2(const double* in, double* out, int count) noexcept {
  int i = 0;
  for (; i + 4 <= count; i += 4) _mm256_storeu_pd(out + i, FastTanh4(_mm256_loadu_pd(in + i)));
  return i;
}

#undef MV7_AVX2

int RowSse2(const double* in, double* out, int count, int from) noexcept {
  int i = from;
  for (; i + 2 <= count; i += 2) _mm_storeu_pd(out + i, FastTanh2(_mm_loadu_pd(in + i)));
  return i;
}

#endif

}  // namespace

void FastTanhRow(const double* in, double* out, int count, SimdPath path) noexcept {
  int i = 0;
#if defined(__x86_64__)
  if (path == SimdPath::kAvx2) i = RowAvx2(in, out, count);
  if (path != SimdPath::kScalar) i = RowSse2(in, out, count, i);
#endif
  for (; i < count; ++i) out[i] = FastTanh(in[i]);
}

}  // namespace mv7::dsp::voicebatch
