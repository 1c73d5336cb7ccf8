// The half-band decimators against their analytic response: each stage is
// H(z) = (A_even(z^2) + z^-1 A_odd(z^2)) / 2 with first-order allpass sections
// A_k(z) = (c_k + z^-1) / (1 + c_k z^-1), so the measured gain of a steady sine must match it.
// Passband and image-band figures were measured once and are locked here.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "plugin/HalfbandDecimator.h"

using mv7::plugin::HalfbandDecimator;

namespace {

using cd = std::complex<double>;

// Response of one stage at normalised input frequency f (cycles per input sample).
template <std::size_t N>
cd StageResponse(const std::array<double, N>& c, double f) {
  const cd z1 = std::polar(1.0, -2.0 * std::numbers::pi * f);  // z^-1
  const cd z2 = z1 * z1;                                       // z^-2
  cd even = 1.0, odd = 1.0;
  for (std::size_t k = 0; k < N; k += 2) {
    even *= (c[k] + z2) / (1.0 + c[k] * z2);
    odd *= (c[k + 1] + z2) / (1.0 + c[k + 1] * z2);
  }
  return 0.5 * (even + z1 * odd);
}

// Gain of a sine at `cyclesPerInput` through the decimator with `factor` (2 or 4), measured on
// the output after the transient, by projecting onto the expected output frequency.
double MeasuredGain(int factor, double cyclesPerInput) {
  HalfbandDecimator d;
  const int outSamples = 8192, skip = 2048;
  std::vector<double> out;
  double sub[4];
  for (int n = 0; n < outSamples; ++n) {
    for (int s = 0; s < factor; ++s) {
      const long i = static_cast<long>(n) * factor + s;
      sub[s] = std::sin(2.0 * std::numbers::pi * cyclesPerInput * static_cast<double>(i));
    }
    out.push_back(factor == 4 ? d.Process4x(sub) : d.Process2x(sub));
  }
  // The output frequency after folding, in cycles per output sample.
  double f = std::fmod(cyclesPerInput * factor, 1.0);
  if (f > 0.5) f = 1.0 - f;
  double re = 0.0, im = 0.0;
  const int count = outSamples - skip;
  for (int n = skip; n < outSamples; ++n) {
    re += out[static_cast<std::size_t>(n)] * std::cos(2.0 * std::numbers::pi * f * n);
    im += out[static_cast<std::size_t>(n)] * std::sin(2.0 * std::numbers::pi * f * n);
  }
  return 2.0 * std::hypot(re, im) / count;
}

double Db(double g) { return 20.0 * std::log10(g); }

}  // namespace

TEST(Decimator, TwoToOneMatchesItsAnalyticResponse) {
  for (double f : {0.01, 0.05, 0.1, 0.2, 0.3, 0.4, 0.45}) {
    const double expected = std::abs(StageResponse(HalfbandDecimator::kTwoToOne, f));
    EXPECT_NEAR(MeasuredGain(2, f), expected, 1e-3 + 1e-2 * expected) << "f=" << f;
  }
}

TEST(Decimator, PassbandIsUnityAndImagesAreRejected) {
  // A sine at 0.1 of the output rate, at 2x and 4x.
  EXPECT_NEAR(Db(MeasuredGain(2, 0.1 / 2)), 0.0, 0.01);
  EXPECT_NEAR(Db(MeasuredGain(4, 0.1 / 4)), 0.0, 0.01);
  // Its images: 0.9 of the output rate folds onto 0.1 at 2x; at 4x also 1.9 (the 4-to-2 band).
  const double image2 = Db(MeasuredGain(2, 0.9 / 2));
  const double image4a = Db(MeasuredGain(4, 0.9 / 4));
  const double image4b = Db(MeasuredGain(4, 1.9 / 4));
  // Measured once: -110.1 dB, -110.3 dB and -118.7 dB; locked a little under.
  EXPECT_LT(image2, -108.0);
  EXPECT_LT(image4a, -108.0);
  EXPECT_LT(image4b, -115.0);
  // The analytic stopband of the 2-to-1 stage agrees.
  EXPECT_NEAR(Db(std::abs(StageResponse(HalfbandDecimator::kTwoToOne, 0.45))), image2, 1.0);
}

TEST(Decimator, ResetClearsTheMemoriesButKeepsTheCoefficients) {
  HalfbandDecimator a, b;
  double burst[4] = {1.0, -0.5, 0.25, 0.75};
  for (int i = 0; i < 10; ++i) a.Process4x(burst);
  a.Reset();
  EXPECT_EQ(a.TwoToOne().Coefficients(), HalfbandDecimator::kTwoToOne);
  EXPECT_EQ(a.FourToTwo().Coefficients(), HalfbandDecimator::kFourToTwo);
  for (int i = 0; i < 20; ++i) {
    double s[4] = {std::sin(i * 0.3), std::cos(i * 0.2), 0.1 * i, -0.05 * i};
    ASSERT_EQ(a.Process4x(s), b.Process4x(s)) << i;
  }
}
