/*
 * Provides short-time spectra with no state. FramePower applies a Hann window to one frame, treats
 * samples past the end as zero, transforms it with Fft, and keeps the power of bins 0 through
 * size/2. MeanPower averages FramePower over half-overlapping frames.
 */
#include "tools/factory-check/Spectrum.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace mv7::factorycheck {

void Fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  // Bit-reversal permutation: j is i's bit-reversed index, advanced by a carry that runs from the
  // top bit down. Each pair is swapped once, when i < j; for n = 8, 1 swaps with 4 and 3 with 6.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  std::vector<std::complex<double>> twiddles;
  // Butterfly stages of length 2, 4, … up to n, each combining pairs of half-length transforms.
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
    // Twiddles computed directly, not by repeated multiplication, so large sizes stay exact; once
    // a stage, so a long spectrum costs no more sines than it has points.
    twiddles.resize(len / 2);
    for (std::size_t k = 0; k < len / 2; ++k) twiddles[k] = std::polar(1.0, angle * static_cast<double>(k));
    for (std::size_t i = 0; i < n; i += len) {
      for (std::size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> w = twiddles[k];
        // Multiplied out: the library's complex product checks for infinities at every step.
        const std::complex<double> b = a[i + k + len / 2];
        const std::complex<double> u = a[i + k], v(b.real() * w.real() - b.imag() * w.imag(),
                                                   b.real() * w.imag() + b.imag() * w.real());
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

std::vector<double> FramePower(const std::vector<double>& x, std::size_t from, std::size_t size) {
  std::vector<std::complex<double>> buf(size);
  for (std::size_t i = 0; i < size; ++i) {
    // The divisor is size rather than size - 1, which gives the periodic form of the window.
    const double w =
        0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(size));
    const std::size_t at = from + i;
    buf[i] = at < x.size() ? w * x[at] : 0.0;
  }
  Fft(buf);
  // A 1024-point frame yields 513 bins, from 0 Hz up to half the rate.
  std::vector<double> power(size / 2 + 1);
  for (std::size_t k = 0; k < power.size(); ++k) power[k] = std::norm(buf[k]);
  return power;
}

std::vector<double> MeanPower(const std::vector<double>& x, std::size_t from, std::size_t to,
                              std::size_t size) {
  std::vector<double> sum;
  if (to > x.size()) to = x.size();
  int frames = 0;
  // Frames must fit wholly before `to`. For example, 0 to 4096 with size 1024 gives frames at 0,
  // 512, … 3072: seven frames.
  for (std::size_t at = from; at + size <= to; at += size / 2) {
    const std::vector<double> p = FramePower(x, at, size);
    if (sum.empty()) sum.assign(p.size(), 0.0);
    for (std::size_t k = 0; k < p.size(); ++k) sum[k] += p[k];
    ++frames;
  }
  // When no frame fits, sum is empty and this loop divides nothing.
  for (double& v : sum) v /= frames;
  return sum;
}

}  // namespace mv7::factorycheck
