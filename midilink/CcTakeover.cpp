#include "midilink/CcTakeover.h"

#include <algorithm>
#include <cmath>

namespace mv7::midilink {

namespace {

constexpr double kSameValue = 1e-9;  // "still holds what this controller last set"

bool StillHoldsLastSet(const CcTakeoverState& s, double current) noexcept {
  return s.lastSetValue >= 0.0 && std::fabs(current - s.lastSetValue) <= kSameValue;
}

}  // namespace

CcTakeoverResult ApplyCcTakeover(CcTakeoverState& state, std::int32_t mode, std::int32_t cc,
                                 double current) noexcept {
  const double c = cc / 127.0;
  switch (EffectiveKnobMode(mode)) {
    case kKnobJump:
      state.reference = c;
      state.lastCc = cc;
      return {true, c};

    case kKnobPickUp: {
      const double position = current * 127.0;
      const bool swept = state.lastCc >= 0 && position >= std::min(cc, state.lastCc) &&
                         position <= std::max(cc, state.lastCc);
      const bool caught = StillHoldsLastSet(state, current) || std::fabs(cc - position) <= 0.5 || swept;
      state.lastCc = cc;
      if (!caught) {
        state.lastSetValue = -1.0;
        return {};
      }
      return {true, c};
    }

    default: {  // scaling
      // Something else moved the parameter (or nothing set it yet): anchor at where it is now.
      if (state.reference < 0.0 || !StillHoldsLastSet(state, current)) state.reference = current;
      const std::int32_t h = state.lastCc;
      state.lastCc = cc;
      if (h < 0 || cc == h) return {};  // the first message only records where the knob is
      // h < cc <= 127 and 0 <= cc < h keep both divisors above zero.
      const double d = cc > h ? (cc - h) / (127.0 - h) * (1.0 - state.reference)
                              : static_cast<double>(cc - h) / h * state.reference;
      const double v = std::clamp(state.reference + d, 0.0, 1.0);
      state.reference = v;
      return {true, v};
    }
  }
}

}  // namespace mv7::midilink
