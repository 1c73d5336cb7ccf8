// RoundChoice: the index of a choice setting from its real value, shared by the parameter
// mapping and the effects. Half away from zero; 0 for a value that is not finite or beyond the
// int range, so a damaged value never becomes an out-of-range index.
// Tests: tests/plugin/ToneMapping_test.cpp (through the mapping), the effects' own tests.
#pragma once

#include <cmath>

namespace mv7::dsp {

inline int RoundChoice(double value) noexcept {
  if (!std::isfinite(value) || std::fabs(value) > 2147483647.0) return 0;
  return static_cast<int>(std::lround(value));
}

}  // namespace mv7::dsp
