// log2 of a constant, folded at compile time. GCC folds its builtin in constant expressions;
// clang does not, so there a short series stands in (used only by the clang builds that the
// fuzzing harnesses need; the GCC builds keep the builtin and its exact bits).
#pragma once

namespace mv7::dsp {

#if defined(__clang__)
constexpr double ConstLog2(double x) noexcept {
  int exponent = 0;
  long double m = x;
  while (m >= 2.0L) {
    m /= 2.0L;
    ++exponent;
  }
  while (m < 1.0L) {
    m *= 2.0L;
    --exponent;
  }
  // ln m = 2 atanh(t) with t = (m - 1) / (m + 1), |t| < 1/3: the series converges fast.
  const long double t = (m - 1.0L) / (m + 1.0L);
  const long double t2 = t * t;
  long double term = t;
  long double sum = 0.0L;
  for (int k = 1; k < 80; k += 2) {
    sum += term / k;
    term *= t2;
  }
  return static_cast<double>(exponent + 2.0L * sum / 0.693147180559945309417232121458176568L);
}
#else
constexpr double ConstLog2(double x) noexcept { return __builtin_log2(x); }
#endif

}  // namespace mv7::dsp
