/*
 * Measures gated programme loudness per ITU-R BS.1770 at 48 kHz. KWeighting runs a sample through
 * the shelf and then the high-pass, each with its own history, so one instance serves one channel.
 * IntegratedLoudness weights both channels, sums squares per 100 ms, joins four steps into each
 * block, and averages the blocks that pass both gates.
 */
#include "tools/factory-check/Loudness.h"

#include <cmath>
#include <stdexcept>

namespace mv7::factorycheck {

namespace {

// ITU-R BS.1770-4, tables 1 and 2 (48 kHz).
constexpr double kShelfB[3] = {1.53512485958697, -2.69169618940638, 1.19839281085285};
constexpr double kShelfA[2] = {-1.69065929318241, 0.73248077421585};
constexpr double kHighPassB[3] = {1.0, -2.0, 1.0};
constexpr double kHighPassA[2] = {-1.99004745483398, 0.99007225036621};

constexpr double kAbsoluteGate = -70.0;
constexpr double kRelativeGate = -10.0;

template <class S>
double Biquad(S& s, const double (&b)[3], const double (&a)[2], double x) {
  const double y = b[0] * x + b[1] * s.x1 + b[2] * s.x2 - a[0] * s.y1 - a[1] * s.y2;
  s.x2 = s.x1, s.x1 = x, s.y2 = s.y1, s.y1 = y;
  return y;
}

double BlockLoudness(double meanSquare) { return -0.691 + 10.0 * std::log10(meanSquare); }

}  // namespace

double KWeighting::Process(double x) noexcept {
  // Shelf first, then high-pass, as the recommendation orders them.
  return Biquad(mS2, kHighPassB, kHighPassA, Biquad(mS1, kShelfB, kShelfA, x));
}

double IntegratedLoudness(const Samples& left, const Samples& right, double rate) {
  if (rate != kLoudnessRate) throw std::invalid_argument("loudness is measured at 48 kHz only");
  const std::size_t n = std::min(left.size(), right.size());
  // Squares of the weighted channels, summed per 100 ms step: a block is four steps.
  const auto step = static_cast<std::size_t>(rate / 10.0);
  KWeighting kl, kr;
  std::vector<double> steps;
  double acc = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = kl.Process(left[i]), b = kr.Process(right[i]);
    acc += a * a + b * b;
    if ((i + 1) % step == 0) steps.push_back(acc), acc = 0.0;
  }
  std::vector<double> blocks;  // mean squares (channel sums)
  // A block starts at every step, so blocks overlap by three steps. For example, 5 s gives 50
  // steps and 47 blocks.
  for (std::size_t k = 0; k + 4 <= steps.size(); ++k)
    blocks.push_back((steps[k] + steps[k + 1] + steps[k + 2] + steps[k + 3]) / static_cast<double>(4 * step));

  double sum = 0.0;
  int count = 0;
  for (double z : blocks)
    if (z > 0.0 && BlockLoudness(z) > kAbsoluteGate) sum += z, ++count;
  if (count == 0) return kSilentLkfs;
  // If the absolute-gated blocks average -20 LKFS, the relative gate sits at -30.
  const double relative = BlockLoudness(sum / count) + kRelativeGate;
  double gatedSum = 0.0;
  int gated = 0;
  for (double z : blocks)
    if (z > 0.0 && BlockLoudness(z) > kAbsoluteGate && BlockLoudness(z) > relative) gatedSum += z, ++gated;
  // The loudest block is never below the mean, so it passes the relative gate and `gated` is at
  // least 1.
  return BlockLoudness(gatedSum / gated);
}

}  // namespace mv7::factorycheck
