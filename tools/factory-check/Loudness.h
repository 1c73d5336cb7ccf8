// Programme loudness by ITU-R BS.1770-4: each channel K-weighted (the recommendation's two
// published 48 kHz biquads: a high shelf, then a high-pass), the mean square over 400 ms blocks
// that overlap by 75 %, and the integrated loudness over the blocks that pass the absolute gate
// (-70 LKFS) and the relative gate (10 LU below the loudness of the blocks above the absolute
// gate). Left and right weigh 1. Any thread; no state. Tests: tests/tools/factory-check.
#pragma once

#include "tools/factory-check/Measures.h"

namespace mv7::factorycheck {

inline constexpr double kLoudnessRate = 48000.0;
// What a stretch with no block above the absolute gate reads (no loudness at all).
inline constexpr double kSilentLkfs = -200.0;

// The recommendation's filter pair at 48 kHz, one channel.
class KWeighting {
 public:
  double Process(double x) noexcept;
  void Reset() noexcept { mS1 = {}, mS2 = {}; }

 private:
  struct State {
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
  };
  State mS1, mS2;
};

// Gated integrated loudness of a stereo signal at 48 kHz, in LKFS. Throws std::invalid_argument
// for another rate: the coefficients are the 48 kHz ones.
double IntegratedLoudness(const Samples& left, const Samples& right, double rate);

}  // namespace mv7::factorycheck
