// One sample of several voices at once, one voice per lane (LaneMath.h): Voice::RenderLanes, the
// kernel behind RenderWithNoise (one lane) and the part's RenderBanks (banks of one, two, four or
// eight). Each
// step is the scalar algorithm with its branches turned into selects, in the same operation order,
// so a voice's sample is the same bits on every lane width. Rare bookkeeping stays scalar per
// voice: the drift's sines every 64 samples, envelope coefficients after a setting changed, the
// cutoff knob's position after the cutoff moved, the ladder's resonance tables, hard sync, the HI
// shelf, a noise oscillator; and, every sample, a triangle's cosine and the check that its
// colouring still holds. Expensive branches run only when some lane needs them.
//
// Include from .cpp files only (the AVX2 unit includes it between its target pragmas).
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "dsp/voice/EnvelopeLanes.h"
#include "dsp/voice/LadderLanes.h"
#include "dsp/voice/LaneMath.h"
#include "dsp/voice/OscillatorLanes.h"
#include "dsp/voice/VcfCutoffCurve.h"
#include "dsp/voice/Voice.h"
#include "dsp/voice/VoiceCurveTables.h"

namespace mv7::dsp {
namespace voicelanes {
namespace {

using lanes::Select;

// The VCF envelope's stages as the shaping sees them.
constexpr double kStageOther = 0.0, kStageAttack = 1.0, kStageDecay = 2.0, kStageRelease = 3.0;

// The same part of W voices, get(voice) for each (unrolled, so the addresses stay a voice pointer
// plus a constant).
template <class F, int... I>
MV7_LANE_INLINE auto PartsOf(Voice* const* v, F get, std::integer_sequence<int, I...>) noexcept {
  return std::array<decltype(get(*v[0])), sizeof...(I)>{get(*v[I])...};
}
template <int W, class F>
MV7_LANE_INLINE auto PartsOf(Voice* const* v, F get) noexcept {
  return PartsOf(v, get, std::make_integer_sequence<int, W>{});
}

// Lane values to doubles and back, for the scalar steps in between.
template <class D>
struct Spill {
  alignas(32) double v[D::kWidth];
  [[gnu::always_inline]] explicit Spill(D x) noexcept { x.Store(v); }
  [[gnu::always_inline]] D Load() const noexcept { return D::Load(v); }
};

// A record of the group's voices on the lanes: in place when the group is a whole bank of the lane
// width (the part's banks on its own path, a lone voice's own record), else a copy taken from and
// given back to the voices' lanes (Reload after a scalar step changed them; only RenderWithNoise on
// a voice of a part's bank takes that route, one lane wide). Store ends the sample's writes to the
// record: only the sounding lanes keep what the sample wrote into the written blocks; the silent
// lanes, which ran along, keep their old values. (In place, a bank with silent lanes sets its
// written blocks aside at Take and Store selects between them and the new values, one vector per
// field.) The group's Route (Voice::Group) says which way and whether some lane is silent, so a whole
// bank in place costs a pointer and two tests.
template <class D, template <class> class Record>
class RecordLanes {
 public:
  static constexpr int W = D::kWidth;
  static constexpr int kWritten = 4 * Record<double>::kWrittenBlocks;

  template <class G>
  [[gnu::always_inline]] void Take(LaneRecord<Record>& first, const G& group) noexcept {
    if (group.InPlace()) {
      mRecord = reinterpret_cast<Record<D>*>(first.Base());
      if (group.partial) [[unlikely]] {
        const D* f = reinterpret_cast<const D*>(mRecord);
        for (int i = 0; i < kWritten; ++i) mKept[i] = f[i];
      }
    } else if constexpr (W < 4) {
      mBase = first.Base();
      mStride = first.Stride();
      lanes::LoadStrided(mBase, mStride, mCopy);
      mRecord = &mCopy;
    }
  }
  [[gnu::always_inline]] Record<D>& operator*() noexcept { return *mRecord; }
  template <class G>
  [[gnu::always_inline]] void Reload(const G& group) noexcept {
    if constexpr (W < 4)
      if (!group.InPlace()) lanes::LoadStrided(mBase, mStride, mCopy);
  }
  template <class G>
  [[gnu::always_inline]] void Store(const G& group) noexcept {
    D* f = reinterpret_cast<D*>(mRecord);
    if (group.InPlace()) {
      if (group.partial) [[unlikely]] {
        const auto live = group.liveLanes != D(0.0);
        for (int i = 0; i < kWritten; ++i) f[i] = Select(live, f[i], mKept[i]);
      }
    } else if constexpr (W < 4) {
      const auto live = group.liveLanes != D(0.0);
      for (int i = 0; i < kWritten; ++i) {
        double* at = mBase + i * mStride;
        (group.partial ? Select(live, f[i], D::Load(at)) : f[i]).Store(at);
      }
    }
  }

