// Building blocks of the reverb cores: a power-of-two delay line that lives inside its owner, the
// Schroeder all-pass diffuser made from it, the eight-point Hadamard mix, the eight-line feedback
// network the hall and room cores share, and the length rounding every core uses.
//
// Forgetting instead of clearing. A Reverb holds up to about 8 MB of lines; zeroing them on the audio
// thread (a type change, a bypass, a patch load, a mode change) takes longer than a short block.
// So a reset zeroes only a count: the number of samples written since. A guarded read further
// back than that count gives silence, exactly what a cleared line would give, and the line's old
// contents are never looked at. Once the count reaches the longest distance a core ever reads,
// the core runs its plain, unguarded path. A reset therefore costs the same at any sample rate.
// Tests: tests/dsp/effects/ReverbCores_test.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>

#include "dsp/voice/Clamp.h"
#include "dsp/voice/OnePole.h"

namespace mv7::dsp {

template <int kSize>
class ReverbLine {
  static_assert(kSize > 1 && (kSize & (kSize - 1)) == 0, "lines wrap by mask");

 public:
  static constexpr int kMask = kSize - 1;

  // Restarts the write position; the owner's fresh count keeps old samples out of reach.
  void Forget() noexcept { mIndex = 0; }
  // Zeroes every sample (construction does this too); too slow for the audio thread.
  void Clear() noexcept {
    mData.fill(0.0);
    mIndex = 0;
  }

  void Write(double x) noexcept { mData[static_cast<std::size_t>(mIndex)] = x; }
  void Advance() noexcept { mIndex = (mIndex + 1) & kMask; }

  // The sample `distance` places behind the write position. With kGuarded, a place that has not
  // been written since the last reset (distance > fresh) reads as silence.
  template <bool kGuarded>
  double At(int distance, int fresh) const noexcept {
    if constexpr (kGuarded) {
      if (distance > fresh) return 0.0;
    }
    return mData[static_cast<std::size_t>((mIndex - distance) & kMask)];
  }

  // Linear interpolation at a fractional distance of at least 1 (the place about to be written
  // holds the oldest sample, not the newest, so a read never reaches it).
  template <bool kGuarded>
  double Interpolated(double distance, int fresh) const noexcept {
    const int whole = static_cast<int>(distance);
    const double frac = distance - static_cast<double>(whole);
    const double a = At<kGuarded>(whole, fresh);
    const double b = At<kGuarded>(whole + 1, fresh);
    return a + (b - a) * frac;
  }

 private:
  std::array<double, kSize> mData{};
  int mIndex = 0;
};

// Schroeder all-pass: d = line[index - n]; w = x - g d; line[index] = w; output g w + d.
// With g = 0 it is a plain delay of n samples.
template <int kSize>
struct ReverbDiffuser {
  ReverbLine<kSize> line;
  int length = 1;
  double coefficient = 0.0;

  template <bool kGuarded>
  double Process(double x, int fresh) noexcept {
    const double d = line.template At<kGuarded>(length, fresh);
    const double w = x - coefficient * d;
    line.Write(w);
    line.Advance();
    return coefficient * w + d;
  }
};

// Entry (row, column) of the 8 x 8 Sylvester Hadamard matrix: -1 when row AND column has an odd
// number of set bits. Its rows are orthogonal (H Hᵀ = 8 I), so H / sqrt(8) mixes the network's
// lines without changing their total energy.
constexpr double ReverbHadamardSign(int row, int column) noexcept {
  return (std::popcount(static_cast<unsigned>(row & column)) & 1) != 0 ? -1.0 : 1.0;
}

// y = H x by three butterfly stages (24 additions in place of 64 multiply-adds).
inline void ReverbHadamard8(const double (&x)[8], double (&y)[8]) noexcept {
  for (int i = 0; i < 8; ++i) y[i] = x[i];
  for (int half = 1; half < 8; half <<= 1) {
    for (int i = 0; i < 8; ++i) {
      if ((i & half) != 0) continue;
      const double a = y[i];
      const double b = y[i + half];
      y[i] = a + b;
      y[i + half] = a - b;
    }
  }
}

// round(rate x seconds) kept inside [1, hi]; at absurd rates the product stays a double until clamped.
inline int ReverbLength(double rate, double seconds, int hi) noexcept {
  return static_cast<int>(Clamp(std::round(rate * seconds), 1.0, static_cast<double>(hi)));
}

// sin(phase) for a phase in [0, 2 pi], to within a few units in the last place. The cores sweep
// eight lines every sample, and this costs a fraction of the library sine: the phase is folded
// into [0, pi/2] by symmetry (without branches, so a loop over the lines can run them side by
// side) and the Taylor series is summed to x^19, whose next term is below 3e-16 there. The sum
// is split into pairs of terms (Estrin's scheme) to keep the chain of dependent steps short.
inline double ReverbSine(double phase) noexcept {
  constexpr double kPi = std::numbers::pi;
  const bool lowerHalf = phase > kPi;
  const double sign = lowerHalf ? -1.0 : 1.0;  // sin(x + pi) = -sin(x)
  double x = lowerHalf ? phase - kPi : phase;
  x = x > 0.5 * kPi ? kPi - x : x;  // sin(pi - x) = sin(x)
  // Coefficients of sin(x) / x in powers of y = x²: (-1)^k / (2k + 1)!.
  constexpr double kTerm[10] = {1.0,
                                -1.0 / 6.0,
                                1.0 / 120.0,
                                -1.0 / 5040.0,
                                1.0 / 362880.0,
                                -1.0 / 39916800.0,
                                1.0 / 6227020800.0,
                                -1.0 / 1307674368000.0,
                                1.0 / 355687428096000.0,
                                -1.0 / 121645100408832000.0};
  const double y = x * x;
  const double y2 = y * y;
  const double y4 = y2 * y2;
  const double p01 = kTerm[0] + kTerm[1] * y;
  const double p23 = kTerm[2] + kTerm[3] * y;
  const double p45 = kTerm[4] + kTerm[5] * y;
  const double p67 = kTerm[6] + kTerm[7] * y;
  const double p89 = kTerm[8] + kTerm[9] * y;
  const double low = p01 + p23 * y2;
  const double high = p45 + p67 * y2 + p89 * y4;
  return sign * x * (low + high * y4);
}

// An LFO phase advanced by one step and wrapped once it passes a full turn.
inline double ReverbAdvancePhase(double phase, double increment) noexcept {
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  phase += increment;
  if (phase > kTwoPi) {
    phase -= kTwoPi;
    if (phase > kTwoPi) phase = std::fmod(phase, kTwoPi);  // only when a tiny rate makes a step exceed a turn
  }
  return phase;
}

// The eight-line feedback delay network of the hall and room cores. Each line is read through its
// own sine sweep of +-depth samples and damped by its own one-pole low-pass; the damped reads are
// mixed by the Hadamard matrix scaled by mixGain (feedback / sqrt(8)) and written back with the
// input added. The damped reads are handed out for the core's outputs.
template <int kSize>
struct ReverbNetwork {
  static constexpr int kLineCount = 8;

