#include "tools/factory-check/Measures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/factory-check/Spectrum.h"

namespace mv7::factorycheck {

namespace {

std::size_t Clip(const Samples& x, std::size_t to) { return std::min(to, x.size()); }

// The two strongest partials, the strongest this far from the period found, not both within
// kHarmonicCents of its first kHighestHarmonic harmonics: the period is no fundamental a listener
// hears.
constexpr double kSubharmonicRatio = 1.5;
constexpr double kHarmonicCents = 25.0;
constexpr double kHighestHarmonic = 16.0;
// Without a clear dip, the shortest lag whose dip comes this close to the deepest one.
constexpr double kNoiseDip = 0.1;

// Magnitude of the Hann-windowed stretch's spectrum at `hz`.
double WindowedMagnitude(const Samples& x, std::size_t from, std::size_t to, double hz, double rate) {
  double re = 0.0, im = 0.0;
  const double n = static_cast<double>(to - from);
  const double step = 2.0 * std::numbers::pi * hz / rate;
  for (std::size_t i = from; i < to; ++i) {
    const double k = static_cast<double>(i - from);
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / n);
    re += w * x[i] * std::cos(step * k);
    im += w * x[i] * std::sin(step * k);
  }
  return std::hypot(re, im);
}

// [from, to) of x through four one-pole low-passes at `hz`: 24 dB an octave well above it,
// under 1 dB at half of it.
Samples LowPassed(const Samples& x, std::size_t from, std::size_t to, double hz, double rate) {
  Samples y(x.begin() + static_cast<std::ptrdiff_t>(from), x.begin() + static_cast<std::ptrdiff_t>(to));
  const double k = 1.0 - std::exp(-2.0 * std::numbers::pi * hz / rate);
  for (int stage = 0; stage < 4; ++stage) {
    double z = 0.0;
    for (double& v : y) v = z += k * (v - z);
  }
  return y;
}

// The peak of the windowed spectrum of [from, to) within a quarter tone or `binHz` of `estimate`,
// whichever is wider, by golden-section search (the peak's main lobe is wider than the interval
// for any stretch shorter than a few seconds).
double SpectralPeakNear(const Samples& x, std::size_t from, std::size_t to, double estimate, double rate,
                        double binHz) {
  const double reach = std::max(estimate * (std::pow(2.0, 1.0 / 24.0) - 1.0), binHz);
  double lo = std::max(1.0, estimate - reach), hi = estimate + reach;
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
  double fa = WindowedMagnitude(x, from, to, a, rate), fb = WindowedMagnitude(x, from, to, b, rate);
  for (int i = 0; i < 40; ++i) {
    if (fa > fb) {
      hi = b, b = a, fb = fa;
      a = hi - g * (hi - lo);
      fa = WindowedMagnitude(x, from, to, a, rate);
    } else {
      lo = a, a = b, fa = fb;
      b = lo + g * (hi - lo);
      fb = WindowedMagnitude(x, from, to, b, rate);
    }
  }
  return 0.5 * (lo + hi);
}

// The frequencies of the two strongest peaks of the stretch's mean spectrum between loHz and hiHz,
// strongest first, to the bin of a `size`-point spectrum (fewer when the stretch shows fewer).
std::vector<double> StrongestPartialsHz(const Samples& x, std::size_t from, std::size_t to, double rate,
                                        double loHz, double hiHz, std::size_t& size) {
  size = 16384;
  while (size > to - from && size > 2048) size /= 2;
  const std::vector<double> p = MeanPower(x, from, to, size);
  std::vector<std::size_t> peaks;
  for (std::size_t k = 1; k + 1 < p.size(); ++k) {
    const double hz = BinHz(k, size, rate);
    if (hz >= loHz && hz <= hiHz && p[k] > 0.0 && p[k] >= p[k - 1] && p[k] > p[k + 1]) peaks.push_back(k);
  }
  const std::size_t n = std::min<std::size_t>(2, peaks.size());
  std::partial_sort(peaks.begin(), peaks.begin() + static_cast<std::ptrdiff_t>(n), peaks.end(),
                    [&](std::size_t a, std::size_t b) { return p[a] > p[b]; });
  std::vector<double> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(BinHz(peaks[i], size, rate));
  return out;
}

}  // namespace

double Db(double gain) { return gain > 0.0 ? std::max(kFloorDb, 20.0 * std::log10(gain)) : kFloorDb; }

