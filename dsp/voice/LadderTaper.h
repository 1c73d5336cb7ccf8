// The two ends of the ladder filter's resonance taper, as log2 of hertz. Constant-initialised,
// so they are ready before any static initialiser of any module reads them.
#pragma once

#include "dsp/voice/ConstLog2.h"

namespace mv7::dsp {

inline constexpr double kVcfTaperLowLog2 = ConstLog2(500.0);
inline constexpr double kVcfTaperHighLog2 = ConstLog2(14000.0);

}  // namespace mv7::dsp
