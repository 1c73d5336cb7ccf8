// A third pitch reader for the tests, of their own and unlike the check's heard pitch
// (HeardPitch.h: bands cut out of one spectrum, envelope-weighted) and the difference-function
// reader (YinMedian.h, thrown by vibrato): each low harmonic of the expected note (up to the 8th
// and 2.5 kHz) moved down to 0 Hz in the time domain and smoothed by three running means one
// period of the note long (their nulls fall on the other harmonics), and its phase counted over
// the stretch: the total turn over the time is the mean frequency, however it beats or wobbles
// on the way (a pair's sum turns at its louder oscillator's rate, an equal pair's at their
// middle, a vibrato at its centre), while the band sounds: where its power over 0.2 s is within
// 30 dB of its strongest (a struck note's decay into silence, where only noise turns, is left
// out; a beat's dip, shorter, is not). The phase is counted doubled (the square of the band): a pair
// of exactly equal level passes through silence once a beat, where its phase jumps half a turn
// either way; doubled, the jump is a whole turn and counts for nothing. The harmonics are weighted
// by their power. Cents from the grid; NaN where no harmonic sounds.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "tools/factory-check/Measures.h"

namespace mv7::factorycheck::test {

inline double PhaseCountCents(const std::vector<double>& x, std::size_t from, std::size_t to, double rate,
                              double noteHz) {
  const auto period = static_cast<std::size_t>(std::lround(rate / noteHz));
  if (to > x.size()) to = x.size();
  if (to <= from + 8 * period) return NAN;
  const std::size_t n = to - from;
  double weight = 0.0, sum = 0.0;
  for (int h = 1; h <= 8 && h * noteHz < 2500.0; ++h) {
    const double w = 2.0 * std::numbers::pi * h * noteHz / rate;
    std::vector<std::complex<double>> z(n);
    for (std::size_t i = 0; i < n; ++i)
      z[i] = x[from + i] * std::polar(1.0, -w * static_cast<double>(from + i));
    for (int pass = 0; pass < 3; ++pass) {  // a running mean of one period, in place, trailing
      std::vector<std::complex<double>> smooth(n);
      std::complex<double> acc = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        acc += z[i];
        if (i >= period) acc -= z[i - period];
        smooth[i] = acc / static_cast<double>(period);
      }
      z.swap(smooth);
    }
    // Past the three means' reach from the stretch's start: the band's power over 0.2 s.
    const std::size_t a = 3 * period, slow = static_cast<std::size_t>(0.2 * rate);
    std::vector<double> level(n, 0.0);
    double acc = 0.0, loudest = 0.0;
    for (std::size_t i = a; i < n; ++i) {
      acc += std::norm(z[i]);
      if (i >= a + slow) acc -= std::norm(z[i - slow]);
      level[i] = acc;
      loudest = std::max(loudest, acc);
    }
    double turned = 0.0, power = 0.0;
    std::size_t counted = 0;
    for (std::size_t i = a; i + 1 < n; ++i) {
      // The window trails: a sample sounds where the window ending half of it later does.
      if (level[std::min(n - 1, i + slow / 2)] < 1e-3 * loudest) continue;
      turned += 0.5 * std::arg(z[i + 1] * z[i + 1] * std::conj(z[i] * z[i]));
      power += std::norm(z[i]);
      ++counted;
    }
    if (counted == 0) continue;
    power /= static_cast<double>(counted);
    const double hz = h * noteHz + turned / static_cast<double>(counted) * rate / (2.0 * std::numbers::pi);
    if (power <= 0.0 || hz <= 0.0) continue;
    weight += power;
    sum += power * 1200.0 * std::log2(hz / (h * noteHz));
  }
  if (weight <= 0.0) return NAN;
  return std::remainder(sum / weight + CentsBetween(noteHz, 440.0), 100.0);
}

}  // namespace mv7::factorycheck::test
