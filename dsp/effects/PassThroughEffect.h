// Stands in a slot for an effect type whose class is not built (or, like the reserved slot types,
// does nothing to audio): it takes every call and leaves the samples as they are.
#pragma once

#include "dsp/effects/EffectBase.h"

namespace mv7::dsp {

class PassThroughEffect final : public EffectBase {
 public:
  void SetParameter(int index, double value) override {}
};

}  // namespace mv7::dsp
