#include "dsp/voice/VcfCutoffCurve.h"

#include <cmath>

namespace mv7::dsp {
namespace {

// First index i in 1..18 with table[i] >= v (18 when none).
int FirstAtLeast(const std::array<double, VcfCutoffCurve::kNumPoints>& table, double v) noexcept {
  int lo = 1, hi = VcfCutoffCurve::kNumPoints - 1;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (table[mid] >= v)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

}  // namespace

const std::array<double, VcfCutoffCurve::kNumPoints>& VcfCutoffCurve::Log2Table() noexcept {
  // A function-local static: ready for any caller, including other static initialisers.
  static const std::array<double, kNumPoints> table = [] {
    std::array<double, kNumPoints> t{};
    for (int i = 0; i < kNumPoints; ++i) t[i] = std::log2(kHz[i]);
    return t;
  }();
  return table;
}

void BuildVcfCutoffCurve() noexcept { (void)VcfCutoffCurve::Log2Table(); }

double VcfCutoffCurve::PercentToHz(double percent) noexcept {
  if (!(percent == percent)) return kMaxHz;
  const double p = percent < 0.0 ? 0.0 : (percent > 100.0 ? 100.0 : percent);
  const auto& lg = Log2Table();
  const int i = FirstAtLeast(kKnob, p);
  const double l = lg[i - 1] + (lg[i] - lg[i - 1]) * (p - kKnob[i - 1]) / (kKnob[i] - kKnob[i - 1]);
  const double hz = std::exp2(l);
  return hz < kMinHz ? kMinHz : (hz > kMaxHz ? kMaxHz : hz);
}

double VcfCutoffCurve::HzToNorm(double hz) noexcept {
  if (!(hz == hz) || hz >= kMaxHz) return 1.0;
  if (hz <= kMinHz) return 0.0;
  const auto& lg = Log2Table();
  const int i = FirstAtLeast(kHz, hz);
  double t;
  if (lg[i - 1] < lg[i])
    t = (std::log2(hz) - lg[i - 1]) / (lg[i] - lg[i - 1]);
  else
    t = (hz - kHz[i - 1]) / (kHz[i] - kHz[i - 1]);
  return (kKnob[i - 1] + (kKnob[i] - kKnob[i - 1]) * t) / 100.0;
}

}  // namespace mv7::dsp
