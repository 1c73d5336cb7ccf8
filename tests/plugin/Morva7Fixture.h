// Shared helpers of the plug-in object's tests: a harness around a Morva7 made by the real
// instance factory, parameter setting as an owner does before a reset, and signal measures.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "params/ParamId.h"
#include "plugin/Morva7.h"
#include "plugin/PluginInstance.h"
#include "plugin/harness/PluginHarness.h"

namespace mv7::test {

inline PluginHarness MakeMorvaHarness() {
  return PluginHarness([](const iplug::InstanceInfo& info) { return plugin::CreatePluginInstance(info); });
}

// Sets a parameter's real value, as a loaded state does before the owner's reset applies it.
inline void SetParamReal(PluginHarness& h, int index, double value) { h.Api().ParamAt(index)->Set(value); }

inline double Rms(const std::vector<double>& x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  to = std::min(to, x.size());
  if (to <= from) return 0.0;
  double s = 0.0;
  for (std::size_t i = from; i < to; ++i) s += x[i] * x[i];
  return std::sqrt(s / static_cast<double>(to - from));
}

inline bool AllFinite(const std::vector<double>& x) {
  return std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); });
}

// Magnitude of the component at `hz` (Hann-windowed Goertzel-style projection).
inline double ToneMagnitude(const std::vector<double>& x, std::size_t from, std::size_t to, double hz,
                            double rate) {
  double re = 0.0, im = 0.0, wsum = 0.0;
  const double n = static_cast<double>(to - from);
  for (std::size_t i = from; i < to; ++i) {
    const double k = static_cast<double>(i - from);
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / n);
    const double ph = 2.0 * std::numbers::pi * hz * k / rate;
    re += w * x[i] * std::cos(ph);
    im += w * x[i] * std::sin(ph);
    wsum += w;
  }
  return 2.0 * std::hypot(re, im) / wsum;
}

// The strongest component between lo and hi Hz, found on a 1 Hz grid and refined to 0.05 Hz.
inline double StrongestFrequency(const std::vector<double>& x, std::size_t from, std::size_t to, double rate,
                                 double lo, double hi) {
  double best = lo, bestMag = -1.0;
  for (double f = lo; f <= hi; f += 1.0) {
    const double m = ToneMagnitude(x, from, to, f, rate);
    if (m > bestMag) bestMag = m, best = f;
  }
  const double center = best;
  for (double f = center - 1.0; f <= center + 1.0; f += 0.05) {
    const double m = ToneMagnitude(x, from, to, f, rate);
    if (m > bestMag) bestMag = m, best = f;
  }
  return best;
}

}  // namespace mv7::test
