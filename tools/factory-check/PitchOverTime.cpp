#include "tools/factory-check/PitchOverTime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mv7::factorycheck {

namespace {

constexpr double kDip = 0.15;  // the difference function's first dip under this is the period
constexpr double kLeastWobble = 0.1, kMostWobble = 2.5;  // seconds: the wobble periods looked for
constexpr double kWobbleLeastCorrelation = 0.5;
constexpr double kDefaultSmoothSeconds = 0.2;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Frames {
  std::size_t minLag = 0, maxLag = 0, frame = 0;
  std::size_t Window() const { return frame + maxLag; }
};

// 50 ms windows, or three periods of the lowest pitch looked for (its lag and twice it).
Frames FramesFor(double rate, double nearHz) {
  Frames f;
  f.minLag = std::max<std::size_t>(2, static_cast<std::size_t>(0.5 * rate / nearHz));
  f.maxLag = static_cast<std::size_t>(2.0 * rate / nearHz);
  const auto window = static_cast<std::size_t>(kPitchWindowSeconds * rate);
  f.frame = window > 3 * f.maxLag ? window - f.maxLag : 2 * f.maxLag;
  return f;
}

// The period (in samples) of x[at, at + frame + maxLag), 0 when there is none.
double WindowPeriod(const Samples& x, std::size_t at, std::size_t frame, std::size_t minLag,
                    std::size_t maxLag, std::vector<double>& d) {
  d.assign(maxLag + 2, 1.0);
  double running = 0.0;
  for (std::size_t lag = 1; lag <= maxLag + 1; ++lag) {
    double s = 0.0;
    for (std::size_t i = at; i < at + frame; ++i) {
      const double diff = x[i] - x[i + lag];
      s += diff * diff;
    }
    running += s;
    d[lag] = running > 0.0 ? s * static_cast<double>(lag) / running : 1.0;
  }
  for (std::size_t lag = minLag; lag <= maxLag; ++lag) {
    if (d[lag] >= kDip) continue;
    while (lag + 1 <= maxLag && d[lag + 1] < d[lag]) ++lag;
    const double a = d[lag - 1], b = d[lag], c = d[lag + 1];
    const double den = a - 2.0 * b + c;
    return static_cast<double>(lag) + (den > 0.0 ? 0.5 * (a - c) / den : 0.0);
  }
  return 0.0;
}

// The mean of the read values of t[i - n/2, i - n/2 + n) where that lies within t; NaN at either
// end (a part of a vibrato's period does not average it out) and where fewer than half are read.
std::vector<double> MovingMean(const std::vector<double>& t, std::size_t n) {
  std::vector<double> out(t.size(), kNaN);
  const std::size_t half = n / 2;
  for (std::size_t i = half; i + n - half <= t.size(); ++i) {
    double sum = 0.0;
    std::size_t read = 0;
    for (std::size_t k = i - half; k < i - half + n; ++k)
      if (!std::isnan(t[k])) {
        sum += t[k];
        ++read;
      }
    if (2 * read >= n && read > 0) out[i] = sum / static_cast<double>(read);
  }
  return out;
}

// The period, in hops, of the track's wobble over t[from, end): the first peak of its normalised
// autocorrelation that reaches kWobbleLeastCorrelation; 0 when there is none.
std::size_t WobbleHops(const std::vector<double>& t, std::size_t from) {
  std::vector<double> v;
  for (std::size_t i = from; i < t.size(); ++i)
    if (!std::isnan(t[i])) v.push_back(t[i]);
  if (v.size() < 8) return 0;
  double mean = 0.0;
  for (double c : v) mean += c;
  mean /= static_cast<double>(v.size());
  for (double& c : v) c -= mean;
  const auto r = [&](std::size_t lag) {
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (std::size_t i = 0; i + lag < v.size(); ++i) {
      xy += v[i] * v[i + lag];
      xx += v[i] * v[i];
      yy += v[i + lag] * v[i + lag];
    }
    return xx > 0.0 && yy > 0.0 ? xy / std::sqrt(xx * yy) : 0.0;
  };
  const auto lo = static_cast<std::size_t>(std::lround(kLeastWobble / kPitchHopSeconds));
  const std::size_t hi =
      std::min(v.size() / 2, static_cast<std::size_t>(std::lround(kMostWobble / kPitchHopSeconds)));
  for (std::size_t lag = lo; lag + 1 <= hi; ++lag) {
    const double here = r(lag);
    if (here >= kWobbleLeastCorrelation && here >= r(lag - 1) && here >= r(lag + 1)) return lag;
  }
  return 0;
}

}  // namespace

std::vector<double> PitchTrack(const Samples& x, std::size_t from, std::size_t to, double rate,
                               double nearHz) {
  to = std::min(to, x.size());
  std::vector<double> track;
  if (nearHz <= 0.0 || to <= from) return track;
  const Frames f = FramesFor(rate, nearHz);
  const auto hop = static_cast<std::size_t>(kPitchHopSeconds * rate);
  std::vector<double> d;
  for (std::size_t at = from; at + f.Window() + 2 <= to; at += hop) {
    const double period = WindowPeriod(x, at, f.frame, f.minLag, f.maxLag, d);
    track.push_back(period > 0.0 ? CentsBetween(rate / period, nearHz) : kNaN);
  }
  return track;
}

PitchSettle PitchSettleOf(const Samples& x, std::size_t from, std::size_t to, double rate, double nearHz,
                          double toleranceCents) {
  PitchSettle s;
  to = std::min(to, x.size());
  if (to <= from || static_cast<double>(to - from) < rate) {
    s.why = "shorter than a second";
    return s;
  }
  const std::vector<double> track = PitchTrack(x, from, to, rate, nearHz);
  const std::size_t half = track.size() / 2;
  const std::size_t wobble = WobbleHops(track, half);
  const std::size_t n =
      wobble > 0 ? wobble : static_cast<std::size_t>(std::lround(kDefaultSmoothSeconds / kPitchHopSeconds));
  s.smoothSeconds = static_cast<double>(n) * kPitchHopSeconds;
  const std::vector<double> smooth = MovingMean(track, n);
  std::vector<double> late;
  for (std::size_t i = half; i < smooth.size(); ++i)
    if (!std::isnan(smooth[i])) late.push_back(smooth[i]);
  if (2 * late.size() < smooth.size() - half || late.empty()) {
    s.why = "no period over the second half";
    return s;
  }
  std::nth_element(late.begin(), late.begin() + static_cast<std::ptrdiff_t>(late.size() / 2), late.end());
  s.settledCents = late[late.size() / 2];
  for (std::size_t i = half; i < smooth.size(); ++i)
    if (!std::isnan(smooth[i]) && std::fabs(smooth[i] - s.settledCents) > toleranceCents) {
      s.why = "the pitch keeps moving";
      return s;
    }
  // The last read moment outside the tolerance; settled from the next one on.
  std::size_t settledFrom = 0;
  bool first = true;
  for (std::size_t i = 0; i < smooth.size(); ++i) {
    if (std::isnan(smooth[i])) continue;
    if (first) {
      s.startCents = smooth[i] - s.settledCents;
      first = false;
    }
    if (std::fabs(smooth[i] - s.settledCents) > toleranceCents) settledFrom = i + 1;
  }
  s.read = true;
  // The moment a window stands for is its centre.
  const double centre = 0.5 * static_cast<double>(FramesFor(rate, nearHz).Window()) / rate;
  s.seconds = static_cast<double>(settledFrom) * kPitchHopSeconds + centre;
  return s;
}

}  // namespace mv7::factorycheck
