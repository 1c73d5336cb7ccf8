// Signals and measurements shared by the modulation-effect tests (choruses, phaser, flanger).
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "dsp/effects/EffectBase.h"

namespace mv7::dsp::testkit {

struct Stereo {
  std::vector<double> left;
  std::vector<double> right;
};

// Deterministic white noise in [-1, 1) (a 64-bit LCG), different for each seed.
inline std::vector<double> Noise(std::size_t n, std::uint64_t seed) {
  std::vector<double> out(n);
  std::uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
  for (double& x : out) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    x = static_cast<double>(s >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  }
  return out;
}

// Runs `in` through the effect and returns what came out.
inline Stereo RunThrough(EffectBase& effect, const Stereo& in) {
  Stereo out = in;
  for (std::size_t i = 0; i < in.left.size(); ++i) effect.Process(out.left[i], out.right[i]);
  return out;
}

inline Stereo NoisePair(std::size_t n) { return {Noise(n, 1), Noise(n, 2)}; }

// The same rising ramp on both channels. A linear or cubic read of a ramp gives back the ramp's
// value at the read position, so a delay read from it shows the delay itself.
inline Stereo Ramp(std::size_t n, double slope) {
  Stereo s{std::vector<double>(n), std::vector<double>(n)};
  for (std::size_t i = 0; i < n; ++i) s.left[i] = s.right[i] = slope * static_cast<double>(i);
  return s;
}

// Times (in fractional samples) where `x` crosses zero going up, from index `from` on.
inline std::vector<double> RisingZeroCrossings(const std::vector<double>& x, std::size_t from) {
  std::vector<double> at;
  for (std::size_t i = from + 1; i < x.size(); ++i)
    if (x[i - 1] < 0.0 && x[i] >= 0.0)
      at.push_back(static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
  return at;
}

// Mean frequency in hertz of a signal from its rising zero crossings.
inline double FrequencyFromCrossings(const std::vector<double>& crossings, double sampleRate) {
  if (crossings.size() < 2) return 0.0;
  return static_cast<double>(crossings.size() - 1) / (crossings.back() - crossings.front()) * sampleRate;
}

// The complex amplitude of `x` at `hz` over [from, from + count): one DFT bin, exact for
// a sine with a whole number of cycles in the window.
inline std::complex<double> Bin(const std::vector<double>& x, double hz, double sampleRate, std::size_t from,
                                std::size_t count) {
  std::complex<double> sum{};
  const double w = 2.0 * std::numbers::pi * hz / sampleRate;
  for (std::size_t i = from; i < from + count; ++i)
    sum += x[i] * std::polar(1.0, -w * static_cast<double>(i));
  return sum;
}

}  // namespace mv7::dsp::testkit