  std::array<ReverbLine<kSize>, kLineCount> lines{};
  std::array<int, kLineCount> length{};
  std::array<double, kLineCount> dampingState{};
  std::array<double, kLineCount> dampingStep{};
  std::array<double, kLineCount> phase{};
  std::array<double, kLineCount> phaseStep{};

  void Forget() noexcept {
    for (auto& line : lines) line.Forget();
    dampingState.fill(0.0);
  }

  // Each line's length (seconds at the rate, at most maxLength) and its sweep, started an eighth
  // of a turn from its neighbour's. Returns the longest length.
  int Tune(double rate, const std::array<double, kLineCount>& seconds,
           const std::array<double, kLineCount>& lfoHz, int maxLength) noexcept {
    int longest = 1;
    for (std::size_t i = 0; i < kLineCount; ++i) {
      length[i] = ReverbLength(rate, seconds[i], maxLength);
      longest = std::max(longest, length[i]);
      phase[i] = static_cast<double>(i) * std::numbers::pi / 4.0;
      phaseStep[i] = 2.0 * std::numbers::pi * lfoHz[i] / rate;
    }
    return longest;
  }

  // Every line's damping corner at cornerHz, offset per line so their brightness spreads a little.
  void SetDampingCorner(double cornerHz, double rate) noexcept {
    // Offsets in octaves.
    constexpr std::array<double, kLineCount> kOctaves{-1.0 / 4.0, 1.0 / 8.0,  1.0 / 4.0, -1.0 / 8.0,
                                                      -1.0 / 6.0, 1.0 / 24.0, 1.0 / 6.0, -1.0 / 24.0};
    for (std::size_t i = 0; i < kLineCount; ++i)
      dampingStep[i] = CornerStep(cornerHz * std::exp2(kOctaves[i]), rate);
  }

  template <bool kGuarded>
  void Step(double input, double depth, double mixGain, int fresh, double (&damped)[kLineCount]) noexcept {
    // The sweeps first, in a loop of their own, so the eight sines run side by side.
    double sweep[kLineCount];
    for (std::size_t i = 0; i < kLineCount; ++i) {
      phase[i] = ReverbAdvancePhase(phase[i], phaseStep[i]);
      sweep[i] = depth * ReverbSine(phase[i]);
    }

    for (std::size_t i = 0; i < kLineCount; ++i) {
      const double distance = std::max(1.0, static_cast<double>(length[i]) + sweep[i]);
      const double read = lines[i].template Interpolated<kGuarded>(distance, fresh);
      dampingState[i] += (read - dampingState[i]) * dampingStep[i];
      damped[i] = dampingState[i];
    }

    double mixed[kLineCount];
    ReverbHadamard8(damped, mixed);
    for (std::size_t j = 0; j < kLineCount; ++j) {
      lines[j].Write(mixed[j] * mixGain + input);
      lines[j].Advance();
    }
  }
};

}  // namespace mv7::dsp
