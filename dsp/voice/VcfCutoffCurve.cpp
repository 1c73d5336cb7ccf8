#include "dsp/voice/VcfCutoffCurve.h"

#include <cmath>

#include "dsp/voice/ExpLog.h"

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
  return LimitHz(Exp2(PercentToLog2Hz(p)));
}

double VcfCutoffCurve::PercentToLog2Hz(double p) noexcept {
  // The segment ends at the first breakpoint at or above p. Past 15 % the breakpoints sit every
  // 5 %, at 5 k + 10 for k = 1..18: the segment is ceil((p - 10) / 5). p - 10 is exact there, and so
  // is the rounding at a breakpoint: the smallest step of p past 5 k + 10 moves the quotient by
  // at least 0.8 of its last place, so it never rounds back onto the whole number k.
  static_assert(kNumPoints == 19, "the breakpoints past 15 % are 5 % apart");
  int i = 1;
  if (p > 15.0) {
    const double q = (p - 10.0) / 5.0;
    const int n = static_cast<int>(q);  // q > 1
    i = n + (q > n ? 1 : 0);
    if (i > kNumPoints - 1) i = kNumPoints - 1;
  }
  const auto& lg = Log2Table();
  return lg[i - 1] + (lg[i] - lg[i - 1]) * (p - kKnob[i - 1]) / (kKnob[i] - kKnob[i - 1]);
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
