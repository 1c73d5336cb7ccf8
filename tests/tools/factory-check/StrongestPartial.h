// A strike reader for the tests, of their own and unlike the check's (HeardPitch.h: 0.68 s
// Hann frames, a parabola through the log power): the strongest partial from half the note to
// six times it in the mean of Blackman-windowed 65536-frame spectra (1.4 s, a quarter frame
// apart) of the stretch from `from`, placed by the centroid of its five bins. Hz.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "tools/factory-check/Spectrum.h"

namespace mv7::factorycheck::test {

inline double StrongestPartialHz(const std::vector<double>& x, std::size_t from, double rate, double noteHz) {
  constexpr std::size_t kSize = 65536;
  std::vector<double> p(kSize / 2 + 1, 0.0);
  for (std::size_t at = from; at + kSize <= x.size(); at += kSize / 4) {
    std::vector<std::complex<double>> buf(kSize);
    for (std::size_t i = 0; i < kSize; ++i) {
      const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(kSize - 1);
      buf[i] = (0.42 - 0.5 * std::cos(t) + 0.08 * std::cos(2.0 * t)) * x[at + i];
    }
    Fft(buf);
    for (std::size_t k = 0; k < p.size(); ++k) p[k] += std::norm(buf[k]);
  }
  const auto lo = static_cast<std::size_t>(0.5 * noteHz * kSize / rate);
  const auto hi = std::min(p.size() - 3, static_cast<std::size_t>(6.0 * noteHz * kSize / rate));
  std::size_t top = lo;
  for (std::size_t k = lo; k <= hi; ++k)
    if (p[k] > p[top]) top = k;
  double weight = 0.0, sum = 0.0;
  for (std::size_t k = top - 2; k <= top + 2; ++k) {
    weight += p[k];
    sum += p[k] * static_cast<double>(k);
  }
  return sum / weight * rate / static_cast<double>(kSize);
}

}  // namespace mv7::factorycheck::test