double Peak(const Samples& x, std::size_t from, std::size_t to) {
  double p = 0.0;
  for (std::size_t i = from; i < Clip(x, to); ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

double Rms(const Samples& x, std::size_t from, std::size_t to) {
  to = Clip(x, to);
  if (to <= from) return 0.0;
  double s = 0.0;
  for (std::size_t i = from; i < to; ++i) s += x[i] * x[i];
  return std::sqrt(s / static_cast<double>(to - from));
}

double Dc(const Samples& x, std::size_t from, std::size_t to) {
  to = Clip(x, to);
  if (to <= from) return 0.0;
  double s = 0.0;
  for (std::size_t i = from; i < to; ++i) s += x[i];
  return s / static_cast<double>(to - from);
}

bool AllFinite(const Samples& x) {
  return std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); });
}

std::size_t AudibleEnd(const Samples& x, double threshold) {
  for (std::size_t i = x.size(); i > 0; --i)
    if (std::fabs(x[i - 1]) >= threshold) return i;
  return 0;
}

double FundamentalHz(const Samples& x, std::size_t from, std::size_t to, double rate, double loHz,
                     double hiHz) {
  to = Clip(x, to);
  const auto maxLag = static_cast<std::size_t>(rate / loHz);
  const auto minLag = std::max<std::size_t>(2, static_cast<std::size_t>(rate / hiHz));
  const std::size_t frame = std::max<std::size_t>(2048, maxLag);
  if (to <= from || to - from < frame + maxLag + 2) return 0.0;

  // The cumulative-mean-normalised difference function on one frame from the stretch's middle,
  // low-passed at the top of the range first: a resonance or whistle far above it is no
  // candidate, yet its short period would open the first dip of the difference function.
  const std::size_t start = from + (to - from - frame - maxLag - 1) / 2;
  const Samples low = LowPassed(x, from, to, hiHz, rate);
  std::vector<double> d(maxLag + 2, 1.0);
  double running = 0.0;
  for (std::size_t lag = 1; lag <= maxLag + 1; ++lag) {
    double s = 0.0;
    for (std::size_t i = start - from; i < start - from + frame; ++i) {
      const double diff = low[i] - low[i + lag];
      s += diff * diff;
    }
    running += s;
    d[lag] = running > 0.0 ? s * static_cast<double>(lag) / running : 1.0;
  }
  // The first dip below the threshold, followed to its bottom; else the deepest dip.
  constexpr double kThreshold = 0.15;
  std::size_t best = 0;
  for (std::size_t lag = minLag; lag <= maxLag; ++lag) {
    if (d[lag] < kThreshold) {
      while (lag + 1 <= maxLag && d[lag + 1] < d[lag]) ++lag;
      best = lag;
      break;
    }
  }
  if (best == 0) {
    best = minLag;
    for (std::size_t lag = minLag; lag <= maxLag; ++lag)
      if (d[lag] < d[best]) best = lag;
    if (d[best] > 0.5) return 0.0;  // nothing periodic
    // Under noise every multiple of the period dips about as deep: the shortest one that does is it.
    for (std::size_t lag = minLag + 1; lag < best; ++lag) {
      if (d[lag] <= d[best] + kNoiseDip && d[lag] <= d[lag - 1] && d[lag] <= d[lag + 1]) {
        best = lag;
        break;
      }
    }
  }
  double lag = static_cast<double>(best);
  if (best > minLag && best < maxLag) {
    const double a = d[best - 1], b = d[best], c = d[best + 1];
    const double den = a - 2.0 * b + c;
    if (den > 0.0) lag += 0.5 * (a - c) / den;
  }
  const std::size_t end = std::min(to, from + static_cast<std::size_t>(rate));
  const double period = SpectralPeakNear(x, from, end, rate / lag, rate, 0.0);

  // An inharmonic tone (a bell's partials, cross-modulation's sum and difference tones) still
  // repeats, at whatever long period its partials happen to line up: a subharmonic of no musical
  // meaning, under which the strongest partial is a high harmonic. The period stands when the
  // strongest partial lies near it (vibrato smears a partial over the stretch) or is one of its
  // first few harmonics; else the ear takes the strongest partial. Both the lag's own period and
  // the refined one are tried: the refinement may move to a detuned neighbour.
  std::size_t bins = 0;
  const std::vector<double> strongest = StrongestPartialsHz(x, from, to, rate, loHz, hiHz, bins);
  if (strongest.empty() ||
      (strongest[0] < kSubharmonicRatio * period && strongest[0] * kSubharmonicRatio > period))
    return period;
  std::vector<double> partials;
  for (double hz : strongest)
    partials.push_back(SpectralPeakNear(x, from, end, hz, rate, rate / static_cast<double>(bins)));
  for (const double f0 : {period, rate / lag}) {
    const bool harmonic = std::all_of(partials.begin(), partials.end(), [&](double hz) {
      const double n = std::round(hz / f0);
      return n >= 1.0 && n <= kHighestHarmonic && std::fabs(CentsBetween(hz, n * f0)) <= kHarmonicCents;
    });
    if (harmonic) return period;
  }
  return partials[0];
}

