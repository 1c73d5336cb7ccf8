// The half-band decimators that bring the oversampled mix of the two parts back to the host
// rate: a two-path polyphase IIR built of first-order allpass sections. Each stage turns two
// consecutive samples into one; the later sample runs through the even-indexed sections, the
// earlier through the odd-indexed ones, and the output is the mean of the two paths. The
// 2-to-1 stage (12 coefficients) does the real work; the 4-to-2 stage in front of it (4
// coefficients) only has to clear the band that the 2-to-1 stage would fold back.
// Audio thread; no allocation. Tests: tests/plugin/Decimator_test.cpp.
#pragma once

#include <array>

namespace mv7::plugin {

template <int K>
class HalfbandStage {
 public:
  static constexpr int kCoefficients = 2 * K;

  explicit HalfbandStage(const std::array<double, kCoefficients>& c) noexcept : mC(c) {}

  void Reset() noexcept {
    mX.fill(0.0);
    mY.fill(0.0);
  }

  // Two consecutive input samples, the earlier first; one output sample.
  double Process(double earlier, double later) noexcept {
    double a = later;
    double b = earlier;
    for (int k = 0; k < K; ++k) {
      const int e = 2 * k, o = 2 * k + 1;
      const double a2 = (a - mY[e]) * mC[e] + mX[e];
      mX[e] = a;
      mY[e] = a2;
      a = a2;
      const double b2 = (b - mY[o]) * mC[o] + mX[o];
      mX[o] = b;
      mY[o] = b2;
      b = b2;
    }
    return 0.5 * (a + b);
  }

  const std::array<double, kCoefficients>& Coefficients() const noexcept { return mC; }

 private:
  std::array<double, kCoefficients> mC;
  std::array<double, kCoefficients> mX{};
  std::array<double, kCoefficients> mY{};
};

// One output channel's decimator: 4x -> 2x -> 1x.
class HalfbandDecimator {
 public:
  static const std::array<double, 12> kTwoToOne;
  static const std::array<double, 4> kFourToTwo;

  HalfbandDecimator() noexcept : mTwoToOne(kTwoToOne), mFourToTwo(kFourToTwo) {}

  // Every memory to 0; the coefficients stay.
  void Reset() noexcept {
    mTwoToOne.Reset();
    mFourToTwo.Reset();
  }

  // Two sub-samples at twice the output rate -> one output sample.
  double Process2x(const double* s) noexcept { return mTwoToOne.Process(s[0], s[1]); }
  // Four sub-samples at four times the output rate -> one output sample.
  double Process4x(const double* s) noexcept {
    const double e = mFourToTwo.Process(s[0], s[1]);
    const double l = mFourToTwo.Process(s[2], s[3]);
    return mTwoToOne.Process(e, l);
  }

  const HalfbandStage<6>& TwoToOne() const noexcept { return mTwoToOne; }
  const HalfbandStage<2>& FourToTwo() const noexcept { return mFourToTwo; }

 private:
  HalfbandStage<6> mTwoToOne;
  HalfbandStage<2> mFourToTwo;
};

}  // namespace mv7::plugin
