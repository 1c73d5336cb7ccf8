/*
 * Reduces a render to a fixed-length vector of timbre and envelope features, then compares a set
 * of such vectors. ComputeFeatures mixes the render to mono for the spectral and level measures
 * and keeps the two channels for the envelope and width. Standardise turns a set into per-feature
 * standard scores. FeatureDistance and the brute-force, all-pairs NearestNeighbours work on those
 * scores. FeatureNames labels the slots in the order ComputeFeatures fills them.
 */
#include "tools/factory-check/Features.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/factory-check/Spectrum.h"

namespace mv7::factorycheck {

namespace {

constexpr double kLowestBandHz = 31.25;
constexpr double kEnvelopeHop = 0.010;  // seconds: a 100 Hz envelope resolves 12 Hz
constexpr std::size_t kCentroidFrame = 2048;

// This expects left and right to hold at least Frames() samples each.
Samples Mono(const Render& r) {
  Samples m(r.Frames());
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = 0.5 * (r.left[i] + r.right[i]);
  return m;
}

// Channel level sqrt((L²+R²)/2) per hop from `from` to `to`.
std::vector<double> Envelope(const Render& r, std::size_t from, std::size_t to, std::size_t hop) {
  // `to` is clipped to the render's length, and a trailing part shorter than one hop is dropped. A
  // span under one hop gives an empty envelope.
  std::vector<double> env;
  to = std::min(to, r.Frames());
  for (std::size_t at = from; at + hop <= to; at += hop) {
    const double a = Rms(r.left, at, at + hop), b = Rms(r.right, at, at + hop);
    env.push_back(std::sqrt(0.5 * (a * a + b * b)));
  }
  return env;
}

// For example, 2 kHz reads 1 and 500 Hz reads -1. A non-positive input, meaning no centroid was
// found, reads -10.
double Octaves(double hz) { return hz > 0.0 ? std::log2(hz / 1000.0) : -10.0; }
// The 1 ms offset keeps zero finite: 0 s reads -3, and 0.05 s reads log10(0.051).
double LogSeconds(double s) { return std::log10(std::max(0.0, s) + 0.001); }

// A moving average of `width` points (centred; the ends average what they have).
std::vector<double> MovingAverage(const std::vector<double>& x, std::size_t width) {
  std::vector<double> out(x.size(), 0.0);
  const std::size_t half = width / 2;
  for (std::size_t i = 0; i < x.size(); ++i) {
    // The window spans 2*(width/2)+1 points. A width of 4 averages 5 points and a width of 200
    // averages 201. Near the ends the window is cut short and the divisor shrinks with it.
    const std::size_t lo = i >= half ? i - half : 0, hi = std::min(x.size(), i + half + 1);
    double s = 0.0;
    for (std::size_t k = lo; k < hi; ++k) s += x[k];
    out[i] = s / static_cast<double>(hi - lo);
  }
  return out;
}

// The RMS of a 100 Hz series band-limited to 0.5..12 Hz: the 2 s trend taken out, then a 40 ms
// average against what lies above 12 Hz.
double ModulationDepth(const std::vector<double>& series) {
  // A series shorter than 8 points has no modulation to read and gives 0.
  if (series.size() < 8) return 0.0;
  const std::vector<double> trend = MovingAverage(series, 200);
  std::vector<double> detrended(series.size());
  for (std::size_t i = 0; i < series.size(); ++i) detrended[i] = series[i] - trend[i];
  const std::vector<double> band = MovingAverage(detrended, 4);
  double s = 0.0;
  for (double v : band) s += v * v;
  return std::sqrt(s / static_cast<double>(band.size()));
}

}  // namespace

const std::array<std::string, kFeatureCount>& FeatureNames() {
  // The table is built once, on first use, as a function-local static.
  static const std::array<std::string, kFeatureCount> names = [] {
    std::array<std::string, kFeatureCount> n;
    for (int b = 0; b < kOctaveBands; ++b)
      n[static_cast<std::size_t>(b)] =
          "band" + std::to_string(static_cast<int>(kLowestBandHz * std::pow(2.0, b)));
    const char* rest[] = {"centroidAttack", "centroidSustain", "attack", "levelAt1s", "release",
                          "levelMod",       "centroidMod",     "width",  "flatness"};
    // These 9 names fill the slots after the bands, which matches kFeatureCount being kOctaveBands
    // + 9.
    for (int i = 0; i < 9; ++i) n[static_cast<std::size_t>(kOctaveBands + i)] = rest[i];
    return n;
  }();
  return names;
}

FeatureVector ComputeFeatures(const Render& r) {
  FeatureVector f{};
  const Samples mono = Mono(r);
  const double rate = r.rate;

  // Octave bands over the held window.
  const std::vector<double> power = MeanPower(mono, r.heldFrom, r.heldTo, 8192);
  std::array<double, kOctaveBands> bands{};
  double total = 0.0;
  // Bin 0 (DC) is skipped.
  for (std::size_t k = 1; k < power.size(); ++k) {
    const double hz = BinHz(k, 8192, rate);
    // Each bin goes to the nearest band on a log scale. For example, 90 Hz gives floor(log2(2.88)
    // + 0.5) = 2, the 125 Hz band, and 44 Hz gives band 0. Bins below about 22 Hz or above about
    // 22.6 kHz fall outside every band, and `total` leaves them out too.
    const int band = static_cast<int>(std::floor(std::log2(hz / kLowestBandHz) + 0.5));
    if (band < 0 || band >= kOctaveBands) continue;
    bands[static_cast<std::size_t>(band)] += power[k];
    total += power[k];
  }
  // Each band is its share of the in-band power, in dB, floored at -100. A silent held window
  // reads -100 in every band.
  for (int b = 0; b < kOctaveBands; ++b)
    f[static_cast<std::size_t>(b)] =
        total > 0.0 ? std::max(-100.0, 10.0 * std::log10(bands[static_cast<std::size_t>(b)] / total + 1e-30))
                    : -100.0;

  // `i` fills the remaining slots in the same order as FeatureNames' list.
  std::size_t i = kOctaveBands;
  f[i++] = Octaves(CentroidHz(mono, r.firstNoteOn, r.firstNoteOn + r.Seconds(0.1), rate));
  f[i++] = Octaves(CentroidHz(mono, r.heldFrom, r.heldTo, rate));

  // Attack, level at 1 s and release from a 10 ms envelope.
  const std::size_t hop = r.Seconds(kEnvelopeHop);
  const std::vector<double> env = Envelope(r, r.firstNoteOn, r.Frames(), hop);
  const double peak = env.empty() ? 0.0 : *std::max_element(env.begin(), env.end());
  std::size_t attack = 0;
  while (attack < env.size() && env[attack] < 0.9 * peak) ++attack;
  f[i++] = LogSeconds(static_cast<double>(attack) * kEnvelopeHop);
  const std::size_t at1s = static_cast<std::size_t>(1.0 / kEnvelopeHop);
  // The envelope starts at the first note-on, so index 100 is 1 s after it. A shorter envelope
  // reads the floor instead. The difference is floored at -100.
  f[i++] = std::max(-100.0, Db(at1s < env.size() ? env[at1s] : 0.0) - Db(peak));
  const std::size_t offIndex =
      (r.lastNoteOff - std::min(r.lastNoteOff, r.firstNoteOn)) / std::max<std::size_t>(1, hop);
  double release = 0.0;
  if (offIndex < env.size()) {
    const double stop = std::max(env[offIndex] * 0.01, 1e-4);  // 40 dB down, or the silence level
    std::size_t k = offIndex;
    while (k < env.size() && env[k] > stop) ++k;
    release = static_cast<double>(k - offIndex) * kEnvelopeHop;
  }
  f[i++] = LogSeconds(release);

  // Modulation of level and centroid over the held window.
  std::vector<double> level, centroid;
  // Frames of 2048 samples advance by the 10 ms hop, so both series step at 100 Hz. That is the
  // rate ModulationDepth's 200- and 4-point widths assume.
  for (std::size_t at = r.heldFrom; at + kCentroidFrame <= r.heldTo; at += hop) {
    level.push_back(std::max(-100.0, Db(Rms(mono, at, at + kCentroidFrame))));
    centroid.push_back(Octaves(CentroidHz(mono, at, at + kCentroidFrame, rate)));
  }
  f[i++] = ModulationDepth(level);
  f[i++] = ModulationDepth(centroid);

  // Width: side against mid.
  double mid = 0.0, side = 0.0;
  for (std::size_t k = r.heldFrom; k < std::min(r.heldTo, r.Frames()); ++k) {
    const double m = r.left[k] + r.right[k], s = r.left[k] - r.right[k];
    mid += m * m, side += s * s;
  }
  // A mono signal reads 0 and one channel alone reads 1. Opposite-polarity channels would read
  // without bound, so the result is capped at 10.
  f[i++] = mid > 0.0 ? std::min(10.0, std::sqrt(side / mid)) : 0.0;

  // Flatness of the held spectrum between 20 Hz and 20 kHz.
  double logSum = 0.0, sum = 0.0;
  int n = 0;
  for (std::size_t k = 1; k < power.size(); ++k) {
    const double hz = BinHz(k, 8192, rate);
    if (hz < 20.0 || hz > 20000.0) continue;
    logSum += std::log(power[k] + 1e-30), sum += power[k], ++n;
  }
  // This is the geometric mean over the arithmetic mean: 0 dB for a flat spectrum, lower the
  // peakier it is, and -300 with no bins or no power.
  f[i++] = n > 0 && sum > 0.0 ? 10.0 * std::log10(std::exp(logSum / n) / (sum / n)) : -300.0;
  return f;
}

std::vector<FeatureVector> Standardise(const std::vector<FeatureVector>& set) {
  std::vector<FeatureVector> z(set.size(), FeatureVector{});
  // Zero-filled vectors are the starting point, so any feature skipped below keeps its score of 0.
  if (set.empty()) return z;
  const double n = static_cast<double>(set.size());
  for (std::size_t f = 0; f < static_cast<std::size_t>(kFeatureCount); ++f) {
    double mean = 0.0;
    for (const FeatureVector& v : set) mean += v[f];
    mean /= n;
    double var = 0.0;
    for (const FeatureVector& v : set) var += (v[f] - mean) * (v[f] - mean);
    // This is the population deviation, which divides by n and not n − 1.
    const double sd = std::sqrt(var / n);
    // A feature that does not vary (to rounding) separates nothing: its scores stay 0.
    if (!(sd > 1e-9 * std::max(1.0, std::fabs(mean)))) continue;
    for (std::size_t k = 0; k < set.size(); ++k) z[k][f] = (set[k][f] - mean) / sd;
  }
  return z;
}

double FeatureDistance(const FeatureVector& a, const FeatureVector& b) {
  double s = 0.0;
  for (std::size_t f = 0; f < a.size(); ++f) s += (a[f] - b[f]) * (a[f] - b[f]);
  // This divides by the full feature count, so features left at 0 still widen the denominator.
  return std::sqrt(s / static_cast<double>(a.size()));
}

std::vector<Neighbour> NearestNeighbours(const std::vector<FeatureVector>& z) {
  std::vector<Neighbour> out(z.size(), Neighbour{SIZE_MAX, std::numeric_limits<double>::infinity()});
  for (std::size_t a = 0; a < z.size(); ++a)
    for (std::size_t b = 0; b < z.size(); ++b) {
      if (a == b) continue;
      const double d = FeatureDistance(z[a], z[b]);
      // The strict < keeps the lower index on a tie. A set with one member keeps SIZE_MAX and
      // infinity.
      if (d < out[a].distance) out[a] = {b, d};
    }
  return out;
}

}  // namespace mv7::factorycheck
