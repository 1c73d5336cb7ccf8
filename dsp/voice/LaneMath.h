// Arithmetic written once and run one, two, four or eight voices at a time. A kernel is a template
// over a lane type: L1 (a plain double), L2 (two SSE2 lanes), L4 (four AVX2 lanes) or L8 (eight
// AVX-512 lanes). Every lane type maps each operation of the kernel to one IEEE operation per lane
// (no fused multiply-add, no reassociation, comparisons and selects with the C++ meaning, NaN
// included), so a kernel gives the same bits on every lane width and the vector path in force
// never changes the sound.
//
// The kernels here are 2^x, e^x and log2 x: range reduction to an integer exponent plus a polynomial
// (Estrin's scheme, so the dependency chain stays short), within 3 units in the last place of the C
// library (tests/dsp/voice/LaneMath_test.cpp holds them to it). The C library's own functions differ
// between machines and cannot run on vector lanes; these give the same bits everywhere.
//
// Include this header from .cpp files only. Everything is in an unnamed namespace, so every
// translation unit compiles its own copy: the AVX2 unit includes it first, between
// `#pragma GCC push_options` / `#pragma GCC target("avx2")` and `pop_options`, with
// MV7_LANE_MATH_AVX2 defined, and only there does L4 exist and do the kernels use AVX2 encodings.
// The AVX-512 unit does the same with target("avx2,avx512f") and MV7_LANE_MATH_AVX512 too (L8).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The lane operations and kernels are tiny and must always fold into the caller (GCC otherwise
// stops inlining into a large kernel and passes vectors through memory).
#define MV7_LANE_INLINE inline __attribute__((always_inline))

