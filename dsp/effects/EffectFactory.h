// Makes the effect of a slot type: the one place that names the effect classes. An instance is
// made when its type is chosen, never on the real-time audio thread (EffectHandOver.h).
// Also the one place that finds an effect's value map by type.
// Tests: tests/dsp/effects/EffectTables_test.cpp.
#pragma once

#include <memory>
#include <span>

#include "dsp/effects/EffectBase.h"

namespace mv7::dsp {

// Any thread (allocates). A ready instance of `type`: the slot values sent, the tempo set, then
// prepared at `sampleRate` and reset, so it sounds from its start the moment it is installed.
// A NaN value is not sent (the effect keeps its own default). Null for Off and the reserved types.
std::unique_ptr<EffectBase> MakeEffect(EffectType type, double sampleRate, double tempo,
                                       std::span<const double, kEffectParamCount> values);

}  // namespace mv7::dsp
