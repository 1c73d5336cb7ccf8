// The lane kernels under test, run over arrays `D::kWidth` inputs to a vector. Include after
// LaneMath.h, inside the unit's target pragmas, so the kernels compile as the voice's own vector
// unit compiles them.
#pragma once

#include <cstddef>

#include "dsp/voice/VoiceCurveTables.h"

namespace mv7::dsp::lanetest {
namespace {

enum class Kernel { kExp2, kExp, kLog2, kTanh, kFloor, kCurve, kCurveInside, kGather };

// out[i] = the kernel on in[i] (hints: one per input, updated); n is a multiple of the width.
template <class D>
void RunWide(Kernel kernel, const double* in, double* hints, double* out, size_t n) {
  using namespace curves::tables;
  for (size_t i = 0; i + D::kWidth <= n; i += D::kWidth) {
    const D x = D::Load(in + i);
    D hint = D::Load(hints + i);
    D y;
    switch (kernel) {
      case Kernel::kExp2:
        y = lanes::Exp2(x);
        break;
      case Kernel::kExp:
        y = lanes::Exp(x);
        break;
      case Kernel::kLog2:
        y = lanes::Log2(x);
        break;
      case Kernel::kTanh:
        y = lanes::FastTanhLanes(x);
        break;
      case Kernel::kFloor:
        y = lanes::Floor(x);
        break;
      case Kernel::kCurve:
        y = lanes::CurveLanes(kVcfEnvIn, kVcfEnvOut, x, hint);
        break;
      case Kernel::kCurveInside:
        y = lanes::CurveInside(kDecayIn, kDecayOut, x, hint);
        break;
      case Kernel::kGather: {
        D below, at, b0, b1;
        lanes::GatherAdjacent(kDecayIn.data(), kDecayOut.data(), x, below, at, b0, b1);
        y = lanes::Gather(kVcfEnvOut.data(), x) + below * 1e3 + at * 1e6 + b0 * 1e9 + b1 * 1e12;
        break;
      }
    }
    y.Store(out + i);
    hint.Store(hints + i);
  }
}

}  // namespace
}  // namespace mv7::dsp::lanetest
