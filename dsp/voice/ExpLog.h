// 2^x, e^x and log2 x for the voice engine's hot paths: the same bits on every machine and on every
// vector path (the one-lane form of LaneMath.h's kernels, which the voice's kernel runs several
// voices wide), within 3 units in the last place of the C library's functions.
// Exp2 saturates below 2^-1022 and is infinite from 1024 on; Log2 takes positive normal numbers.
// Tests: tests/dsp/voice/LaneMath_test.cpp.
#pragma once

namespace mv7::dsp {

double Exp2(double x) noexcept;
double Exp(double x) noexcept;  // e^x = Exp2(x log2 e)
double Log2(double x) noexcept;

}  // namespace mv7::dsp
