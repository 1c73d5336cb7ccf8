// A one-pole parameter smoother. The owner writes `target` and `coefficient` directly
// (coefficient: fraction of the remaining distance covered per step); only Next moves `current`.
#pragma once

#include <cmath>

namespace mv7::dsp {

struct SmoothedValue {
  double current = 0.0;
  double target = 0.0;
  double coefficient = 1.0;

  double Next() noexcept {
    if (current == target) return current;
    current += (target - current) * coefficient;
    // Snap once the remaining distance is below the relative resolution that matters,
    // so a smoother never creeps towards its target forever.
    if (std::fabs(target - current) <= (std::fabs(target) + 1.0) * 1e-9) current = target;
    return current;
  }
};

}  // namespace mv7::dsp
