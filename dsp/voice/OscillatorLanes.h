// VoiceOscillator::Tick for triangle, sawtooth, pulse and square as a lane kernel (LaneMath.h) on
// OscillatorHot records, for the voice's kernel: the same operations in the same order as the
// scalar Tick, with its branches turned into selects, so every lane gives exactly what that
// oscillator's Tick gives. The triangle's colouring comes in from the caller (Colour): bringing each
// oscillator's polynomial up to date and the cosine stay scalar, lane by lane (the C library's cos
// has no vector twin that gives its bits); the polynomial runs on the lanes.
// Include from .cpp files only (the AVX2 unit includes it between its target pragmas).
#pragma once

#include "dsp/voice/LaneMath.h"
#include "dsp/voice/Oscillator.h"

namespace mv7::dsp::osclanes {
namespace {

using lanes::Select;

template <class D>
using State = OscillatorHot<D>;

// PolyBlep(t, dt) of Oscillator.h.
// (Away from the step on every lane it is +0, as the selects below give; most samples are, so the
// two divisions wait for a lane near one.)
template <class D>
MV7_LANE_INLINE D PolyBlepLanes(D t, D dt) noexcept {
  if (!lanes::Any((t < dt) | (t > D(1.0) - dt))) return D(0.0);
  const D u1 = t / dt;
  const D after = D(2.0) * u1 - u1 * u1 - D(1.0);
  const D u2 = (t - D(1.0)) / dt;
  const D before = u2 * u2 + D(2.0) * u2 + D(1.0);
  const D r = Select(t < dt, after, Select(t > D(1.0) - dt, before, D(0.0)));
  return Select(dt <= D(0.0), D(0.0), r);
}

// PolyBlamp(x) of Oscillator.h.
template <class D>
MV7_LANE_INLINE D PolyBlampLanes(D x) noexcept {
  const D v = Select(x < D(0.0), x + D(1.0), D(1.0) - x);
  return Select((x < D(-1.0)) | (x >= D(1.0)), D(0.0), v * v * v / D(12.0));
}

// The triangle's colouring on the lanes: where `coloured` is 1, the polynomial k (c^0..c^14, the
// oscillator's own) at c = `cosine`.
template <class D>
struct Colour {
  D cosine, coloured;
  D k[VoiceOscillator::kNumColourHarmonics + 2];
};

// VoiceOscillator::Triangle, the colouring's update aside.
template <class D>
MV7_LANE_INLINE D TriangleLanes(D phase, D dt, const Colour<D>* colour) noexcept {
  D y = Select(phase < D(0.5), D(4.0) * phase - D(1.0), D(3.0) - D(4.0) * phase);
  const auto moving = dt > D(0.0);
  const D fromTop = phase - D(0.5);
  // The corners' residuals, divisions and all, only when some lane is within dt of a corner (the
  // top's test below holds wherever the exact one does).
  const auto nearStart = phase < dt;
  const auto nearEnd = phase > D(1.0) - dt;
  if (lanes::Any(moving & (nearStart | nearEnd | (lanes::Abs(fromTop) < dt)))) {
    const D k = D(8.0) * dt;
    const D top = fromTop / dt;
    y = Select(moving & (top > D(-1.0)) & (top < D(1.0)), y - PolyBlampLanes(top) * k, y);
    const D x = Select(nearStart, phase / dt, (phase - D(1.0)) / dt);
    y = Select(moving & (nearStart | nearEnd), y + PolyBlampLanes(x) * k, y);
  }
  if (colour != nullptr) {
    // Even and odd halves in c^2 as two chains, as Triangle runs them.
    const D c = colour->cosine;
    const D c2 = c * c;
    const D* k = colour->k;
    D even = k[14], odd = k[13];
    for (int n = 12; n >= 2; n -= 2) {
      even = even * c2 + k[n];
      odd = odd * c2 + k[n - 1];
    }
    y = Select(colour->coloured != D(0.0), y + (even * c2 + k[0] + c * odd), y);
  }
  return y;
}

// One sample of every lane: the output; the state moves on as Tick moves it. `triangles`: some
// lane plays a triangle; `colour` is the triangle lanes' colouring (null: none on any lane).
template <class D>
MV7_LANE_INLINE D Step(State<D>& s, bool triangles, const Colour<D>* colour) noexcept {
  const D phase = s.phase;
  const D dt = lanes::Abs(s.increment);
  const D blep = PolyBlepLanes(phase, dt);

  // Sawtooth, pulse and square, and triangle, each only when some lane plays it.
  const auto isSaw = s.saw != D(0.0);
  D y(0.0);
  if (lanes::Any(isSaw)) y = D(2.0) * phase - D(1.0) - blep;
  if (!triangles ? lanes::Any(s.saw == D(0.0)) : lanes::Any((s.saw == D(0.0)) & (s.triangle == D(0.0)))) {
    const auto isSquare = s.square != D(0.0);
    const D w = Select(isSquare, D(0.5), s.pulseWidth);
    const D naive = Select(phase < w, D(1.0), D(-1.0));
    D d = phase - w;
    d = Select(d < D(0.0), d + D(1.0), d);
    D g(1.0);
    const auto narrow = w < D(0.05);
    if (lanes::Any(narrow)) {
      // Very narrow pulses lose level smoothly instead of vanishing.
      const D n = lanes::ClampLanes((w - D(0.014)) / D(0.036), D(0.0), D(1.0), D(0.0));
      g = Select(narrow, D(0.59) + D(0.41) * n * n * (D(3.0) - D(2.0) * n), D(1.0));
    }
    y = Select(isSaw, y, (blep + naive - PolyBlepLanes(d, dt)) * g);  // a triangle lane's is replaced below
  }
  if (triangles) y = Select(s.triangle != D(0.0), TriangleLanes(phase, dt, colour), y);

  // The sync step: from the pre-reset value to the cycle's end (+1 sawtooth, -1 the others).
  const auto sync = s.syncPending != D(0.0);
  const D end = Select(isSaw, D(1.0), D(-1.0));
  y = Select(sync & (dt > D(0.0)), y + blep * (end - s.preResetValue) * D(0.5), y);
  s.syncPending = D(0.0);

  // The sync click.
  const auto clicking = s.clickCounter < D(8.0) * s.clickTimeConstant;
  if (lanes::Any(clicking)) {
    const D click = lanes::Exp(-s.clickCounter / s.clickTimeConstant);
    y = Select(clicking, y - D(1.2) * click, y);
    s.clickCounter = Select(clicking, s.clickCounter + D(1.0), s.clickCounter);
  }

  s.previousPhase = phase;
  D next = phase + s.increment;
  const auto wrap = (next >= D(1.0)) | (next < D(0.0));
  D reduced = next - lanes::Floor(next);
  reduced = Select(reduced >= D(1.0), D(0.0), reduced);  // a tiny negative phase rounds up to 1
  s.phase = Select(wrap, reduced, next);
  s.wrapped = lanes::OneWhere(wrap);
  s.lastOutput = y;
  return y;
}

}  // namespace
}  // namespace mv7::dsp::osclanes