namespace mv7::dsp::lanes {
namespace {

// --- One lane ---

struct M1 {
  bool v;
};

struct L1 {
  static constexpr int kWidth = 1;
  double v;
  L1() noexcept = default;
  [[gnu::always_inline]] L1(double x) noexcept : v(x) {}  // NOLINT: constants broadcast implicitly
  [[gnu::always_inline]] static L1 Load(const double* p) noexcept { return L1(*p); }
  [[gnu::always_inline]] void Store(double* p) const noexcept { *p = v; }
};

MV7_LANE_INLINE L1 operator+(L1 a, L1 b) noexcept { return L1(a.v + b.v); }
MV7_LANE_INLINE L1 operator-(L1 a, L1 b) noexcept { return L1(a.v - b.v); }
MV7_LANE_INLINE L1 operator*(L1 a, L1 b) noexcept { return L1(a.v * b.v); }
MV7_LANE_INLINE L1 operator/(L1 a, L1 b) noexcept { return L1(a.v / b.v); }
MV7_LANE_INLINE M1 operator<(L1 a, L1 b) noexcept { return M1{a.v < b.v}; }
MV7_LANE_INLINE M1 operator>(L1 a, L1 b) noexcept { return M1{a.v > b.v}; }
MV7_LANE_INLINE M1 operator<=(L1 a, L1 b) noexcept { return M1{a.v <= b.v}; }
MV7_LANE_INLINE M1 operator>=(L1 a, L1 b) noexcept { return M1{a.v >= b.v}; }
MV7_LANE_INLINE M1 operator!=(L1 a, L1 b) noexcept { return M1{a.v != b.v}; }
MV7_LANE_INLINE M1 operator==(L1 a, L1 b) noexcept { return M1{a.v == b.v}; }
MV7_LANE_INLINE M1 operator|(M1 a, M1 b) noexcept { return M1{a.v || b.v}; }
MV7_LANE_INLINE M1 operator&(M1 a, M1 b) noexcept { return M1{a.v && b.v}; }
MV7_LANE_INLINE L1 operator-(L1 a) noexcept { return L1(-a.v); }
MV7_LANE_INLINE L1 Abs(L1 a) noexcept { return L1(__builtin_fabs(a.v)); }
MV7_LANE_INLINE L1 Select(M1 m, L1 a, L1 b) noexcept { return m.v ? a : b; }
// x < lo ? lo : x, and x > hi ? hi : x (a NaN passes both).
MV7_LANE_INLINE L1 LowerBound(L1 x, L1 lo) noexcept { return L1(x.v < lo.v ? lo.v : x.v); }
MV7_LANE_INLINE L1 UpperBound(L1 x, L1 hi) noexcept { return L1(x.v > hi.v ? hi.v : x.v); }

MV7_LANE_INLINE uint64_t BitsOf(double x) noexcept {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}
MV7_LANE_INLINE double FromBits(uint64_t b) noexcept {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}
// 2^k from t = 1.5 * 2^52 + k (|k| < 2^51): bits(t) end in k, so (bits(t) + 1023) << 52 are the bits
// of 2^k (k = 1024 gives infinity).
MV7_LANE_INLINE L1 PowerOfTwo(L1 t) noexcept { return L1(FromBits((BitsOf(t.v) + 1023u) << 52)); }
// x = 2^e * m, m in [1, 2), for a positive normal x: e as a double, and m.
MV7_LANE_INLINE L1 ExponentOf(L1 x) noexcept {
  return L1(FromBits((BitsOf(x.v) >> 52) | 0x4330000000000000ull) - 4503599627371519.0);  // 2^52 + 1023
}
MV7_LANE_INLINE L1 MantissaOf(L1 x) noexcept {
  return L1(FromBits((BitsOf(x.v) & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull));
}
// table[i] for a small non-negative whole number i held as a double.
MV7_LANE_INLINE L1 Gather(const double* table, L1 i) noexcept { return L1(table[static_cast<int>(i.v)]); }
// table[i - 1] and table[i] for a small whole number i >= 1 held as a double; the two-table form
// reads both tables at the same i.
MV7_LANE_INLINE void GatherAdjacent(const double* table, L1 i, L1& below, L1& at) noexcept {
  const double* t = table + static_cast<unsigned>(static_cast<int>(i.v));
  below = L1(t[-1]);
  at = L1(t[0]);
}
MV7_LANE_INLINE void GatherAdjacent(const double* ta, const double* tb, L1 i, L1& a0, L1& a1, L1& b0,
                                    L1& b1) noexcept {
  GatherAdjacent(ta, i, a0, a1);
  GatherAdjacent(tb, i, b0, b1);
}
// The largest whole number not above x, for |x| < 2^51 (what std::floor gives there).
MV7_LANE_INLINE L1 Floor(L1 x) noexcept {
  // Adding and taking away 1.5 * 2^52 rounds to the nearest whole number; one less if that went up.
  const double t = (x.v + 6755399441055744.0) - 6755399441055744.0;
  return L1(t > x.v ? t - 1.0 : t);
}
// 1.0 where the mask is set, 0.0 elsewhere.
MV7_LANE_INLINE L1 OneWhere(M1 m) noexcept { return L1(m.v ? 1.0 : 0.0); }
// Whether any lane's mask is set; whether all are.
MV7_LANE_INLINE bool Any(M1 m) noexcept { return m.v; }
MV7_LANE_INLINE bool All(M1 m) noexcept { return m.v; }
MV7_LANE_INLINE L1 Sqrt(L1 x) noexcept { return L1(__builtin_sqrt(x.v)); }
// Lane i's value.
MV7_LANE_INLINE double LaneOf(L1 x, int) noexcept { return x.v; }
// Blocks of four doubles at rows[i] + offset, lane i's: field j of the block into f[j], and back.
MV7_LANE_INLINE void LoadBlock(const double* const* rows, int offset, L1* f) noexcept {
  f[0] = L1(rows[0][offset]);
  f[1] = L1(rows[0][offset + 1]);
  f[2] = L1(rows[0][offset + 2]);
  f[3] = L1(rows[0][offset + 3]);
}
MV7_LANE_INLINE void StoreBlock(double* const* rows, int offset, const L1* f) noexcept {
  rows[0][offset] = f[0].v;
  rows[0][offset + 1] = f[1].v;
  rows[0][offset + 2] = f[2].v;
  rows[0][offset + 3] = f[3].v;
}
// One double per lane, wherever it lives.
MV7_LANE_INLINE void LoadScattered(const double* const* p, L1& x) noexcept { x = L1(*p[0]); }

#if defined(__x86_64__)

// --- Two SSE2 lanes ---

struct M2 {
  __m128d v;
};

struct L2 {
  static constexpr int kWidth = 2;
  __m128d v;
  L2() noexcept = default;
  [[gnu::always_inline]] L2(double x) noexcept : v(_mm_set1_pd(x)) {}  // NOLINT
  [[gnu::always_inline]] explicit L2(__m128d x) noexcept : v(x) {}
  [[gnu::always_inline]] static L2 Load(const double* p) noexcept { return L2(_mm_loadu_pd(p)); }
  [[gnu::always_inline]] void Store(double* p) const noexcept { _mm_storeu_pd(p, v); }
};

MV7_LANE_INLINE L2 operator+(L2 a, L2 b) noexcept { return L2(_mm_add_pd(a.v, b.v)); }
MV7_LANE_INLINE L2 operator-(L2 a, L2 b) noexcept { return L2(_mm_sub_pd(a.v, b.v)); }
MV7_LANE_INLINE L2 operator*(L2 a, L2 b) noexcept { return L2(_mm_mul_pd(a.v, b.v)); }
MV7_LANE_INLINE L2 operator/(L2 a, L2 b) noexcept { return L2(_mm_div_pd(a.v, b.v)); }
MV7_LANE_INLINE M2 operator<(L2 a, L2 b) noexcept { return M2{_mm_cmplt_pd(a.v, b.v)}; }
MV7_LANE_INLINE M2 operator>(L2 a, L2 b) noexcept { return M2{_mm_cmpgt_pd(a.v, b.v)}; }
MV7_LANE_INLINE M2 operator<=(L2 a, L2 b) noexcept { return M2{_mm_cmple_pd(a.v, b.v)}; }
MV7_LANE_INLINE M2 operator>=(L2 a, L2 b) noexcept { return M2{_mm_cmpge_pd(a.v, b.v)}; }
MV7_LANE_INLINE M2 operator!=(L2 a, L2 b) noexcept { return M2{_mm_cmpneq_pd(a.v, b.v)}; }
MV7_LANE_INLINE M2 operator==(L2 a, L2 b) noexcept { return M2{_mm_cmpeq_pd(a.v, b.v)}; }
MV7_LANE_INLINE M2 operator|(M2 a, M2 b) noexcept { return M2{_mm_or_pd(a.v, b.v)}; }
MV7_LANE_INLINE M2 operator&(M2 a, M2 b) noexcept { return M2{_mm_and_pd(a.v, b.v)}; }
MV7_LANE_INLINE L2 operator-(L2 a) noexcept { return L2(_mm_xor_pd(a.v, _mm_set1_pd(-0.0))); }
MV7_LANE_INLINE L2 Abs(L2 a) noexcept { return L2(_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)); }
MV7_LANE_INLINE L2 Select(M2 m, L2 a, L2 b) noexcept {
  return L2(_mm_or_pd(_mm_and_pd(m.v, a.v), _mm_andnot_pd(m.v, b.v)));
}
// MAXPD(a, b) is a > b ? a : b and MINPD(a, b) is a < b ? a : b, NaN and signed zeros included.
MV7_LANE_INLINE L2 LowerBound(L2 x, L2 lo) noexcept { return L2(_mm_max_pd(lo.v, x.v)); }
MV7_LANE_INLINE L2 UpperBound(L2 x, L2 hi) noexcept { return L2(_mm_min_pd(hi.v, x.v)); }
MV7_LANE_INLINE L2 PowerOfTwo(L2 t) noexcept {
  const __m128i b = _mm_castpd_si128(t.v);
  return L2(_mm_castsi128_pd(_mm_slli_epi64(_mm_add_epi64(b, _mm_set1_epi64x(1023)), 52)));
}
MV7_LANE_INLINE L2 ExponentOf(L2 x) noexcept {
  const __m128i e =
      _mm_or_si128(_mm_srli_epi64(_mm_castpd_si128(x.v), 52), _mm_set1_epi64x(0x4330000000000000ll));
  return L2(_mm_sub_pd(_mm_castsi128_pd(e), _mm_set1_pd(4503599627371519.0)));
}
MV7_LANE_INLINE L2 MantissaOf(L2 x) noexcept {
  const __m128i m = _mm_and_si128(_mm_castpd_si128(x.v), _mm_set1_epi64x(0x000FFFFFFFFFFFFFll));
  return L2(_mm_castsi128_pd(_mm_or_si128(m, _mm_set1_epi64x(0x3FF0000000000000ll))));
}
MV7_LANE_INLINE L2 Gather(const double* table, L2 i) noexcept {
  const __m128i k = _mm_cvttpd_epi32(i.v);
  return L2(_mm_set_pd(table[_mm_cvtsi128_si32(_mm_shuffle_epi32(k, 1))], table[_mm_cvtsi128_si32(k)]));
}
struct Index2 {
  unsigned k0, k1;
};
MV7_LANE_INLINE Index2 IndexOf(L2 i) noexcept {
  const __m128i k = _mm_cvttpd_epi32(i.v);
  return {unsigned(_mm_cvtsi128_si32(k)), unsigned(_mm_cvtsi128_si32(_mm_shuffle_epi32(k, 1)))};
}
MV7_LANE_INLINE void PairsAt(const double* table, Index2 k, L2& below, L2& at) noexcept {
  const __m128d p0 = _mm_loadu_pd(table + k.k0 - 1);
  const __m128d p1 = _mm_loadu_pd(table + k.k1 - 1);
  below = L2(_mm_unpacklo_pd(p0, p1));
  at = L2(_mm_unpackhi_pd(p0, p1));
}
MV7_LANE_INLINE void GatherAdjacent(const double* table, L2 i, L2& below, L2& at) noexcept {
  PairsAt(table, IndexOf(i), below, at);
}
MV7_LANE_INLINE void GatherAdjacent(const double* ta, const double* tb, L2 i, L2& a0, L2& a1, L2& b0,
                                    L2& b1) noexcept {
  const Index2 k = IndexOf(i);
  PairsAt(ta, k, a0, a1);
  PairsAt(tb, k, b0, b1);
}
MV7_LANE_INLINE L2 Floor(L2 x) noexcept {
  const __m128d shift = _mm_set1_pd(6755399441055744.0);
  const __m128d t = _mm_sub_pd(_mm_add_pd(x.v, shift), shift);
  const __m128d up = _mm_cmpgt_pd(t, x.v);
  return L2(_mm_sub_pd(t, _mm_and_pd(up, _mm_set1_pd(1.0))));
}
MV7_LANE_INLINE L2 OneWhere(M2 m) noexcept { return L2(_mm_and_pd(m.v, _mm_set1_pd(1.0))); }
MV7_LANE_INLINE bool Any(M2 m) noexcept { return _mm_movemask_pd(m.v) != 0; }
MV7_LANE_INLINE bool All(M2 m) noexcept { return _mm_movemask_pd(m.v) == 3; }
MV7_LANE_INLINE L2 Sqrt(L2 x) noexcept { return L2(_mm_sqrt_pd(x.v)); }
MV7_LANE_INLINE double LaneOf(L2 x, int i) noexcept {
  alignas(16) double t[2];
  _mm_store_pd(t, x.v);
  return t[i];
}
MV7_LANE_INLINE void LoadBlock(const double* const* rows, int offset, L2* f) noexcept {
  const __m128d a0 = _mm_loadu_pd(rows[0] + offset), b0 = _mm_loadu_pd(rows[1] + offset);
  const __m128d a1 = _mm_loadu_pd(rows[0] + offset + 2), b1 = _mm_loadu_pd(rows[1] + offset + 2);
  f[0] = L2(_mm_unpacklo_pd(a0, b0));
  f[1] = L2(_mm_unpackhi_pd(a0, b0));
  f[2] = L2(_mm_unpacklo_pd(a1, b1));
  f[3] = L2(_mm_unpackhi_pd(a1, b1));
}
MV7_LANE_INLINE void StoreBlock(double* const* rows, int offset, const L2* f) noexcept {
  _mm_storeu_pd(rows[0] + offset, _mm_unpacklo_pd(f[0].v, f[1].v));
  _mm_storeu_pd(rows[1] + offset, _mm_unpackhi_pd(f[0].v, f[1].v));
  _mm_storeu_pd(rows[0] + offset + 2, _mm_unpacklo_pd(f[2].v, f[3].v));
  _mm_storeu_pd(rows[1] + offset + 2, _mm_unpackhi_pd(f[2].v, f[3].v));
}
MV7_LANE_INLINE void LoadScattered(const double* const* p, L2& x) noexcept {
  x = L2(_mm_set_pd(*p[1], *p[0]));
}

#if defined(MV7_LANE_MATH_AVX2)

// --- Four AVX2 lanes (only in the unit compiled for AVX2) ---

struct M4 {
  __m256d v;
};

struct L4 {
  static constexpr int kWidth = 4;
  __m256d v;
  L4() noexcept = default;
  [[gnu::always_inline]] L4(double x) noexcept : v(_mm256_set1_pd(x)) {}  // NOLINT
  [[gnu::always_inline]] explicit L4(__m256d x) noexcept : v(x) {}
  [[gnu::always_inline]] static L4 Load(const double* p) noexcept { return L4(_mm256_loadu_pd(p)); }
  [[gnu::always_inline]] void Store(double* p) const noexcept { _mm256_storeu_pd(p, v); }
};

MV7_LANE_INLINE L4 operator+(L4 a, L4 b) noexcept { return L4(_mm256_add_pd(a.v, b.v)); }
MV7_LANE_INLINE L4 operator-(L4 a, L4 b) noexcept { return L4(_mm256_sub_pd(a.v, b.v)); }
MV7_LANE_INLINE L4 operator*(L4 a, L4 b) noexcept { return L4(_mm256_mul_pd(a.v, b.v)); }
MV7_LANE_INLINE L4 operator/(L4 a, L4 b) noexcept { return L4(_mm256_div_pd(a.v, b.v)); }
MV7_LANE_INLINE M4 operator<(L4 a, L4 b) noexcept { return M4{_mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ)}; }
MV7_LANE_INLINE M4 operator>(L4 a, L4 b) noexcept { return M4{_mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ)}; }
MV7_LANE_INLINE M4 operator<=(L4 a, L4 b) noexcept { return M4{_mm256_cmp_pd(a.v, b.v, _CMP_LE_OQ)}; }
MV7_LANE_INLINE M4 operator>=(L4 a, L4 b) noexcept { return M4{_mm256_cmp_pd(a.v, b.v, _CMP_GE_OQ)}; }
MV7_LANE_INLINE M4 operator!=(L4 a, L4 b) noexcept { return M4{_mm256_cmp_pd(a.v, b.v, _CMP_NEQ_UQ)}; }
MV7_LANE_INLINE M4 operator==(L4 a, L4 b) noexcept { return M4{_mm256_cmp_pd(a.v, b.v, _CMP_EQ_OQ)}; }
MV7_LANE_INLINE M4 operator|(M4 a, M4 b) noexcept { return M4{_mm256_or_pd(a.v, b.v)}; }
MV7_LANE_INLINE M4 operator&(M4 a, M4 b) noexcept { return M4{_mm256_and_pd(a.v, b.v)}; }
MV7_LANE_INLINE L4 operator-(L4 a) noexcept { return L4(_mm256_xor_pd(a.v, _mm256_set1_pd(-0.0))); }
MV7_LANE_INLINE L4 Abs(L4 a) noexcept { return L4(_mm256_andnot_pd(_mm256_set1_pd(-0.0), a.v)); }
// (Written out: GCC turns the blend intrinsic into a sign test of the mask and then often spends
// an extra integer compare re-deriving the mask it already had.)
MV7_LANE_INLINE L4 Select(M4 m, L4 a, L4 b) noexcept {
  __m256d r;
  asm("vblendvpd %3, %2, %1, %0" : "=x"(r) : "x"(b.v), "x"(a.v), "x"(m.v));
  return L4(r);
}
MV7_LANE_INLINE L4 LowerBound(L4 x, L4 lo) noexcept { return L4(_mm256_max_pd(lo.v, x.v)); }
MV7_LANE_INLINE L4 UpperBound(L4 x, L4 hi) noexcept { return L4(_mm256_min_pd(hi.v, x.v)); }
MV7_LANE_INLINE L4 PowerOfTwo(L4 t) noexcept {
  const __m256i b = _mm256_castpd_si256(t.v);
  return L4(_mm256_castsi256_pd(_mm256_slli_epi64(_mm256_add_epi64(b, _mm256_set1_epi64x(1023)), 52)));
}
MV7_LANE_INLINE L4 ExponentOf(L4 x) noexcept {
  const __m256i e = _mm256_or_si256(_mm256_srli_epi64(_mm256_castpd_si256(x.v), 52),
                                    _mm256_set1_epi64x(0x4330000000000000ll));
  return L4(_mm256_sub_pd(_mm256_castsi256_pd(e), _mm256_set1_pd(4503599627371519.0)));
}
MV7_LANE_INLINE L4 MantissaOf(L4 x) noexcept {
  const __m256i m = _mm256_and_si256(_mm256_castpd_si256(x.v), _mm256_set1_epi64x(0x000FFFFFFFFFFFFFll));
  return L4(_mm256_castsi256_pd(_mm256_or_si256(m, _mm256_set1_epi64x(0x3FF0000000000000ll))));
}
// (Four plain loads: quicker here than the gather instruction, which is slow on many processors.)
MV7_LANE_INLINE L4 Gather(const double* table, L4 i) noexcept {
  const __m128i k = _mm256_cvttpd_epi32(i.v);
  const __m128d lo = _mm_loadh_pd(_mm_load_sd(table + _mm_cvtsi128_si32(k)), table + _mm_extract_epi32(k, 1));
  const __m128d hi =
      _mm_loadh_pd(_mm_load_sd(table + _mm_extract_epi32(k, 2)), table + _mm_extract_epi32(k, 3));
  return L4(_mm256_insertf128_pd(_mm256_castpd128_pd256(lo), hi, 1));
}
// Each lane's pair (table[i - 1], table[i]) in one load, the pairs then turned onto the lanes.
struct Index4 {
  unsigned k0, k1, k2, k3;
};
MV7_LANE_INLINE Index4 IndexOf(L4 i) noexcept {
  const __m128i k = _mm256_cvttpd_epi32(i.v);
  return {unsigned(_mm_cvtsi128_si32(k)), unsigned(_mm_extract_epi32(k, 1)),
          unsigned(_mm_extract_epi32(k, 2)), unsigned(_mm_extract_epi32(k, 3))};
}
MV7_LANE_INLINE void PairsAt(const double* table, Index4 k, L4& below, L4& at) noexcept {
  const __m256d a = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(table + k.k0 - 1)),
                                         _mm_loadu_pd(table + k.k2 - 1), 1);
  const __m256d b = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(table + k.k1 - 1)),
                                         _mm_loadu_pd(table + k.k3 - 1), 1);
  below = L4(_mm256_unpacklo_pd(a, b));
  at = L4(_mm256_unpackhi_pd(a, b));
}
MV7_LANE_INLINE void GatherAdjacent(const double* table, L4 i, L4& below, L4& at) noexcept {
  PairsAt(table, IndexOf(i), below, at);
}
MV7_LANE_INLINE void GatherAdjacent(const double* ta, const double* tb, L4 i, L4& a0, L4& a1, L4& b0,
                                    L4& b1) noexcept {
  const Index4 k = IndexOf(i);
  PairsAt(ta, k, a0, a1);
  PairsAt(tb, k, b0, b1);
}
MV7_LANE_INLINE L4 Floor(L4 x) noexcept { return L4(_mm256_floor_pd(x.v)); }
MV7_LANE_INLINE L4 OneWhere(M4 m) noexcept { return L4(_mm256_and_pd(m.v, _mm256_set1_pd(1.0))); }
MV7_LANE_INLINE bool Any(M4 m) noexcept { return _mm256_movemask_pd(m.v) != 0; }
MV7_LANE_INLINE bool All(M4 m) noexcept { return _mm256_movemask_pd(m.v) == 15; }
MV7_LANE_INLINE M4 MaskOfBits(unsigned bits, L4) noexcept {
  return M4{_mm256_castsi256_pd(_mm256_set_epi64x((bits & 8u) != 0 ? -1 : 0, (bits & 4u) != 0 ? -1 : 0,
                                                  (bits & 2u) != 0 ? -1 : 0, (bits & 1u) != 0 ? -1 : 0))};
}
MV7_LANE_INLINE L4 Sqrt(L4 x) noexcept { return L4(_mm256_sqrt_pd(x.v)); }
MV7_LANE_INLINE double LaneOf(L4 x, int i) noexcept {
  alignas(32) double t[4];
  _mm256_store_pd(t, x.v);
  return t[i];
}
// A 4x4 transpose: four rows of four fields become four fields of four lanes.
MV7_LANE_INLINE void Transpose(__m256d& r0, __m256d& r1, __m256d& r2, __m256d& r3) noexcept {
  const __m256d t0 = _mm256_unpacklo_pd(r0, r1);
  const __m256d t1 = _mm256_unpackhi_pd(r0, r1);
  const __m256d t2 = _mm256_unpacklo_pd(r2, r3);
  const __m256d t3 = _mm256_unpackhi_pd(r2, r3);
  r0 = _mm256_permute2f128_pd(t0, t2, 0x20);
  r1 = _mm256_permute2f128_pd(t1, t3, 0x20);
  r2 = _mm256_permute2f128_pd(t0, t2, 0x31);
  r3 = _mm256_permute2f128_pd(t1, t3, 0x31);
}
MV7_LANE_INLINE void LoadBlock(const double* const* rows, int offset, L4* f) noexcept {
  __m256d r0 = _mm256_loadu_pd(rows[0] + offset), r1 = _mm256_loadu_pd(rows[1] + offset);
  __m256d r2 = _mm256_loadu_pd(rows[2] + offset), r3 = _mm256_loadu_pd(rows[3] + offset);
  Transpose(r0, r1, r2, r3);
  f[0] = L4(r0);
  f[1] = L4(r1);
  f[2] = L4(r2);
  f[3] = L4(r3);
}
MV7_LANE_INLINE void StoreBlock(double* const* rows, int offset, const L4* f) noexcept {
  __m256d r0 = f[0].v, r1 = f[1].v, r2 = f[2].v, r3 = f[3].v;
  Transpose(r0, r1, r2, r3);
  _mm256_storeu_pd(rows[0] + offset, r0);
  _mm256_storeu_pd(rows[1] + offset, r1);
  _mm256_storeu_pd(rows[2] + offset, r2);
  _mm256_storeu_pd(rows[3] + offset, r3);
}
MV7_LANE_INLINE void LoadScattered(const double* const* p, L4& x) noexcept {
  x = L4(_mm256_set_pd(*p[3], *p[2], *p[1], *p[0]));
}