 private:
  Record<D>* mRecord;
  // The copy route's (never taken four or more lanes wide).
  double* mBase;
  int mStride;
  std::conditional_t<(W < 4), Record<D>, char> mCopy;
  D mKept[kWritten];  // a partial bank's written blocks as they were
};

// SmoothedValue::Next.
// (A smoother that has arrived on every lane stays put: the selects below would give `current`.)
template <class D>
MV7_LANE_INLINE D Smooth(D& current, D target, D coefficient) noexcept {
  if (lanes::All(current == target)) return current;
  const D moved = current + (target - current) * coefficient;
  const D snapped =
      Select(lanes::Abs(target - moved) <= (lanes::Abs(target) + D(1.0)) * D(1e-9), target, moved);
  current = Select(current == target, current, snapped);
  return current;
}

// The tables read with inputs the kernel has already limited to their ends.
static_assert(curves::tables::kEnv1Level.front() == 0.0 && curves::tables::kEnv1Level.back() == 1.0);
static_assert(curves::tables::kPercent5.front() == 0.0 && curves::tables::kPercent5.back() == 100.0);
static_assert(curves::tables::kVcfAttackIn.front() == 0.0 && curves::tables::kVcfAttackIn.back() == 1.0);
static_assert(curves::tables::kDecayIn.front() == 0.0 && curves::tables::kDecayIn.back() == 1.0);
static_assert(curves::tables::kVcaReleaseIn.front() == 0.0 && curves::tables::kVcaReleaseIn.back() == 1.0);

// curves::Env1: the ENV-1 table read from level (limited to [0, 1]) back to position.
template <class D, class Segment>
MV7_LANE_INLINE D Env1Curve(D level, D& hint, Segment& segment) noexcept {
  using namespace curves::tables;
  const D inside = lanes::ClampLanes(
      lanes::CurveInside(kEnv1Level, kPercent5, level, hint, segment) / D(100.0), D(0.0), D(1.0), D(0.0));
  return Select(level > D(0.0), Select(level > D(kEnv1Level[20]), D(1.0), inside), D(0.0));
}

// VcfCutoffCurve::PercentToLog2Hz for p in [0, 100] (the same arithmetic index; the knob points
// themselves computed, 0 and then 5 i + 10).
template <class D>
MV7_LANE_INLINE D PercentToLog2Hz(D p) noexcept {
  static_assert(VcfCutoffCurve::kKnob[0] == 0.0 && VcfCutoffCurve::kKnob[1] == 15.0 &&
                VcfCutoffCurve::kKnob[18] == 100.0 && VcfCutoffCurve::kNumPoints == 19);
  const double* lg = VcfCutoffCurve::Log2Table().data();
  const D q = (p - D(10.0)) / D(5.0);
  const D n = lanes::Floor(q);
  D i = n + lanes::OneWhere(q > n);
  i = Select(i > D(VcfCutoffCurve::kNumPoints - 1), D(VcfCutoffCurve::kNumPoints - 1), i);
  i = Select(p > D(15.0), i, D(1.0));
  D l0, l1;
  lanes::GatherAdjacent(lg, i, l0, l1);
  const D k1 = D(5.0) * i + D(10.0);
  const D k0 = Select(i > D(1.0), k1 - D(5.0), D(0.0));
  return l0 + (l1 - l0) * (p - k0) / (k1 - k0);
}

}  // namespace
}  // namespace voicelanes

// What one group of voices carries from one phase of its sample to the next.
template <class D>
struct Voice::Group {
  // Bit i: lane i's voice sounds. The other lanes of a bank only run along: the scalar steps leave
  // their voices alone, and each record's Store keeps their old values.
  unsigned live;
  D liveLanes;   // the same as 1 / 0 per lane
  bool partial;  // some lane is silent
  bool inPlace;  // the records are read where they lie (a whole bank of the lane width)
  bool Lives(int i) const noexcept { return ((live >> i) & 1u) != 0; }
  // How the records are reached (RecordLanes), taken into a phase's locals: the kernel's vector
  // stores may alias anything, so the group's own fields would be read again after every one.
  struct Route {
    D liveLanes;
    bool partial, inPlace;
    // (Four or eight lanes only ever come as whole banks.)
    [[gnu::always_inline]] bool InPlace() const noexcept { return D::kWidth >= 4 || inPlace; }
  };
  [[gnu::always_inline]] Route Records() const noexcept { return Route{liveLanes, partial, inPlace}; }
  voicelanes::RecordLanes<D, VoiceHot> hot;
  D e2a, ef, glide, lfo1Ramped;
  D pulseWidth, increment1, increment2;
  D filterState, vcaState, vcaGate, vcaSustain;  // the selected filter envelope's, the amplifier's
  D ladderIn, cutoff, resonance, filtered;
};

// e^x, remembering the last lanes it was asked for: the banks of a part take the tremolo of one
// LFO value at one depth, so all but the first find their answer here. (Equal inputs give equal
// bits: +0 and -0 both give 1, and a NaN never equals what it is compared with.)
template <class D>
struct Voice::ExpMemo {
  D in, out;
  bool valid;
  [[gnu::always_inline]] D operator()(D x) noexcept {
    if (!valid || !lanes::All(x == in)) {
      in = x;
      out = lanes::Exp(x);
      valid = true;
    }
    return out;
  }
};

// 1.-9. Envelopes, delayed LFO, glide, pitch offsets, pulse width, cross-modulation, frequencies.
template <class D>
void Voice::ModulateLanes(Voice* const* v, Group<D>& g, double lfo1, double lfo2) noexcept {
  const auto route = g.Records();
  using lanes::Any;
  using lanes::ClampLanes;
  using lanes::Select;
  using namespace voicelanes;
  using namespace curves::tables;
  constexpr int W = D::kWidth;
  g.hot.Take(v[0]->mHot, route);
  VoiceHot<D>& h = *g.hot;
  // 4. The drift's next value every kDriftInterval samples (scalar: three sines).
  const auto live = g.liveLanes != D(0.0);
  h.driftCountdown = h.driftCountdown - D(1.0);
  if (Any((h.driftCountdown < D(1.0)) & live)) {
    const Spill<D> due(lanes::OneWhere((h.driftCountdown < D(1.0)) & live));
    Spill<D> countdown(h.driftCountdown), drift1(h.vco1Drift), drift2(h.vco2Drift);
    for (int i = 0; i < W; ++i) {
      if (due.v[i] == 0.0 || !g.Lives(i)) continue;
      v[i]->StepDrift();  // the voice's own fields (or, in a bank, the lanes' very fields) ...
      countdown.v[i] = v[i]->H().driftCountdown;  // ... taken over by the lanes
      drift1.v[i] = v[i]->H().vco1Drift;
      drift2.v[i] = v[i]->H().vco2Drift;
    }
    h.driftCountdown = countdown.Load();
    h.vco1Drift = drift1.Load();
    h.vco2Drift = drift2.Load();
  }

  // 1. Envelopes (an envelope whose times changed gets its coefficients first, scalar).
  RecordLanes<D, EnvelopeHot> records[kNumEnvelopes];
  envlanes::Found<D> found[kNumEnvelopes];
  const auto stepEnvelope = [&](int k) __attribute__((always_inline)) {
    records[k].Take(v[0]->mEnv[k].mHot, route);
    EnvelopeHot<D>& e = *records[k];
    // (Settings rarely change: the cheap test first.)
    if (Any(e.dirty != D(0.0)) && Any((e.dirty != D(0.0)) & (e.state != D(envlanes::kIdle)) & live)) {
      for (int i = 0; i < W; ++i)
        if (g.Lives(i)) v[i]->mEnv[k].RefreshIfChanged();
      records[k].Reload(route);
    }
    envlanes::Step(e, found[k]);
    records[k].Store(route);  // level, state, gate gain, peak
  };
  stepEnvelope(0);
  stepEnvelope(1);
  stepEnvelope(2);
  stepEnvelope(3);
  EnvelopeHot<D>* env[kNumEnvelopes] = {&*records[0], &*records[1], &*records[2], &*records[3]};
  D unusedHint(1.0);  // the pitch and amplifier copies have no curved decay
  CurveSegment<D> unusedSegment{D(0.0), D(0.0), D(0.0), D(0.0)};
  const D e1p = envlanes::Output(*env[0], found[0], unusedHint, unusedSegment);
  g.e2a = envlanes::Output(*env[2], found[2], unusedHint, unusedSegment);
  g.vcaState = env[2]->state;
  g.vcaGate = env[2]->gateGain;
  g.vcaSustain = env[2]->sustain;
  // Only the filter copy the cutoff follows is read (its curved decay is the costly part).
  const auto select3 = h.vcfEnvSelect != D(0.0);
  D ef(0.0);
  if (Any(select3)) ef = envlanes::Output(*env[3], found[3], h.hintDecay3, h.segDecay3);
  if (Any(h.vcfEnvSelect == D(0.0)))
    ef = Select(select3, ef, envlanes::Output(*env[1], found[1], h.hintDecay1, h.segDecay1));
  g.ef = ef;
  g.filterState = Select(select3, env[3]->state, env[1]->state);
  const D e1 = Env1Curve(ClampLanes(e1p, D(0.0), D(1.0), D(0.0)), h.hintEnv1, h.segEnv1);

  // 2. The delayed LFO-1 for pitch and filter (DelayRamp::Tick).
  D rampGain(0.0);
  {
    RecordLanes<D, DelayRampHot> record;
    record.Take(v[0]->mRamp.mHot, route);
    DelayRampHot<D>& r = *record;
    const D gain = r.gain, countdown = r.countdown;
    const auto done = gain >= D(1.0);
    const auto waiting = countdown > D(0.0);
    const D faded = gain + r.fadeIncrement;
    r.gain = Select(done | waiting, gain, Select(faded > D(1.0), D(1.0), faded));
    r.countdown = Select(done, countdown, Select(waiting, countdown - D(1.0), countdown));
    record.Store(route);
    rampGain = Select(done, D(1.0), r.gain);
  }
  const D lfo1Ramped = rampGain * D(lfo1);
  g.lfo1Ramped = lfo1Ramped;

  // 3. Glide (a glide that has arrived stays put).
  g.glide = D(0.0);
  if (const auto moving = h.glideCurrent != h.glideTarget; Any(moving)) {
    D c = h.glideCurrent + (h.glideTarget - h.glideCurrent) * h.glideCoefficient;
    c = Select(lanes::Abs(h.glideTarget - c) < D(1e-9), h.glideTarget, c);
    g.glide = Select(moving, (c - h.glideTarget) / D(12.0), D(0.0));
    h.glideCurrent = Select(moving, c, h.glideCurrent);
  }

  // 5.-6. Pitch offsets in octaves.
  const D m = lfo1Ramped * h.vcoModLfoAmount + e1 * h.vcoModEnv1Amount;
  const D vib = Select(h.lfo2Vcf != D(0.0), D(0.0), h.vibratoScale * D(lfo2));
  const D semitones1 = h.modSign1 * m + vib, semitones2 = h.modSign2 * m + vib;
  const D octaves1 = semitones1 / D(12.0);
  // (Equal and non-zero, the two have the same bits, and so have their quotients.)
  const D octaves2 =
      lanes::All((semitones2 == semitones1) & (semitones1 != D(0.0))) ? octaves1 : semitones2 / D(12.0);
  const D offset1 = octaves1 + h.bendOctaves1 + g.glide + h.vco1Drift;
  const D offset2 = octaves2 + h.bendOctaves2 + g.glide + h.vco2Drift;

  // 7. Pulse width (PwmSource Env1, Lfo1, Kbd).
  const D source =
      Select(h.pwmSource == D(0.0), e1p,
             Select(h.pwmSource == D(1.0), D(lfo1), Select(h.pwmSource == D(2.0), h.kbdPwm, D(0.0))));
  g.pulseWidth =
      ClampLanes(h.pwmSign * h.pwmAmount * source * D(0.42) + h.basePulseWidth, D(0.0), D(1.0), D(0.0));

  // 8.-9. Frequencies, VCO-1's with the cross-modulation by VCO-2's last two outputs.
  const D xmodIn = ClampLanes(e1 * h.xmodEnv1Amount + h.xmodManual, D(0.0), D(1.0), D(0.0)) * D(100.0);
  static_assert(kXmodOctaves[0] == 0.0 && kXmodOctaves[1] == 0.0, "no cross-modulation at 0: exactly +0");
  const D xmodOut = Any(xmodIn != D(0.0))
                        ? lanes::CurveInside(kPercent5, kXmodOctaves, xmodIn, h.hintXmod, h.segXmod)
                        : D(0.0);
  D xmod = (h.vco2Last + h.vco2Previous) / D(2.0) * Select(h.xmodInverted != D(0.0), -xmodOut, xmodOut);
  xmod = Select(xmod < D(0.0), xmod * D(0.65), xmod);  // the downward swing is shallower
  const D hz2 = h.vco2BaseHz * lanes::Exp2(offset2);
  const D hz1 = h.vco1BaseHz * lanes::Exp2(xmod + offset1);
  // VoiceOscillator::SetFrequency (both oscillators run at the voice's rate).
  const D halfRate = h.sampleRate / D(2.0);
  g.increment1 = ClampLanes(hz1, -halfRate, halfRate, D(0.0)) / h.sampleRate;
  g.increment2 = ClampLanes(hz2, -halfRate, halfRate, D(0.0)) / h.sampleRate;
}

// 10.-13. Oscillators and hard sync, saturation trims, HI shelf, mix and high-pass.
template <class D>
void Voice::OscillatorLanes(Voice* const* v, Group<D>& g, double noise) noexcept {
  const auto route = g.Records();
  using lanes::Any;
  using lanes::Select;
  using namespace voicelanes;
  constexpr int W = D::kWidth;
  VoiceHot<D>& h = *g.hot;

  D raw1(0.0), raw2(0.0);
  RecordLanes<D, OscillatorHot> r1, r2;
  r1.Take(v[0]->mVco1.mHot, route);
  r2.Take(v[0]->mVco2.mHot, route);
  OscillatorHot<D>& o1 = *r1;
  OscillatorHot<D>& o2 = *r2;
  const auto onLanes = (o1.onLanes != D(0.0)) & (o2.onLanes != D(0.0));
  bool vectorStep = lanes::All(onLanes);
  if (!vectorStep && g.live != (1u << W) - 1u) {  // only the sounding voices' waveforms count
    const Spill<D> on(lanes::OneWhere(onLanes));
    vectorStep = true;
    for (int i = 0; i < W; ++i)
      if (g.Lives(i) && on.v[i] == 0.0) vectorStep = false;
  }
  if (vectorStep) {
    // The colouring of the sounding triangles, lane by lane (VoiceOscillator::Triangle's scalar
    // part): each polynomial brought up to the new increment, and the cosine of the phase. Where
    // every coloured lane's weights are all 1 their polynomials are one and the same.
    osclanes::Colour<D> colour;
    // (Called only when some sounding lane plays a triangle.)
    const auto prepareColour = [&](VoiceOscillator Voice::*vco, const OscillatorHot<D>& o) -> bool {
      const Spill<D> triangle(o.triangle), increment(o.increment), phase(o.phase);
      alignas(64) double cosine[W], coloured[W];
      const double* polynomial[W];
      const double* full = nullptr;
      bool any = false, allFull = true;
      for (int i = 0; i < W; ++i) {
        cosine[i] = coloured[i] = 0.0;
        polynomial[i] = nullptr;
        if (triangle.v[i] == 0.0 || !g.Lives(i)) continue;
        VoiceOscillator& x = v[i]->*vco;
        x.UpdateColouring(increment.v[i]);
        if (!x.mColourEnabled) continue;
        any = true;
        cosine[i] = VoiceOscillator::ColourCosine(phase.v[i]);
        coloured[i] = 1.0;
        polynomial[i] = x.mColourPolynomial.data();
        if (x.mColourFull)
          full = polynomial[i];
        else
          allFull = false;
      }
      if (!any) return false;
      colour.cosine = D::Load(cosine);
      colour.coloured = D::Load(coloured);
      constexpr int kTerms = VoiceOscillator::kNumColourHarmonics + 2;
      if (allFull) {
        for (int k = 0; k < kTerms; ++k) colour.k[k] = D(full[k]);
      } else {
        alignas(64) double lane[W];
        for (int k = 0; k < kTerms; ++k) {
          for (int i = 0; i < W; ++i) lane[i] = polynomial[i] != nullptr ? polynomial[i][k] : 0.0;
          colour.k[k] = D::Load(lane);
        }
      }
      return true;
    };
    const auto sounding = g.liveLanes != D(0.0);
    o1.increment = g.increment1;
    o1.pulseWidth = g.pulseWidth;
    const auto triangle1 = o1.triangle != D(0.0);
    const bool triangles1 = Any(triangle1);
    const bool coloured1 = triangles1 && Any(triangle1 & sounding) && prepareColour(&Voice::mVco1, o1);
    raw1 = osclanes::Step(o1, triangles1, coloured1 ? &colour : nullptr);
    r1.Store(route);
    o2.increment = g.increment2;
    o2.pulseWidth = g.pulseWidth;
    const auto triangle2 = o2.triangle != D(0.0);
    const bool triangles2 = Any(triangle2);
    const bool coloured2 = triangles2 && Any(triangle2 & sounding) && prepareColour(&Voice::mVco2, o2);
    raw2 = osclanes::Step(o2, triangles2, coloured2 ? &colour : nullptr);
    r2.Store(route);
    // Hard sync (scalar) where the master wrapped.
    const auto sync = (((h.vcoSync == D(1.0)) & (o1.wrapped != D(0.0))) |
                       ((h.vcoSync == D(2.0)) & (o2.wrapped != D(0.0)))) &
                      (g.liveLanes != D(0.0));
    if (Any(sync)) {
      const Spill<D> due(lanes::OneWhere(sync));
      for (int i = 0; i < W; ++i)
        if (due.v[i] != 0.0 && g.Lives(i)) v[i]->SyncOscillators();
    }
  } else {
    // A noise oscillator in the group: every oscillator ticks on its own.
    const Spill<D> i1(g.increment1), i2(g.increment2), pw(g.pulseWidth);
    Spill<D> out1(raw1), out2(raw2);
    for (int i = 0; i < W; ++i) {
      if (!g.Lives(i)) continue;
      Voice& x = *v[i];
      x.mVco1.H().increment = i1.v[i];
      x.mVco2.H().increment = i2.v[i];
      x.mVco1.H().pulseWidth = x.mVco2.H().pulseWidth = pw.v[i];
      out1.v[i] = x.mVco1.TickWithNoise(noise);
      out2.v[i] = x.mVco2.TickWithNoise(noise);
    }
    raw1 = out1.Load();
    raw2 = out2.Load();
    for (int i = 0; i < W; ++i)
      if (g.Lives(i)) v[i]->SyncOscillators();
  }

  const D sat1 = lanes::FastTanhLanes(raw1) * D(kSaturationNorm) * h.trim1;
  D sat2 = lanes::FastTanhLanes(raw2) * D(kSaturationNorm) * h.trim2;
  h.vco2Previous = h.vco2Last;
  h.vco2Last = sat2;
  const auto hiRange = (h.hiRange != D(0.0)) & (g.liveLanes != D(0.0));
  if (Any(hiRange)) {
    Spill<D> s2(sat2);
    const Spill<D> hi(lanes::OneWhere(hiRange));
    for (int i = 0; i < W; ++i)
      if (hi.v[i] != 0.0 && g.Lives(i)) s2.v[i] = v[i]->mHiShelf.Process(s2.v[i]);
    sat2 = s2.Load();
  }
  const D mix = sat2 * h.vco2Gain + sat1 * h.vco1Gain;
  RecordLanes<D, HighPassHot> record;
  record.Take(v[0]->mHpfHot, route);
  HighPassHot<D>& hp = *record;
  const D y = (mix + hp.prevOut - hp.prevIn) * hp.coefficient;
  hp.prevIn = mix;
  hp.prevOut = y;
  record.Store(route);
  g.ladderIn = y * D(0.5);
}

// 14.-15. The VCF envelope's shaping, smoothers, the envelope-modulated cutoff through the knob
// curve, the octave offsets and the stage floors: the ladder's cutoff and resonance.
template <class D>
void Voice::CutoffLanes(Voice* const* v, Group<D>& g) noexcept {
  using lanes::Any;
  using lanes::ClampLanes;
  using lanes::Select;
  using namespace voicelanes;
  using namespace curves::tables;
  constexpr int W = D::kWidth;
  VoiceHot<D>& h = *g.hot;

  // An attack never drops below where a retrigger found it, the decay starts where the attack
  // ended, the release from where the output stood.
  const D fstate = g.filterState, ef = g.ef;
  const D stage = Select(fstate == D(envlanes::kAttack), D(kStageAttack),
                         Select(fstate == D(envlanes::kDecay), D(kStageDecay),
                                Select(fstate == D(envlanes::kRelease), D(kStageRelease), D(kStageOther))));
  {
    const auto isA = stage == D(kStageAttack);
    const auto isD = stage == D(kStageDecay);
    const auto isR = stage == D(kStageRelease);
    const auto prevA = h.vcfPrevStage == D(kStageAttack);
    const D body = lanes::CurveLanes(kVcfEnvIn, kVcfEnvOut, ef, h.hintVcfEnv, h.segVcfEnv);
    const auto holdStart = isA & (h.vcfPrevStage != D(kStageAttack)) & (h.vcfRetrigger != D(0.0));
    h.attackHold = Select(holdStart, D(1.0), Select(isA, h.attackHold, D(0.0)));
    h.holdValue = Select(holdStart, h.vcfPrevShaped, h.holdValue);
    h.vcfRetrigger = Select(holdStart, D(0.0), h.vcfRetrigger);
    h.decayOffset = Select(isD, Select(prevA, h.vcfPrevShaped - body, h.decayOffset), D(0.0));
    const auto releaseStart = isR & (h.vcfPrevStage != D(kStageRelease));
    if (Any(releaseStart))
      h.releaseScale = Select(releaseStart, Select(prevA & (body > D(1e-9)), h.vcfPrevShaped / body, D(1.0)),
                              h.releaseScale);
    // The shaped value follows its input, and the decay offset fades, only when the input moved.
    const auto moved = (ef != h.vcfEnvIn) | (stage != h.vcfEnvStageIn);
    h.vcfEnvIn = Select(moved, ef, h.vcfEnvIn);
    h.vcfEnvStageIn = Select(moved, stage, h.vcfEnvStageIn);
    D attack = body;
    if (Any(isA & moved)) {
      attack = lanes::CurveInside(kVcfAttackIn, kVcfAttackOut, ClampLanes(ef, D(0.0), D(1.0), D(0.0)),
                                  h.hintVcfAttack, h.segVcfAttack);
      attack = Select((h.attackHold != D(0.0)) & (h.holdValue > attack), h.holdValue, attack);
    }
    const D shaped =
        Select(isR, body * h.releaseScale, Select(isA, attack, Select(isD, body + h.decayOffset, body)));
    const D faded = h.decayOffset * h.decayOffsetCoefficient;
    h.decayOffset = Select(isD & moved, Select(lanes::Abs(faded) < D(1e-6), D(0.0), faded), h.decayOffset);
    h.vcfEnvOut = Select(moved, shaped, h.vcfEnvOut);
    h.vcfPrevShaped = h.vcfEnvOut;
    h.vcfPrevStage = stage;
  }
  const D w = h.vcfEnvOut;

  h.keyFollowTarget = Select(h.vcfKeyFollow == D(0.0), D(0.0), (h.keyOctaves + g.glide) * h.vcfKeyFollow);
  const D keyFollow = Smooth(h.keyFollowCurrent, h.keyFollowTarget, h.keyFollowCoefficient);
  const D base = Smooth(h.cutoffCurrent, h.cutoffTarget, h.cutoffCoefficient);
  const D fc = Select(base > D(1.0), base, D(1.0));
  g.resonance = Smooth(h.resonanceCurrent, h.resonanceTarget, h.resonanceCoefficient);
  const D amount = h.vcfEnvAmount;
  const auto envCutoff = (amount > D(0.0)) & (w > D(0.0));
  {
    // The knob position of the base cutoff, kept until the cutoff moves (scalar: log2 and a search).
    const auto newBase = envCutoff & (fc != h.cutoffPctIn) & (g.liveLanes != D(0.0));
    if (Any(newBase)) {
      const Spill<D> f(fc), todo(lanes::OneWhere(newBase));
      Spill<D> in(h.cutoffPctIn), pct(h.cutoffPctOut);
      for (int i = 0; i < W; ++i) {
        if (todo.v[i] == 0.0 || !g.Lives(i)) continue;
        in.v[i] = f.v[i];
        pct.v[i] = VcfCutoffCurve::HzToNorm(f.v[i]) * 100.0;
      }
      h.cutoffPctIn = in.Load();
      h.cutoffPctOut = pct.Load();
    }
  }
  const D sign = Select(h.vcfEnvInverted != D(0.0), D(-1.0), D(1.0));
  const D percent = ClampLanes(sign * amount * w + h.cutoffPctOut, D(0.0), D(100.0), D(0.0));
  D octaves = g.lfo1Ramped * h.vcfLfoAmount + keyFollow;
  if (Any(h.lfo2Vcf != D(0.0))) {
    const D at = ClampLanes(h.aftertouch * h.aftertouchSensitivity, D(0.0), D(1.0), D(0.0)) * D(100.0);
    octaves =
        Select(h.lfo2Vcf != D(0.0), octaves + lanes::CurveLanes(kAftertouchIn, kAftertouchOut, at), octaves);
  }
  D cutoff = fc;
  if (Any(envCutoff)) {
    const D envHz = lanes::Exp2(PercentToLog2Hz(percent));
    cutoff = Select(envCutoff,
                    Select(envHz < D(VcfCutoffCurve::kMinHz), D(VcfCutoffCurve::kMinHz),
                           Select(envHz > D(VcfCutoffCurve::kMaxHz), D(VcfCutoffCurve::kMaxHz), envHz)),
                    fc);
  }
  cutoff = cutoff * lanes::Exp2(octaves);
  // Stage floors keep an envelope-opened filter from closing completely mid-note.
  const auto lowFloor = (stage == D(kStageDecay)) | (stage == D(kStageRelease)) | (w <= D(0.0)) | (w != w);
  const D stageFloor =
      Select((amount > D(0.0)) & (h.vcfEnvInverted == D(0.0)),
             Select(lowFloor, D(1.0), Select(stage == D(kStageAttack), D(5.0), D(15.0))), D(0.0));
  cutoff = Select(cutoff < stageFloor, stageFloor, cutoff);
  g.cutoff = Select(cutoff > D(1.0), cutoff, D(1.0));
}

// The ladder: LadderFilter::Set (its bookkeeping; the resonance tables, scalar, when the
// resonance moved) and Tick on the lanes.
template <class D>
void Voice::LadderLanes(Voice* const* v, Group<D>& g) noexcept {
  const auto route = g.Records();
  using lanes::Any;
  using lanes::ClampLanes;
  using namespace voicelanes;
  constexpr int W = D::kWidth;
  RecordLanes<D, LadderHot> record;
  record.Take(v[0]->mVcfHot, route);
  LadderHot<D>& f = *record;
  const D r = ClampLanes(g.resonance, D(0.0), D(1.0), D(0.0));
  const auto resonanceMoved = r != f.resonance;
  if (Any(resonanceMoved & (g.liveLanes != D(0.0)))) {
    const Spill<D> rs(r), todo(lanes::OneWhere(resonanceMoved & (g.liveLanes != D(0.0))));
    for (int i = 0; i < W; ++i) {
      if (todo.v[i] == 0.0 || !g.Lives(i)) continue;
      LadderFilter filter = v[i]->Vcf();
      filter.mHot.resonance = rs.v[i];
      filter.UpdateResonance();
      v[i]->mVcfHot.Assign(filter.mHot);
    }
    record.Reload(route);
  }
  const D cutoff = ClampLanes(g.cutoff, D(1.0), D(0.49) * f.sampleRate, D(1.0));
  const D changed = lanes::OneWhere((cutoff != f.cutoff) | resonanceMoved);
  f.cutoff = cutoff;
  ladder::StepDriftLanes(f);
  ladder::SetCoefficients(f, changed);
  g.filtered = ladder::Tick(f, g.ladderIn, v[0]->mVcfPasses);
  record.Store(route);
}

// 16.-18. The amplifier: tremolo, VCA shaping, level smoother and output smoother; a voice whose
// amplifier envelope has ended falls inactive.
template <class D>
uint32_t Voice::AmplifierLanes(Voice* const* v, Group<D>& g, ExpMemo<D>& tremoloExp, double lfo1,
                               double* out) noexcept {
  const auto route = g.Records();
  using lanes::Any;
  using lanes::ClampLanes;
  using lanes::Select;
  using namespace voicelanes;
  using namespace curves::tables;
  constexpr int W = D::kWidth;
  VoiceHot<D>& h = *g.hot;

  // The LFO's tremolo runs from 1 at the top of its swing to 1 - amount at the bottom.
  D tremolo(1.0);
  if (Any(h.vcaLfoLog != D(0.0)))
    tremolo = Select(h.vcaLfoLog != D(0.0), tremoloExp(D((1.0 - lfo1) * 0.5) * h.vcaLfoLog), D(1.0));
  // A retriggered voice rises from the level it had, not from silence; the release falls from
  // where the output stood.
  const D e2a = g.e2a, gate = g.vcaGate;
  const D n = Select(gate > D(1e-9), e2a / gate, D(0.0));
  const auto isA = g.vcaState == D(envlanes::kAttack);
  const auto isD = g.vcaState == D(envlanes::kDecay);
  const auto isR = g.vcaState == D(envlanes::kRelease);
  const auto retrigger = isA & (h.vcaRetrigger != D(0.0));
  h.restartFromLevel = Select(retrigger, lanes::OneWhere(n < D(1.0)), h.restartFromLevel);
  h.attackStart = Select(retrigger, n, h.attackStart);
  h.attackStartOutput = Select(retrigger, h.vcaLastShaped, h.attackStartOutput);
  h.vcaRetrigger = Select(retrigger, D(0.0), h.vcaRetrigger);
  D attacked(0.0), decayed(0.0), released(0.0);
  if (Any(isA)) {
    const auto restarting = h.restartFromLevel != D(0.0);
    D x = n;
    if (Any(restarting)) {
      const D span = D(1.0) - h.attackStart;
      const D u =
          Select(span <= D(1e-6), D(1.0), ClampLanes((n - h.attackStart) / span, D(0.0), D(1.0), D(0.0)));
      x = Select(restarting, u, n);
    }
    const D curve = lanes::CurveLanes(kUnit5, kVcaAttackOut, x, h.hintVcaAttack, h.segVcaAttack);
    attacked = Select(restarting, curve * (D(1.0) - h.attackStartOutput) + h.attackStartOutput, curve);
  }
  h.restartFromLevel = Select(isA, h.restartFromLevel, D(0.0));
  if (Any(isD)) {
    const D s = g.vcaSustain;
    const D curve =
        lanes::CurveInside(kDecayIn, kDecayOut, ClampLanes((n - s) / (D(1.0) - s), D(0.0), D(1.0), D(0.0)),
                           h.hintVcaDecay, h.segVcaDecay);
    decayed = Select(D(1.0) - s > D(1e-6), s + (D(1.0) - s) * curve, n);
  }
  if (Any(isR)) {
    const auto enter = isR & (h.vcaReleaseEntered == D(0.0));
    if (Any(enter)) {
      const auto p = PartsOf<W>(v, [](Voice& x) -> const double* { return &x.mEnv[2].mReleaseStartLevel; });
      D start(0.0);
      lanes::LoadScattered(p.data(), start);
      h.vcaReleaseEntered = Select(enter, D(1.0), h.vcaReleaseEntered);
      h.vcaReleaseStartOutput = Select(enter, h.vcaLastShaped, h.vcaReleaseStartOutput);
      h.vcaReleaseReference = Select(enter, gate * start, h.vcaReleaseReference);
    }
    const D ref = h.vcaReleaseReference;
    const D curve =
        lanes::CurveInside(kVcaReleaseIn, kVcaReleaseOut, ClampLanes(e2a / ref, D(0.0), D(1.0), D(0.0)),
                           h.hintVcaRelease, h.segVcaRelease);
    released = Select(ref > D(1e-6), h.vcaReleaseStartOutput * curve, D(0.0));
  }
  const D shaped = Select(isA, attacked, Select(isD, decayed, Select(isR, released, n)));
  h.vcaReleaseEntered = Select(isR, h.vcaReleaseEntered, D(0.0));

  const D gOut = Smooth(h.vcaLevelCurrent, h.vcaLevelTarget, h.vcaLevelCoefficient) * shaped * gate * tremolo;
  h.vcaOut = h.vcaOut + (gOut - h.vcaOut) * h.vcaOutCoefficient;
  h.vcaLastShaped = shaped;
  (g.filtered * h.vcaOut).Store(out);

  g.hot.Store(route);
  uint32_t silenced = 0;
  const auto ended = (g.vcaState == D(envlanes::kIdle)) & (g.liveLanes != D(0.0));
  if (Any(ended)) {
    const Spill<D> idle(lanes::OneWhere(ended));
    for (int i = 0; i < W; ++i)
      if (idle.v[i] != 0.0 && g.Lives(i)) {
        v[i]->mActive = false;
        silenced |= 1u << i;
      }
  }
  return silenced;
}

// `groups` groups of W voices: each phase runs over every group before the next, so the groups'
// long dependency chains overlap in the processor.
template <class D>
uint32_t Voice::RenderLanes(Voice* const* v, const int* first, int groups, double noise, double lfo1,
                            double lfo2, double* out, const unsigned* live) noexcept {
  constexpr int W = D::kWidth;
  constexpr unsigned kAll = (1u << W) - 1u;
  Group<D> g[kMaxVoicesPerGroupCall / W];
  for (int k = 0; k < groups; ++k) {
    g[k].live = live != nullptr ? live[k] : kAll;
    g[k].partial = g[k].live != kAll;
    g[k].inPlace = v[first[k]]->mHot.Stride() == W;
    g[k].liveLanes = D(1.0);
    if (g[k].partial) [[unlikely]] {
      alignas(64) double lanes[W];
      for (int i = 0; i < W; ++i) lanes[i] = g[k].Lives(i) ? 1.0 : 0.0;
      g[k].liveLanes = D::Load(lanes);
    }
  }
  for (int k = 0; k < groups; ++k) ModulateLanes(v + first[k], g[k], lfo1, lfo2);
  for (int k = 0; k < groups; ++k) OscillatorLanes(v + first[k], g[k], noise);
  for (int k = 0; k < groups; ++k) CutoffLanes(v + first[k], g[k]);
  for (int k = 0; k < groups; ++k) LadderLanes(v + first[k], g[k]);
  uint32_t silenced = 0;
  ExpMemo<D> tremoloExp{D(0.0), D(0.0), false};
  for (int k = 0; k < groups; ++k)
    silenced |= AmplifierLanes(v + first[k], g[k], tremoloExp, lfo1, out + first[k]) << first[k];
  return silenced;
}

}  // namespace mv7::dsp