double CentroidHz(const Samples& x, std::size_t from, std::size_t to, double rate) {
  to = Clip(x, to);
  if (to <= from || to - from < 256) return 0.0;
  std::size_t size = 4096;
  while (size > to - from) size /= 2;
  const std::vector<double> p = MeanPower(x, from, to, size);
  double num = 0.0, den = 0.0;
  for (std::size_t k = 1; k < p.size(); ++k) {
    num += BinHz(k, size, rate) * p[k];
    den += p[k];
  }
  return den > 0.0 ? num / den : 0.0;
}

double MonoSumLossDb(const Samples& left, const Samples& right, std::size_t from, std::size_t to) {
  to = std::min({to, left.size(), right.size()});
  double mono = 0.0, channels = 0.0;
  for (std::size_t i = from; i < to; ++i) {
    const double m = 0.5 * (left[i] + right[i]);
    mono += m * m;
    channels += 0.5 * (left[i] * left[i] + right[i] * right[i]);
  }
  if (channels <= 0.0) return 0.0;
  if (mono <= 0.0) return -kFloorDb;
  return 10.0 * std::log10(channels / mono);
}

double StepPeriodicity(const Samples& x, std::size_t from, std::size_t to, double rate, double stepSeconds) {
  to = Clip(x, to);
  const auto hop = static_cast<std::size_t>(rate * 0.005);
  if (to <= from || hop == 0 || stepSeconds <= 0.0) return 0.0;
  std::vector<double> level;
  for (std::size_t at = from; at + hop <= to; at += hop)
    level.push_back(std::max(-100.0, Db(Rms(x, at, at + hop))));
  // Onset strength: rises of more than 1 dB over the loudest of the three frames before, smoothed
  // over three frames so a step that lands between frames still counts. A tone's 5 ms frames
  // ripple with its period (a low sawtooth by several dB a frame, in a pattern that repeats a few
  // frames apart); measured against the frames before, the ripple never rises above itself.
  constexpr std::size_t kLookBack = 3;
  std::vector<double> onset(level.size(), 0.0);
  for (std::size_t i = 1; i < level.size(); ++i) {
    const double before =
        *std::max_element(level.begin() + static_cast<std::ptrdiff_t>(i - std::min(i, kLookBack)),
                          level.begin() + static_cast<std::ptrdiff_t>(i));
    onset[i] = std::max(0.0, level[i] - before - 1.0);
  }
  std::vector<double> smooth(onset.size(), 0.0);
  for (std::size_t i = 1; i + 1 < onset.size(); ++i)
    smooth[i] = 0.25 * onset[i - 1] + 0.5 * onset[i] + 0.25 * onset[i + 1];
  double mean = 0.0;
  for (double v : smooth) mean += v;
  mean /= static_cast<double>(std::max<std::size_t>(1, smooth.size()));
  double energy = 0.0;
  for (double& v : smooth) v -= mean, energy += v * v;
  if (energy <= 0.0) return 0.0;

  const double stepFrames = stepSeconds * rate / static_cast<double>(hop);
  double best = -1.0;
  for (double steps : {1.0, 2.0}) {
    const auto lo = static_cast<std::size_t>(std::floor(steps * stepFrames * 0.96));
    const auto hi = static_cast<std::size_t>(std::ceil(steps * stepFrames * 1.04));
    for (std::size_t lag = std::max<std::size_t>(1, lo); lag <= hi && lag < smooth.size(); ++lag) {
      double s = 0.0;
      for (std::size_t i = 0; i + lag < smooth.size(); ++i) s += smooth[i] * smooth[i + lag];
      best = std::max(best, s / energy);
    }
  }
  return std::max(best, -1.0);
}

double NoteHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

double CentsBetween(double hz, double referenceHz) {
  return hz > 0.0 && referenceHz > 0.0 ? 1200.0 * std::log2(hz / referenceHz) : kFloorDb * 100.0;
}

}  // namespace mv7::factorycheck
