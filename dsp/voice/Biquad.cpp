#include "dsp/voice/Biquad.h"

#include <numbers>

#include "dsp/voice/Clamp.h"

namespace mv7::dsp {
namespace {

struct Warp {
  double cosW, alpha;
};

Warp WarpOf(double rate, double hz, double q) noexcept {
  const double fs = SanitizeEngineRate(rate);
  // Stable below Nyquist only; a zero or NaN frequency is kept just above DC.
  const double f = Clamp(hz, 1e-6, 0.49 * fs, 1e-6);
  const double w = 2.0 * std::numbers::pi * f / fs;
  const double qq = Clamp(q, 1e-6, 1e6, 0.7071067811865476);
  return {std::cos(w), std::sin(w) / (2.0 * qq)};
}

BiquadCoefficients Normalised(double b0, double b1, double b2, double a0, double a1, double a2) noexcept {
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace

BiquadCoefficients CookbookLowShelf(double rate, double hz, double gainDb, double q) noexcept {
  const double a = std::pow(10.0, gainDb / 40.0);
  const auto [c, alpha] = WarpOf(rate, hz, q);
  const double s = 2.0 * std::sqrt(a) * alpha;
  return Normalised(a * ((a + 1.0) - (a - 1.0) * c + s), 2.0 * a * ((a - 1.0) - (a + 1.0) * c),
                    a * ((a + 1.0) - (a - 1.0) * c - s), (a + 1.0) + (a - 1.0) * c + s,
                    -2.0 * ((a - 1.0) + (a + 1.0) * c), (a + 1.0) + (a - 1.0) * c - s);
}

BiquadCoefficients CookbookHighShelf(double rate, double hz, double gainDb, double q) noexcept {
  const double a = std::pow(10.0, gainDb / 40.0);
  const auto [c, alpha] = WarpOf(rate, hz, q);
  const double s = 2.0 * std::sqrt(a) * alpha;
  return Normalised(a * ((a + 1.0) + (a - 1.0) * c + s), -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
                    a * ((a + 1.0) + (a - 1.0) * c - s), (a + 1.0) - (a - 1.0) * c + s,
                    2.0 * ((a - 1.0) - (a + 1.0) * c), (a + 1.0) - (a - 1.0) * c - s);
}

BiquadCoefficients CookbookPeaking(double rate, double hz, double gainDb, double q) noexcept {
  const double a = std::pow(10.0, gainDb / 40.0);
  const auto [c, alpha] = WarpOf(rate, hz, q);
  return Normalised(1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * c, 1.0 - alpha / a);
}

BiquadCoefficients CookbookLowPass(double rate, double hz, double q) noexcept {
  const auto [c, alpha] = WarpOf(rate, hz, q);
  return Normalised((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

}  // namespace mv7::dsp
