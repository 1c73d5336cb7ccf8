// Short-time spectra for the sound check: an in-place radix-2 FFT, Hann-windowed power spectra
// of one frame, and the mean power spectrum over a stretch of samples. Any thread; no state.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace mv7::factorycheck {

// In place; the size must be a power of two.
void Fft(std::vector<std::complex<double>>& data);

// Power of bins 0..size/2 of the Hann-windowed frame x[from, from + size); samples past the end
// of x count as zero. `size` is a power of two.
std::vector<double> FramePower(const std::vector<double>& x, std::size_t from, std::size_t size);

// The mean of FramePower over frames of `size` with hop size/2 covering [from, to); empty when
// the stretch is shorter than one frame.
std::vector<double> MeanPower(const std::vector<double>& x, std::size_t from, std::size_t to,
                              std::size_t size);

// The frequency of bin k of a `size`-point spectrum at `rate`.
inline double BinHz(std::size_t k, std::size_t size, double rate) {
  return static_cast<double>(k) * rate / static_cast<double>(size);
}

}  // namespace mv7::factorycheck
