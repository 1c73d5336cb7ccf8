// Envelope::Step and Envelope::Output as lane kernels (LaneMath.h) on EnvelopeHot records: the
// stage switch becomes selects, every lane doing exactly what the scalar stage code does. The
// envelope's own Tick is these kernels on one lane; the voice's kernel runs them a bank of voices wide.
// Include from .cpp files only (the AVX2 unit includes it between its target pragmas).
#pragma once

#include "dsp/voice/Envelope.h"
#include "dsp/voice/LaneMath.h"
#include "dsp/voice/VoiceCurveTables.h"

namespace mv7::dsp::envlanes {
namespace {

using lanes::Select;

constexpr double kIdle = 0.0, kDump = 1.0, kAttack = 2.0, kDecay = 3.0, kSustain = 4.0, kRelease = 5.0;

// What Step found, for Output: whether the envelope was idle (1 / 0), the peak term before it decayed.
template <class D>
struct Found {
  D idle, peak;
};

// One sample of every lane: the level moves by its stage's one-pole step, a stage that reached
// its end hands over (dump -> attack with the pending gate gain, attack -> decay with the peak
// term, decay -> sustain, release -> idle), the peak term decays. An idle lane stays as it is.
// Only the first block of the record changes.
template <class D>
MV7_LANE_INLINE void Step(EnvelopeHot<D>& e, Found<D>& found) noexcept {
  const D level = e.level, state = e.state, s = e.sustain;
  const auto idle = state == D(kIdle);
  const auto dump = state == D(kDump);
  const auto attack = state == D(kAttack);
  const auto decay = state == D(kDecay);
  const D dumped = level * e.dumpCoefficient;
  const D attacked = e.attackTarget - (e.attackTarget - level) * e.attackCoefficient;
  const D decayed = s + (level - s) * e.decayCoefficient;
  const D released = level * e.releaseCoefficient;
  const auto release = state == D(kRelease);
  D next = Select(
      dump, dumped,
      Select(attack, attacked,
             Select(decay, decayed, Select(state == D(kSustain), s, Select(release, released, level)))));
  const auto toAttack = dump & (next <= D(Envelope::kDumpLevel));
  const auto toDecay = attack & (next >= D(1.0));
  const auto toSustain = decay & (next - s < D(Envelope::kEndLevel));
  const auto toIdle = release & (next < D(Envelope::kEndLevel));
  e.level = Select(toDecay, D(1.0), Select(toSustain, s, Select(toIdle, D(0.0), next)));
  e.state =
      Select(toAttack, D(kAttack),
             Select(toDecay, D(kDecay), Select(toSustain, D(kSustain), Select(toIdle, D(kIdle), state))));
  e.gateGain = Select(toAttack, e.pendingGateGain, e.gateGain);
  const D peak = Select(toDecay, e.peakStart, e.peak);
  found.idle = lanes::OneWhere(idle);
  found.peak = peak;  // (an idle lane's Output is 0 whatever it holds)
  // The peak term fades where it is positive; where no lane has one, every select below keeps it.
  if (lanes::Any(peak > D(0.0))) {
    const D faded = peak * e.peakDecayCoefficient;
    e.peak = Select(idle, peak, Select(peak > D(0.0), Select(faded < D(1e-4), D(0.0), faded), peak));
  } else {
    e.peak = peak;
  }
}

// EnvelopeDecayCurve: the decay table, flat beyond both ends, after clamping to [0, 1].
template <class D, class Segment>
MV7_LANE_INLINE D DecayCurve(D x, D& hint, Segment& segment) noexcept {
  using curves::tables::kDecayIn;
  using curves::tables::kDecayOut;
  x = lanes::ClampLanes(x, D(0.0), D(1.0), D(0.0));
  static_assert(kDecayIn.front() == 0.0 && kDecayIn.back() == 1.0);
  const D inside = lanes::CurveInside(kDecayIn, kDecayOut, x, hint, segment);
  return Select(x <= D(kDecayIn.front()), D(kDecayOut.front()),
                Select(x >= D(kDecayIn.back()), D(kDecayOut.back()), inside));
}

// The value of the sample Step has just made: the gate gain times the level (on a filter copy in
// its decay, the curved decay), plus the peak term; 0 on a lane Step found idle. `hint` is where
// the decay curve's input was found last time (any value gives the same result), `segment` that
// segment's points (CurveSegment, Voice.h).
template <class D, class Segment>
MV7_LANE_INLINE D Output(const EnvelopeHot<D>& e, const Found<D>& found, D& hint, Segment& segment) noexcept {
  const D level = e.level, s = e.sustain;
  const auto curved = (e.decayCurve != D(0.0)) & (e.state == D(kDecay)) & (s < D(1.0));
  D base = level;
  if (lanes::Any(curved)) {
    const D x = (level - s) / (D(1.0) - s);
    const D g = DecayCurve(x, hint, segment);
    const D root = Select(x > D(0.0), lanes::Sqrt(x), D(0.0));
    base = Select(curved, ((g - x) * root + x) * (D(1.0) - s) + s, level);
  }
  D out = e.gateGain * base;
  if (lanes::Any(found.peak > D(0.0))) {
    const D g = Select(e.gateGain < D(1.0), e.gateGain, D(1.0));
    out = Select(found.peak > D(0.0), out + g * g * found.peak, out);
  }
  return Select(found.idle != D(0.0), D(0.0), out);
}

}  // namespace
}  // namespace mv7::dsp::envlanes