#endif  // MV7_LANE_MATH_AVX2

#if defined(MV7_LANE_MATH_AVX512)

// --- Eight AVX-512 lanes (only in the unit compiled for AVX-512; masks are mask registers) ---

struct M8 {
  __mmask8 v;
};

struct L8 {
  static constexpr int kWidth = 8;
  __m512d v;
  L8() noexcept = default;
  [[gnu::always_inline]] L8(double x) noexcept : v(_mm512_set1_pd(x)) {}  // NOLINT
  [[gnu::always_inline]] explicit L8(__m512d x) noexcept : v(x) {}
  [[gnu::always_inline]] static L8 Load(const double* p) noexcept { return L8(_mm512_loadu_pd(p)); }
  [[gnu::always_inline]] void Store(double* p) const noexcept { _mm512_storeu_pd(p, v); }
};

MV7_LANE_INLINE L8 operator+(L8 a, L8 b) noexcept { return L8(_mm512_add_pd(a.v, b.v)); }
MV7_LANE_INLINE L8 operator-(L8 a, L8 b) noexcept { return L8(_mm512_sub_pd(a.v, b.v)); }
MV7_LANE_INLINE L8 operator*(L8 a, L8 b) noexcept { return L8(_mm512_mul_pd(a.v, b.v)); }
MV7_LANE_INLINE L8 operator/(L8 a, L8 b) noexcept { return L8(_mm512_div_pd(a.v, b.v)); }
MV7_LANE_INLINE M8 operator<(L8 a, L8 b) noexcept { return M8{_mm512_cmp_pd_mask(a.v, b.v, _CMP_LT_OQ)}; }
MV7_LANE_INLINE M8 operator>(L8 a, L8 b) noexcept { return M8{_mm512_cmp_pd_mask(a.v, b.v, _CMP_GT_OQ)}; }
MV7_LANE_INLINE M8 operator<=(L8 a, L8 b) noexcept { return M8{_mm512_cmp_pd_mask(a.v, b.v, _CMP_LE_OQ)}; }
MV7_LANE_INLINE M8 operator>=(L8 a, L8 b) noexcept { return M8{_mm512_cmp_pd_mask(a.v, b.v, _CMP_GE_OQ)}; }
MV7_LANE_INLINE M8 operator!=(L8 a, L8 b) noexcept { return M8{_mm512_cmp_pd_mask(a.v, b.v, _CMP_NEQ_UQ)}; }
MV7_LANE_INLINE M8 operator==(L8 a, L8 b) noexcept { return M8{_mm512_cmp_pd_mask(a.v, b.v, _CMP_EQ_OQ)}; }
MV7_LANE_INLINE M8 operator|(M8 a, M8 b) noexcept { return M8{__mmask8(a.v | b.v)}; }
MV7_LANE_INLINE M8 operator&(M8 a, M8 b) noexcept { return M8{__mmask8(a.v & b.v)}; }
MV7_LANE_INLINE L8 operator-(L8 a) noexcept {
  return L8(_mm512_castsi512_pd(
      _mm512_xor_si512(_mm512_castpd_si512(a.v), _mm512_set1_epi64(int64_t(0x8000000000000000ull)))));
}
MV7_LANE_INLINE L8 Abs(L8 a) noexcept { return L8(_mm512_abs_pd(a.v)); }
MV7_LANE_INLINE L8 Select(M8 m, L8 a, L8 b) noexcept { return L8(_mm512_mask_blend_pd(m.v, b.v, a.v)); }
// (The operand order of max/min decides which input a NaN lets through: as on the other widths.)
MV7_LANE_INLINE L8 LowerBound(L8 x, L8 lo) noexcept { return L8(_mm512_max_pd(lo.v, x.v)); }
MV7_LANE_INLINE L8 UpperBound(L8 x, L8 hi) noexcept { return L8(_mm512_min_pd(hi.v, x.v)); }
MV7_LANE_INLINE L8 PowerOfTwo(L8 t) noexcept {
  const __m512i b = _mm512_castpd_si512(t.v);
  return L8(_mm512_castsi512_pd(_mm512_slli_epi64(_mm512_add_epi64(b, _mm512_set1_epi64(1023)), 52)));
}
MV7_LANE_INLINE L8 ExponentOf(L8 x) noexcept {
  const __m512i e = _mm512_or_si512(_mm512_srli_epi64(_mm512_castpd_si512(x.v), 52),
                                    _mm512_set1_epi64(0x4330000000000000ll));
  return L8(_mm512_sub_pd(_mm512_castsi512_pd(e), _mm512_set1_pd(4503599627371519.0)));
}
MV7_LANE_INLINE L8 MantissaOf(L8 x) noexcept {
  const __m512i m = _mm512_and_si512(_mm512_castpd_si512(x.v), _mm512_set1_epi64(0x000FFFFFFFFFFFFFll));
  return L8(_mm512_castsi512_pd(_mm512_or_si512(m, _mm512_set1_epi64(0x3FF0000000000000ll))));
}
struct Index8 {
  alignas(32) int k[8];
};
MV7_LANE_INLINE Index8 IndexOf(L8 i) noexcept {
  Index8 r;
  _mm256_store_si256(reinterpret_cast<__m256i*>(r.k), _mm512_cvttpd_epi32(i.v));
  return r;
}
// (Plain loads, as for four lanes.)
MV7_LANE_INLINE L8 Gather(const double* table, L8 i) noexcept {
  const Index8 x = IndexOf(i);
  const int* k = x.k;
  return L8(_mm512_set_pd(table[k[7]], table[k[6]], table[k[5]], table[k[4]], table[k[3]], table[k[2]],
                          table[k[1]], table[k[0]]));
}
// Each lane's pair (table[i - 1], table[i]) in one load, the pairs then turned onto the lanes.
MV7_LANE_INLINE __m512d PairsOf(const double* table, int k0, int k1, int k2, int k3) noexcept {
  const __m256d lo = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(table + k0 - 1)),
                                          _mm_loadu_pd(table + k1 - 1), 1);
  const __m256d hi = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(table + k2 - 1)),
                                          _mm_loadu_pd(table + k3 - 1), 1);
  return _mm512_insertf64x4(_mm512_castpd256_pd512(lo), hi, 1);
}
MV7_LANE_INLINE void PairsAt(const double* table, const Index8& x, L8& below, L8& at) noexcept {
  const int* k = x.k;
  const __m512d a = PairsOf(table, k[0], k[2], k[4], k[6]);
  const __m512d b = PairsOf(table, k[1], k[3], k[5], k[7]);
  below = L8(_mm512_unpacklo_pd(a, b));
  at = L8(_mm512_unpackhi_pd(a, b));
}
MV7_LANE_INLINE void GatherAdjacent(const double* table, L8 i, L8& below, L8& at) noexcept {
  PairsAt(table, IndexOf(i), below, at);
}
MV7_LANE_INLINE void GatherAdjacent(const double* ta, const double* tb, L8 i, L8& a0, L8& a1, L8& b0,
                                    L8& b1) noexcept {
  const Index8 k = IndexOf(i);
  PairsAt(ta, k, a0, a1);
  PairsAt(tb, k, b0, b1);
}
MV7_LANE_INLINE L8 Floor(L8 x) noexcept {
  return L8(_mm512_roundscale_pd(x.v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}
MV7_LANE_INLINE L8 OneWhere(M8 m) noexcept { return L8(_mm512_maskz_mov_pd(m.v, _mm512_set1_pd(1.0))); }
MV7_LANE_INLINE bool Any(M8 m) noexcept { return m.v != 0; }
MV7_LANE_INLINE bool All(M8 m) noexcept { return m.v == 0xFF; }
MV7_LANE_INLINE M8 MaskOfBits(unsigned bits, L8) noexcept { return M8{__mmask8(bits)}; }
MV7_LANE_INLINE L8 Sqrt(L8 x) noexcept { return L8(_mm512_sqrt_pd(x.v)); }
MV7_LANE_INLINE double LaneOf(L8 x, int i) noexcept {
  alignas(64) double t[8];
  _mm512_store_pd(t, x.v);
  return t[i];
}
MV7_LANE_INLINE void LoadScattered(const double* const* p, L8& x) noexcept {
  x = L8(_mm512_set_pd(*p[7], *p[6], *p[5], *p[4], *p[3], *p[2], *p[1], *p[0]));
}

#endif  // MV7_LANE_MATH_AVX512
#endif  // __x86_64__

// --- Kernels ---

// x < lo ? lo : (x > hi ? hi : x) with NaN giving ifNaN: the project's Clamp, lane by lane.
template <class D>
MV7_LANE_INLINE D ClampLanes(D x, D lo, D hi, D ifNaN) noexcept {
  return Select(x != x, ifNaN, UpperBound(LowerBound(x, lo), hi));
}

// A record of fields (all of type D, a multiple of four of them, the record's layout the same for
// double and for every lane type), loaded from and stored to W records of doubles, lane i from
// records[i]: the four-field blocks are turned onto the lanes. The blocks are unrolled so that every
// load and store addresses a record pointer plus a constant.
template <class D, template <class> class Record>
constexpr int kRecordBlocks = int(sizeof(Record<double>) / (4 * sizeof(double)));

template <class D, template <class> class Record, int... B>
MV7_LANE_INLINE void LoadBlocks(const double* const* rows, D* f, std::integer_sequence<int, B...>) noexcept {
  (LoadBlock(rows, 4 * B, f + 4 * B), ...);
}
template <class D, template <class> class Record>
MV7_LANE_INLINE void LoadRecord(const Record<double>* const* records, Record<D>& out) noexcept {
  static_assert(sizeof(Record<double>) % (4 * sizeof(double)) == 0, "whole blocks of four doubles");
  static_assert(sizeof(Record<D>) == sizeof(Record<double>) / sizeof(double) * sizeof(D), "the same fields");
  const double* rows[D::kWidth];
  for (int i = 0; i < D::kWidth; ++i) rows[i] = reinterpret_cast<const double*>(records[i]);
  LoadBlocks<D, Record>(rows, reinterpret_cast<D*>(&out),
                        std::make_integer_sequence<int, kRecordBlocks<D, Record>>{});
}

template <int First, class D, int... B>
MV7_LANE_INLINE void StoreBlocks(double* const* rows, const D* f, std::integer_sequence<int, B...>) noexcept {
  (StoreBlock(rows, 4 * (First + B), f + 4 * (First + B)), ...);
}
// Stores blocks [First, Last) only (the blocks a kernel changed).
template <int First, int Last, class D, template <class> class Record>
MV7_LANE_INLINE void StoreRecord(const Record<D>& in, Record<double>* const* records) noexcept {
  double* rows[D::kWidth];
  for (int i = 0; i < D::kWidth; ++i) rows[i] = reinterpret_cast<double*>(records[i]);
  StoreBlocks<First>(rows, reinterpret_cast<const D*>(&in), std::make_integer_sequence<int, Last - First>{});
}

// A record whose field i lives at base[i * stride] (an object's own record: stride 1; a voice's
// lane of a four-voice bank: stride 4, and then two lanes side by side load together).
template <class D, template <class> class Record>
MV7_LANE_INLINE void LoadStrided(const double* base, int stride, Record<D>& out) noexcept {
  constexpr int kFields = int(sizeof(Record<double>) / sizeof(double));
  static_assert(sizeof(Record<D>) == kFields * sizeof(D), "the same fields");
  D* f = reinterpret_cast<D*>(&out);
  for (int i = 0; i < kFields; ++i) f[i] = D::Load(base + i * stride);
}
// Stores fields [4 First, 4 Last) (blocks First..Last-1).
template <int First, int Last, class D, template <class> class Record>
MV7_LANE_INLINE void StoreStrided(const Record<D>& in, double* base, int stride) noexcept {
  const D* f = reinterpret_cast<const D*>(&in);
  for (int i = 4 * First; i < 4 * Last; ++i) f[i].Store(base + i * stride);
}

// Linear interpolation in a table of non-decreasing xs, as VoiceCurves.h's CurveLookup: the input
// clamped to [xs[0], xs[N-1]] (NaN to the low end), the segment ending at the first point at or
// above it, a zero-width segment giving its left value. Every way of finding that segment finds the
// same one, so the result never depends on the search: `hint` (per lane, kept by the caller) is
// tried first, and only when some lane's input left its segment are the points counted.
// CurveInside: the same for an input the caller has already limited to [xs[0], xs[N-1]] (no NaN),
// which the clamp would leave as it is.
// With `segment` (CurveSegment, Voice.h: the points at the hint's segment, or x1 = NaN for none),
// an input that stays in its segment reads no table.
template <class D, size_t N, class Segment>
MV7_LANE_INLINE D CurveInside(const std::array<double, N>& xs, const std::array<double, N>& ys, D u, D& hint,
                              Segment& segment) noexcept {
  static_assert(N >= 3);
  D k = hint;
  D x0 = segment.x0, x1 = segment.x1, y0 = segment.y0, y1 = segment.y1;
  if (!All(((k == D(1.0)) | (x0 < u)) & (x1 >= u))) {
    // k = 1 + the points before the last that lie below u, counted in four independent sums.
    D c[4] = {D(0.0), D(0.0), D(0.0), D(0.0)};
    for (size_t i = 1; i + 1 < N; ++i) c[i % 4] = c[i % 4] + OneWhere(D(xs[i]) < u);
    k = D(1.0) + ((c[0] + c[1]) + (c[2] + c[3]));
    GatherAdjacent(xs.data(), ys.data(), k, x0, x1, y0, y1);
    hint = k;
    segment.x0 = x0;
    segment.x1 = x1;
    segment.y0 = y0;
    segment.y1 = y1;
  }
  const D w = x1 - x0;
  return Select(w <= D(0.0), y0, y0 + (y1 - y0) * (u - x0) / w);
}
template <class D, size_t N>
MV7_LANE_INLINE D CurveInside(const std::array<double, N>& xs, const std::array<double, N>& ys, D u,
                              D& hint) noexcept {
  static_assert(N >= 3);
  D k = hint;
  D x0, x1, y0, y1;
  GatherAdjacent(xs.data(), ys.data(), k, x0, x1, y0, y1);
  struct {
    D x0, x1, y0, y1;
  } segment{x0, x1, y0, y1};
  return CurveInside(xs, ys, u, hint, segment);
}
template <class D, size_t N>
MV7_LANE_INLINE D CurveLanes(const std::array<double, N>& xs, const std::array<double, N>& ys, D u,
                             D& hint) noexcept {
  return CurveInside(xs, ys, ClampLanes(u, D(xs[0]), D(xs[N - 1]), D(xs[0])), hint);
}
template <class D, size_t N, class Segment>
MV7_LANE_INLINE D CurveLanes(const std::array<double, N>& xs, const std::array<double, N>& ys, D u, D& hint,
                             Segment& segment) noexcept {
  return CurveInside(xs, ys, ClampLanes(u, D(xs[0]), D(xs[N - 1]), D(xs[0])), hint, segment);
}
template <class D, size_t N>
MV7_LANE_INLINE D CurveLanes(const std::array<double, N>& xs, const std::array<double, N>& ys, D u) noexcept {
  D hint(1.0);
  return CurveLanes(xs, ys, u, hint);
}

// FastTanh (FastTanh.h), lane by lane, in its operation order.
template <class D>
MV7_LANE_INLINE D FastTanhLanes(D x) noexcept {
  const D a = x * x;
  D n = a * D(8.110041249675959e-10);
  n = a * (D(1.3093187746573975e-6) + n);
  n = a * (D(0.00022387569687472905) + n);
  n = a * (D(0.007935085524027437) + n);
  n = a * (D(0.031431905001797635) + n);
  n = a * (D(-0.15887602595266753) + n);
  n = D(0.9999999173136686) + n;
  D d = a * D(4.846420359472248e-8);
  d = a * (D(2.1088905383828075e-5) + d);
  d = a * (D(0.001622692815109229) + d);
  d = a * (D(0.024058910143815344) + d);
  d = a * (D(-0.043748293050045635) + d);
  d = a * (D(0.17445681841092459) + d);
  d = D(1.0) + d;
  const D y = x * n / d;
  return Select(x > D(9.2), D(1.0), Select(x < D(-9.2), D(-1.0), y));
}

// 2^x to within 2 units in the last place. Inputs below -1022 give 2^-1022, from 1024 on infinity
// (the engine's exponents stay within +-30); NaN stays NaN.
template <class D>
MV7_LANE_INLINE D Exp2(D x) noexcept {
  constexpr double kShift = 6755399441055744.0;          // 1.5 * 2^52: adding it rounds to a whole number
  x = UpperBound(LowerBound(x, D(-1022.0)), D(1024.0));  // 2^k stays a normal number
  const D t = x + D(kShift);
  const D r = x - (t - D(kShift));  // exact, in [-0.5, 0.5]
  // 2^r = 1 + r P(r), P of degree 10 (near-minimax, error below 1e-17).
  const D r2 = r * r;
  const D r4 = r2 * r2;
  const D r8 = r4 * r4;
  const D a0 = D(0.6931471805599453) + D(0.24022650695910097) * r;
  const D a1 = D(0.0555041086648216) + D(0.009618129107606888) * r;
  const D a2 = D(0.0013333558146416936) + D(0.0001540353044173605) * r;
  const D a3 = D(1.525273382983612e-05) + D(1.321544258792169e-06) * r;
  const D a4 = D(1.0178062445845774e-07) + D(7.072585949269223e-09) * r;
  const D b0 = a0 + a1 * r2;
  const D b1 = a2 + a3 * r2;
  const D b2 = a4 + D(4.4549605981865186e-10) * r2;
  const D p = (b0 + b1 * r4) + b2 * r8;
  return (D(1.0) + r * p) * PowerOfTwo(t);
}

// e^x as 2^(x log2 e): within 2 units in the last place plus the rounding of the product, about
// 1e-15 relative for the engine's |x| < 10.
template <class D>
MV7_LANE_INLINE D Exp(D x) noexcept {
  return Exp2(x * D(1.4426950408889634));
}

// log2 x to within 3 units in the last place (exact at powers of two), for a positive normal x
// (the engine takes it of cutoffs of at least 1 Hz).
template <class D>
MV7_LANE_INLINE D Log2(D x) noexcept {
  // x = 2^e m, m in [sqrt(1/2), sqrt(2)); log2 m = s Q(s^2) with s = (m - 1) / (m + 1), |s| < 0.172.
  D e = ExponentOf(x);
  D m = MantissaOf(x);
  const auto high = m > D(1.4142135623730951);
  m = Select(high, m * D(0.5), m);
  e = Select(high, e + D(1.0), e);
  const D s = (m - D(1.0)) / (m + D(1.0));
  const D z = s * s;
  const D z2 = z * z;
  const D z4 = z2 * z2;
  const D a0 = D(2.8853900817779268) + D(0.9617966939259898) * z;
  const D a1 = D(0.577078016345514) + D(0.4121985858422942) * z;
  const D a2 = D(0.3205985347650481) + D(0.26233436060329546) * z;
  const D a3 = D(0.22091286734180157) + D(0.21366122502798326) * z;
  const D q = (a0 + a1 * z2) + (a2 + a3 * z2) * z4;
  return e + s * q;
}

}  // namespace
}  // namespace mv7::dsp::lanes
