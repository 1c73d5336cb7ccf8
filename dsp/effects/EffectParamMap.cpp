/*
 * ToReal and ToNormalized convert between 0..1 and real units for each curve. The two numbers a
 * and b change meaning with the curve: offset and span, start and ratio, or the negative and
 * positive ends. For Choice, the number of texts sets the steps.
 */
#include "dsp/effects/EffectParamMap.h"

#include <algorithm>
#include <cmath>

namespace mv7::dsp {

double EffectParamInfo::ToReal(double v) const noexcept {
  v = std::clamp(v, 0.0, 1.0);
  switch (curve) {
    case Curve::Linear:
      return a + b * v;
    case Curve::Exponential:
      return a * std::pow(b, v);
    case Curve::Squared:
      return a + b * v * v;
    case Curve::Bipolar:
      // With a = -24 and b = 12, v = 0.25 gives -12.
      return v < 0.5 ? a * (1.0 - 2.0 * v) : b * (2.0 * v - 1.0);
    case Curve::Choice: {
      const double last = static_cast<double>(choices.size()) - 1.0;
      // With five texts, last is 4 and v = 0.6 gives round(2.4) = 2; with no texts, every v gives
      // 0.
      return std::clamp(std::round(v * last), 0.0, std::max(last, 0.0));
    }
    case Curve::Unused:
      break;
  }
  return 0.0;
}

double EffectParamInfo::ToNormalized(double real) const noexcept {
  double v = 0.0;
  switch (curve) {
    case Curve::Linear:
      v = (real - a) / b;
      break;
    case Curve::Exponential:
      v = std::log(real / a) / std::log(b);
      break;
    case Curve::Squared:
      v = std::sqrt(std::max(0.0, (real - a) / b));
      break;
    case Curve::Bipolar:
      v = real < 0.0 ? 0.5 * (1.0 - real / a) : 0.5 * (1.0 + real / b);
      break;
    case Curve::Choice:
      v = choices.size() > 1 ? std::round(real) / static_cast<double>(choices.size() - 1) : 0.0;
      break;
    case Curve::Unused:
      break;
  }
  // A NaN result, such as from a logarithm of zero or a negative value, becomes 0.
  return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

int EffectParamInfo::ChoiceIndex(std::string_view text) const noexcept {
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (text == choices[i]) return static_cast<int>(i);
  return -1;
}

}  // namespace mv7::dsp
