// A direct-form-I biquad section and the audio-EQ-cookbook designs the voice engine uses
// (noise colouring, the VCO-2 HI shelf, the part's output filter). A default section passes
// its input through unchanged, so an undesigned chain is harmless.
#pragma once

#include <cmath>

namespace mv7::dsp {

struct BiquadCoefficients {
  double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;  // a0 normalised to 1
};

struct BiquadSection {
  double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
  double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

  void SetCoefficients(const BiquadCoefficients& c) noexcept {
    b0 = c.b0;
    b1 = c.b1;
    b2 = c.b2;
    a1 = c.a1;
    a2 = c.a2;
  }
  BiquadCoefficients Coefficients() const noexcept { return {b0, b1, b2, a1, a2}; }

  void ClearState() noexcept { x1 = x2 = y1 = y2 = 0.0; }

  double Process(double x) noexcept {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// Cookbook designs at `rate` Hz. The frequency is kept below 0.49 × rate: above Nyquist the
// cookbook formulas give a negative bandwidth term and an unstable section.
BiquadCoefficients CookbookLowShelf(double rate, double hz, double gainDb, double q) noexcept;
BiquadCoefficients CookbookHighShelf(double rate, double hz, double gainDb, double q) noexcept;
BiquadCoefficients CookbookPeaking(double rate, double hz, double gainDb, double q) noexcept;
BiquadCoefficients CookbookLowPass(double rate, double hz, double q) noexcept;

}  // namespace mv7::dsp
