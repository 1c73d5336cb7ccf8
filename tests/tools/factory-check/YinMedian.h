// A second pitch reader for the tests, of their own and unlike the check's (CentreReader.h): the
// cumulative-mean-normalised difference function on 2048-sample frames every 0.1 s of the
// stretch, each frame's first dip under 0.1 followed to its bottom and refined to a fraction of a
// sample, and the median of the frames' periods. Over a beating pair of equal level it reads the
// centre: the sum's period is the centre's except near the beat's nulls. 0 without a dip.
#pragma once

#include <algorithm>
#include <vector>

#include "tools/factory-check/Measures.h"

namespace mv7::factorycheck::test {

inline double YinMedianHz(const std::vector<double>& x, std::size_t from, std::size_t to, double rate,
                          double nearHz) {
  const auto maxLag = static_cast<std::size_t>(2.0 * rate / nearHz);
  const auto minLag = static_cast<std::size_t>(0.5 * rate / nearHz);
  constexpr std::size_t kFrame = 2048;
  std::vector<double> periods;
  for (std::size_t at = from; at + kFrame + maxLag + 2 <= to; at += static_cast<std::size_t>(0.1 * rate)) {
    std::vector<double> d(maxLag + 2, 1.0);
    double running = 0.0;
    for (std::size_t lag = 1; lag <= maxLag + 1; ++lag) {
      double s = 0.0;
      for (std::size_t i = at; i < at + kFrame; ++i) s += (x[i] - x[i + lag]) * (x[i] - x[i + lag]);
      running += s;
      d[lag] = running > 0.0 ? s * static_cast<double>(lag) / running : 1.0;
    }
    for (std::size_t lag = minLag; lag < maxLag; ++lag) {
      if (d[lag] >= 0.1) continue;
      while (lag + 1 < maxLag && d[lag + 1] < d[lag]) ++lag;
      const double a = d[lag - 1], b = d[lag], c = d[lag + 1];
      const double den = a - 2.0 * b + c;
      periods.push_back(static_cast<double>(lag) + (den > 0.0 ? 0.5 * (a - c) / den : 0.0));
      break;
    }
  }
  if (periods.empty()) return 0.0;
  std::nth_element(periods.begin(), periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2),
                   periods.end());
  return rate / periods[periods.size() / 2];
}

}  // namespace mv7::factorycheck::test
