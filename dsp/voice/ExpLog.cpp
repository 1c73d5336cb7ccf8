/*
 * Each scalar function runs the one-lane instance of its lane kernel and returns that lane's
 * value.
 */
#include "dsp/voice/ExpLog.h"

#include "dsp/voice/LaneMath.h"

namespace mv7::dsp {

double Exp2(double x) noexcept { return lanes::Exp2<lanes::L1>(x).v; }
double Exp(double x) noexcept { return lanes::Exp<lanes::L1>(x).v; }
double Log2(double x) noexcept { return lanes::Log2<lanes::L1>(x).v; }

}  // namespace mv7::dsp
