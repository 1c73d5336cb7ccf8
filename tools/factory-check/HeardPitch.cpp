#include "tools/factory-check/HeardPitch.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "tools/factory-check/CentreReader.h"
#include "tools/factory-check/Spectrum.h"

namespace mv7::factorycheck {

namespace {

constexpr double kBandCents = 50.0;  // a harmonic's copies lie within a quarter tone of it
constexpr int kLowHarmonics = 8;
constexpr double kHeardHighestHz = 2500.0;  // where the ear takes a pitch from
constexpr double kEdgeShare = 0.1;          // each end of the stretch rings in a band: not read
constexpr double kSoundingSeconds = 0.2, kSoundingDb = 30.0;  // where a band is read (ReadBand)
constexpr double kStrikeLow = 0.5, kStrikeHigh = 6.0;         // the strike partial, against the note
constexpr double kStrikeShare = 0.02;  // the least share of the range's power around one partial
constexpr double kHighestHz = 6000.0;
constexpr std::size_t kStrikeFrame = 32768;  // 0.68 s at 48 kHz: partials 1.5 Hz apart stand apart

using Complex = std::complex<double>;

// The peak at bin k to a fraction of a bin (a parabola through the log power: a Hann main lobe
// is near a Gaussian).
double PeakBin(const std::vector<double>& p, std::size_t k) {
  const double a = std::log(p[k - 1] + 1e-300), b = std::log(p[k] + 1e-300), c = std::log(p[k + 1] + 1e-300);
  const double den = a - 2.0 * b + c;
  return static_cast<double>(k) + (den < 0.0 ? 0.5 * (a - c) / den : 0.0);
}

struct Band {
  double hz = 0.0;     // the envelope-weighted mean of the instantaneous frequency
  double power = 0.0;  // the band's mean power
};

// The band a quarter tone either side of `hz` of the stretch's spectrum `whole` (of `n` samples),
// as an analytic signal moved down by the band's lowest bin (a short inverse transform: the band
// is narrow): its phase steps weighted by its envelope.
Band ReadBand(const std::vector<Complex>& whole, std::size_t n, double rate, double hz) {
  const std::size_t size = whole.size();
  const double binHz = rate / static_cast<double>(size), reach = std::pow(2.0, kBandCents / 1200.0);
  const auto lo = static_cast<std::size_t>(std::ceil(hz / reach / binHz));
  const auto hi = std::min(size / 2 - 1, static_cast<std::size_t>(std::floor(hz * reach / binHz)));
  if (lo == 0 || lo > hi) return {};
  std::size_t m = 64;
  while (m < 4 * (hi - lo + 1)) m *= 2;
  // The inverse transform by the forward one: conjugate in, conjugate out.
  std::vector<Complex> band(m);
  for (std::size_t k = lo; k <= hi; ++k) band[k - lo] = std::conj(whole[k]);
  Fft(band);
  const double step = static_cast<double>(size) / static_cast<double>(m);  // input samples a step
  const auto steps = static_cast<std::size_t>(static_cast<double>(n) / step);
  const auto from = static_cast<std::size_t>(kEdgeShare * static_cast<double>(steps));
  const std::size_t to = steps - from;
  // Read only while the band sounds: where its power over kSoundingSeconds is within kSoundingDb
  // of its strongest. A struck note decays into a silence where the band's own ringing (at its
  // edges, a quarter tone off) would otherwise weigh in; a beat's dip is shorter and stays.
  const auto slow = std::max<std::size_t>(1, static_cast<std::size_t>(kSoundingSeconds * rate / step));
  std::vector<double> level(to, 0.0);
  double acc = 0.0, loudest = 0.0;
  for (std::size_t i = from; i < to; ++i) {
    acc += std::norm(band[i]);
    if (i >= from + slow) acc -= std::norm(band[i - slow]);
    level[i] = acc;
    loudest = std::max(loudest, acc);
  }
  const double floor = loudest * std::pow(10.0, -kSoundingDb / 10.0);
  double envelope = 0.0, turned = 0.0, power = 0.0;
  std::size_t read = 0;
  for (std::size_t i = from; i + 1 < to; ++i) {
    if (level[std::min(to - 1, i + slow / 2)] < floor) continue;  // the window trails
    const Complex z = std::conj(band[i]), next = std::conj(band[i + 1]);
    const double a = std::abs(z);
    envelope += a;
    turned += a * std::arg(next * std::conj(z));
    power += a * a;
    ++read;
  }
  Band b;
  if (envelope <= 0.0 || read == 0) return b;
  b.hz = static_cast<double>(lo) * binHz + turned / envelope / step * rate / (2.0 * std::numbers::pi);
  b.power = power / static_cast<double>(to - from);  // over the whole stretch: a short ring weighs less
  return b;
}

HeardPitch FromHz(double hz, bool strike) {
  HeardPitch h;
  h.read = hz > 0.0;
  h.strike = strike;
  h.hz = hz;
  if (h.read) h.cents = std::remainder(CentsBetween(hz, NoteHz(69.0)), 100.0);
  return h;
}

// No harmonics: the strongest partial of the spectrum over time, every moment alike (a decaying
// strike counts as much as the hum it leaves), if it stands out of what surrounds it.
HeardPitch Strike(const Samples& x, std::size_t from, std::size_t to, double rate, double nearHz) {
  const std::vector<double> p = MeanPower(x, from, to, kStrikeFrame);
  if (p.size() < 4) return {};
  const double binHz = rate / static_cast<double>(kStrikeFrame);
  const auto bin = [&](double hz) {
    return std::clamp<std::size_t>(static_cast<std::size_t>(std::lround(hz / binHz)), 1, p.size() - 2);
  };
  const std::size_t lo = bin(kStrikeLow * nearHz), hi = bin(std::min(kHighestHz, kStrikeHigh * nearHz));
  std::size_t top = 0;
  double all = 0.0;
  for (std::size_t k = lo; k <= hi; ++k) {
    all += p[k];
    if (p[k] > p[k - 1] && p[k] >= p[k + 1] && (top == 0 || p[k] > p[top])) top = k;
  }
  if (top == 0 || all <= 0.0) return {};
  double lobe = 0.0;
  for (std::size_t k = std::max(lo, top - 2); k <= std::min(hi, top + 2); ++k) lobe += p[k];
  if (lobe < kStrikeShare * all) return {};
  return FromHz(PeakBin(p, top) * binHz, true);
}

}  // namespace

HeardPitch HeardPitchOf(const Samples& x, std::size_t from, std::size_t to, double rate, double nearHz) {
  to = std::min(to, x.size());
  if (to <= from || static_cast<double>(to - from) < rate || nearHz <= 0.0) return {};
  if (Rms(x, from, to) <= 0.0) return {};
  // The harmonics' grid, where the tone has one.
  const double grid = CentreHz(x, from, to, rate, nearHz);
  if (grid <= 0.0) return Strike(x, from, to, rate, nearHz);
  const std::size_t n = to - from;
  std::size_t size = 1;
  while (size < n) size *= 2;
  std::vector<Complex> whole(size);
  // Faded in and out over the ends ReadBand leaves unread: a cut into a loud note (a struck one
  // at the start of the stretch) would ring in every band at its edges, a quarter tone off,
  // louder than the note's own decay.
  const auto fade = static_cast<std::size_t>(kEdgeShare * static_cast<double>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t edge = std::min(i, n - 1 - i);
    const double w =
        edge >= fade
            ? 1.0
            : 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(edge) / static_cast<double>(fade));
    whole[i] = w * x[from + i];
  }
  Fft(whole);
  // Each low harmonic's envelope-weighted frequency against its place on the grid, the harmonics
  // weighted by their power: an octave layer counts through the harmonics it shares.
  double weight = 0.0, sum = 0.0;
  for (int h = 1; h <= kLowHarmonics && h * grid < kHeardHighestHz; ++h) {
    const Band b = ReadBand(whole, n, rate, h * grid);
    if (b.hz <= 0.0 || b.power <= 0.0) continue;
    weight += b.power;
    sum += b.power * 1200.0 * std::log2(b.hz / (h * grid));
  }
  if (weight <= 0.0) return {};
  return FromHz(grid * std::pow(2.0, sum / weight / 1200.0), false);
}

}  // namespace mv7::factorycheck
