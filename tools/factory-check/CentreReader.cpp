#include "tools/factory-check/CentreReader.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "tools/factory-check/Spectrum.h"

namespace mv7::factorycheck {

namespace {

constexpr double kClusterCents = 50.0;   // a harmonic's copies lie within a quarter tone of it
constexpr double kPeakFloor = 0.01;      // -20 dB under the cluster's strongest peak
constexpr double kHarmonicFloor = 1e-4;  // -40 dB under the strongest cluster
constexpr int kMostHarmonics = 16;
constexpr long kLeastHarmonics = 3;  // a count of copies shown by fewer is chance
constexpr double kHighestHz = 6000.0;
// Less of the power in the harmonics' clusters: partials that are no harmonics of one pitch (a
// bell, cross-modulation), or noise, and no pitch to read.
constexpr double kHarmonicShare = 0.6;
constexpr double kGridLookSeconds = 0.3;
constexpr double kGridReachCents = 50.0;

struct Spectrum {
  std::vector<double> power;
  double binHz = 0.0;
};

// One Hann-windowed spectrum of the whole stretch, zero-padded to a power of two.
Spectrum WholeSpectrum(const Samples& x, std::size_t from, std::size_t to, double rate) {
  const std::size_t n = to - from;
  std::size_t size = 1;
  while (size < n) size *= 2;
  std::vector<std::complex<double>> buf(size);
  for (std::size_t i = 0; i < n; ++i) {
    const double w =
        0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
    buf[i] = w * x[from + i];
  }
  Fft(buf);
  Spectrum s;
  s.power.resize(size / 2 + 1);
  for (std::size_t k = 0; k < s.power.size(); ++k) s.power[k] = std::norm(buf[k]);
  s.binHz = rate / static_cast<double>(size);
  return s;
}

// The peak at bin k, to a fraction of a bin: a parabola through the log power of it and its
// neighbours (a Hann main lobe is near a Gaussian, whose log is one).
double PeakBin(const std::vector<double>& p, std::size_t k) {
  const double a = std::log(p[k - 1] + 1e-300), b = std::log(p[k] + 1e-300), c = std::log(p[k + 1] + 1e-300);
  const double den = a - 2.0 * b + c;
  return static_cast<double>(k) + (den < 0.0 ? 0.5 * (a - c) / den : 0.0);
}

// The centre (cents against `gridHz`) of each harmonic that sounds, the median of them; false
// when none does.
bool MedianCentre(const Spectrum& s, double gridHz, double& cents, int& shown, double& share) {
  struct Cluster {
    double cents = 0.0, power = 0.0;
    int copies = 0;
  };
  std::vector<Cluster> clusters;
  const double top = std::min(kHighestHz, 0.45 * s.binHz * 2.0 * static_cast<double>(s.power.size() - 1));
  for (int h = 1; h <= kMostHarmonics && h * gridHz <= top; ++h) {
    const double centre = h * gridHz;
    const double reach = std::pow(2.0, kClusterCents / 1200.0);
    const auto lo = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(centre / reach / s.binHz)));
    const auto hi =
        std::min(s.power.size() - 2, static_cast<std::size_t>(std::ceil(centre * reach / s.binHz)));
    std::vector<std::size_t> peaks;
    double strongest = 0.0, sum = 0.0;
    for (std::size_t k = lo; k <= hi; ++k) {
      sum += s.power[k];
      if (s.power[k] > s.power[k - 1] && s.power[k] >= s.power[k + 1]) {
        peaks.push_back(k);
        strongest = std::max(strongest, s.power[k]);
      }
    }
    if (peaks.empty() || strongest <= 0.0) continue;
    double total = 0.0;
    int count = 0;
    for (std::size_t k : peaks) {
      if (s.power[k] < kPeakFloor * strongest) continue;
      total += 1200.0 * std::log2(PeakBin(s.power, k) * s.binHz / centre);
      ++count;
    }
    clusters.push_back({total / count, sum, count});
  }
  double loudest = 0.0, inClusters = 0.0;
  for (const Cluster& c : clusters) {
    loudest = std::max(loudest, c.power);
    inClusters += c.power;
  }
  // The share of the power from half the grid to the last harmonic read that lies in the
  // harmonics' clusters: near 1 for a tone, a few per cent for partials that fall anywhere.
  double all = 0.0;
  const auto first = static_cast<std::size_t>(0.5 * gridHz / s.binHz);
  const auto last = std::min(s.power.size() - 1, static_cast<std::size_t>((top + 0.5 * gridHz) / s.binHz));
  for (std::size_t k = std::max<std::size_t>(1, first); k <= last; ++k) all += s.power[k];
  share = all > 0.0 ? inClusters / all : 0.0;
  std::erase_if(clusters, [&](const Cluster& c) { return !(c.power >= kHarmonicFloor * loudest); });
  // Every copy shows only where the harmonics are resolved and each copy has one (a square has
  // no even harmonics to pair with a sawtooth's): the harmonics with the most copies that several
  // harmonics show are the ones read.
  int copies = 1;
  for (const Cluster& c : clusters) {
    const auto n = std::count_if(clusters.begin(), clusters.end(),
                                 [&](const Cluster& o) { return o.copies == c.copies; });
    if (c.copies > copies && n >= kLeastHarmonics) copies = c.copies;
  }
  shown = copies;
  std::vector<double> heard;
  for (const Cluster& c : clusters)
    if (c.copies == copies) heard.push_back(c.cents);
  if (heard.empty())
    for (const Cluster& c : clusters) heard.push_back(c.cents);
  if (heard.empty()) return false;
  std::sort(heard.begin(), heard.end());
  const std::size_t m = heard.size() / 2;
  cents = heard.size() % 2 ? heard[m] : 0.5 * (heard[m - 1] + heard[m]);
  return true;
}

}  // namespace

double CentreHz(const Samples& x, std::size_t from, std::size_t to, double rate, double nearHz, int* copies) {
  to = std::min(to, x.size());
  if (to <= from || static_cast<double>(to - from) < rate || nearHz <= 0.0) return 0.0;
  if (Rms(x, from, to) <= 0.0) return 0.0;
  // The grid from a short look at the start (the reader of FundamentalHz costs as much as the
  // stretch is long): only a start for the harmonics' clusters, within a quarter tone or so of
  // the centre (a reading a quarter tone or more off the note is taken for a stray partial).
  const std::size_t look = std::min(to, from + static_cast<std::size_t>(kGridLookSeconds * rate));
  const double heard = FundamentalHz(x, from, look, rate, nearHz / 2.0, nearHz * 2.0);
  double grid = heard > 0.0 && std::fabs(CentsBetween(heard, nearHz)) < kGridReachCents ? heard : nearHz;
  const Spectrum s = WholeSpectrum(x, from, to, rate);
  // Twice: the second time with each harmonic's quarter tone either side of the first centre.
  for (int pass = 0; pass < 2; ++pass) {
    double cents = 0.0;
    int shown = 1;
    double share = 0.0;
    if (!MedianCentre(s, grid, cents, shown, share) || share < kHarmonicShare) return 0.0;
    if (copies) *copies = shown;
    grid *= std::pow(2.0, cents / 1200.0);
  }
  return grid;
}

}  // namespace mv7::factorycheck
