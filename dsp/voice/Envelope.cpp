/*
 * Turns the envelope's settings into one-pole coefficients and gate gains held in its lane record,
 * and runs the gate transitions. Setters store clamped values and mark the record dirty.
 * UpdateCoefficients recomputes at every GateOn, and through RefreshIfChanged on the next Step of
 * a running envelope. Step and Output run the shared lane kernels on one lane, with Step leaving
 * its findings in members for Output.
 */
#include "dsp/voice/Envelope.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "dsp/voice/Clamp.h"
#include "dsp/voice/EnvelopeLanes.h"
#include "dsp/voice/OnePole.h"

namespace mv7::dsp {
namespace {

struct Point {
  double x, y;
};

// Linear interpolation in a table of increasing x; flat beyond both ends; a zero-width
// segment gives its left value. The segment is found by bisection (the decay curve runs per sample).
template <size_t N>
double Interpolate(const std::array<Point, N>& t, double x) noexcept {
  // The negated comparison also sends a NaN x to the first point.
  if (!(x > t[0].x)) return t[0].y;
  if (x >= t[N - 1].x) return t[N - 1].y;
  // Bisection keeps t[lo-1].x < x <= t[hi].x; e.g. kDecayCurve at x = 0.12 ends on lo = 12 (0.15),
  // giving 0.239 + 0.0861 x 0.02 / 0.05 ≈ 0.2734.
  size_t lo = 1, hi = N - 1;  // first i with x <= t[i].x
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (x <= t[mid].x)
      hi = mid;
    else
      lo = mid + 1;
  }
  const double w = t[lo].x - t[lo - 1].x;
  if (w <= 0.0) return t[lo - 1].y;
  return t[lo - 1].y + (t[lo].y - t[lo - 1].y) * (x - t[lo - 1].x) / w;
}

// Velocity -> decay time factor: plain, and the filter copies' variant.
constexpr std::array<Point, 5> kDecayFactorPlain = {
    {{0.315, 0.9}, {0.504, 1.13}, {0.63, 1.23}, {0.787, 1.34}, {1.0, 1.48}}};
constexpr std::array<Point, 8> kDecayFactorFilter = {{{0.236, 0.5},
                                                      {0.315, 0.62},
                                                      {0.504, 1.03},
                                                      {0.63, 1.06},
                                                      {0.787, 1.1},
                                                      {0.866, 1.13},
                                                      {0.945, 1.15},
                                                      {1.0, 1.18}}};

// Velocity -> level reached by the gate: plain, and the amplifier copy's variant.
constexpr std::array<Point, 17> kGateGainPlain = {{{0, 0},
                                                   {0.063, 0.001},
                                                   {0.126, 0.025},
                                                   {0.189, 0.18},
                                                   {0.252, 0.36},
                                                   {0.315, 0.413},
                                                   {0.378, 0.588},
                                                   {0.4409, 0.766},
                                                   {0.5039, 0.943},
                                                   {0.5669, 1.119},
                                                   {0.6299, 1.299},
                                                   {0.6929, 1.465},
                                                   {0.7559, 1.637},
                                                   {0.8189, 1.798},
                                                   {0.8819, 1.954},
                                                   {0.9449, 2.113},
                                                   {1.0, 2.264}}};
constexpr std::array<Point, 9> kGateGainLevelCurve = {{{0, 0},
                                                       {0.126, 0.0455},
                                                       {0.252, 0.2944},
                                                       {0.378, 0.588},
                                                       {0.5039, 0.8838},
                                                       {0.6299, 1.1732},
                                                       {0.7559, 1.4484},
                                                       {0.8661, 1.6629},
                                                       {1.0, 1.7901}}};

constexpr std::array<Point, 30> kDecayCurve = {
    {{0, 0},         {0.005, 0.0009}, {0.01, 0.0046}, {0.015, 0.0137}, {0.02, 0.0266}, {0.025, 0.0418},
     {0.03, 0.0599}, {0.035, 0.0766}, {0.04, 0.0917}, {0.045, 0.1056}, {0.05, 0.1214}, {0.1, 0.239},
     {0.15, 0.3251}, {0.2, 0.3999},   {0.25, 0.4561}, {0.3, 0.5175},   {0.35, 0.5606}, {0.4, 0.6074},
     {0.45, 0.6475}, {0.5, 0.6835},   {0.55, 0.7247}, {0.6, 0.763},    {0.65, 0.7915}, {0.7, 0.8173},
     {0.75, 0.8379}, {0.8, 0.8609},   {0.85, 0.8886}, {0.9, 0.921},    {0.95, 0.9581}, {1, 1}}};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kLn3 = 1.0986122886681098;
constexpr double kLn9 = 2.1972245773362196;

// A one-pole coefficient for a time constant in samples; never faster than one sample.
double PoleFor(double samples) noexcept { return TimeConstantPole(samples > 1.0 ? samples : 1.0); }

}  // namespace

double EnvelopeDecayCurve(double x) noexcept { return Interpolate(kDecayCurve, Clamp(x, 0.0, 1.0)); }

void Envelope::Prepare(double rate) noexcept {
  mSampleRate = SanitizeEngineRate(rate);
  // The 0.15 ms dump time constant is 7.2 samples at 48 kHz.
  H().dumpCoefficient = TimeConstantPole(mSampleRate * 0.15 * 0.001);
  H().level = 0.0;
  H().peak = 0.0;
  H().dirty = 1.0;
  SetState(EnvelopeState::Idle);
}

void Envelope::SetAttack(double ms) noexcept {
  mAttackMs = Clamp(ms, 2.0, kInf, 2.0);
  H().dirty = 1.0;
}

void Envelope::SetDecay(double ms) noexcept {
  mDecayMs = Clamp(ms, 0.1, kInf, 0.1);
  H().dirty = 1.0;
}

void Envelope::SetRelease(double ms) noexcept {
  mReleaseMs = Clamp(ms, 0.1, kInf, 0.1);
  H().dirty = 1.0;
}

// No dirty flag is needed: the kernels read sustain straight from the record each sample.
void Envelope::SetSustain(double level) noexcept { H().sustain = Clamp(level, 0.0, 1.0); }

void Envelope::SetKeyFollow(double amount) noexcept {
  mKeyFollow = Clamp(amount, 0.0, 1.25);
  H().dirty = 1.0;
}

// These set no dirty flag because GateOn recomputes coefficients and gate gain itself.
void Envelope::SetDynamicsLevel(double x) noexcept { mDynamicsLevel = Clamp(x, 0.0, 1.0); }
void Envelope::SetDynamicsTime(double x) noexcept { mDynamicsTime = Clamp(x, 0.0, 1.0); }
void Envelope::SetDynamicsSensitivity(double x) noexcept { mDynamicsSensitivity = Clamp(x, 0.0, 1.0); }

double Envelope::KeyFollowFactor() const noexcept {
  if (mKeyFollow == 0.0) return 1.0;
  // Example: note 72 with key follow 1 gives 2^-1 = 0.5, so every stage runs twice as fast; notes
  // below the reference lengthen stages.
  return std::exp2(-double(mNote - mKeyFollowReference) / 12.0 * mKeyFollow);
}

double Envelope::AttackTimeMs() const noexcept {
  double t = KeyFollowFactor() * mAttackMs;
  const double c = mDynamicsSensitivity * mDynamicsTime;
  // Velocity above 0.52 shortens the attack: velocity 1 with c = 1 gives 2^(-0.48 x 11.927) ≈
  // 0.019.
  if (mDynamicsOn && c > 0.0) t *= std::exp2((mVelocity - 0.52) * (-11.927 * c));
  return t < 2.0 ? 2.0 : t;
}

double Envelope::DecayVelocityFactor() const noexcept {
  const double a = mDynamicsSensitivity * mDynamicsLevel;
  if (!mDynamicsOn || !(a > 0.0)) return 1.0;
  const double v = Clamp(mVelocity, 0.0, 1.0);
  const double c =
      mDecayFactorVariant ? Interpolate(kDecayFactorFilter, v) : Interpolate(kDecayFactorPlain, v);
  // Blends 1 with the table value by a: a = 0.7, velocity 1 on the plain table gives 0.3 + 0.7 x
  // 1.48 = 1.336.
  return 1.0 - a + a * c;
}

double Envelope::ComputeGateGain() const noexcept {
  const double a = mDynamicsSensitivity * mDynamicsLevel;
  if (!mDynamicsOn || !(a > 0.0)) return 1.0;
  const double v = Clamp(mVelocity, 0.0, 1.0);
  const double g = mLevelCurveVariant ? Interpolate(kGateGainLevelCurve, v) : Interpolate(kGateGainPlain, v);
  // Defaults (level 0.7, sensitivity 1) at velocity 0.5039 on the plain table: 0.3 + 0.7 x 0.943 =
  // 0.9601; velocity 0 gives 0.3.
  return 1.0 - a + a * g;
}

void Envelope::UpdateCoefficients() noexcept {
  if (!(mSampleRate > 0.0)) return;
  const double k = KeyFollowFactor();
  const double attackMs = AttackTimeMs();
  H().attackTarget = 1.3;
  // Example: 10 ms at 48 kHz is 480 samples, a time constant of 480 / ln 3 ≈ 436.9 samples.
  H().attackCoefficient = PoleFor(attackMs * mSampleRate / 1000.0 / kLn3);
  // Example: a 200 ms decay at 48 kHz with factors 1 is 9600 / ln 9 ≈ 4369 samples.
  H().decayCoefficient = PoleFor(DecayVelocityFactor() * k * mDecayMs * mSampleRate / 1000.0 / kLn9);
  H().releaseCoefficient = PoleFor(k * mReleaseMs * mSampleRate / 1000.0 / kLn9);
  if (mDecayFactorVariant) {
    const double w = mDynamicsOn ? mDynamicsSensitivity * mDynamicsTime : 0.0;
    // The share of the attack's way covered in 2 ms: a 10 ms attack gives 1 - exp(-0.2197) ≈
    // 0.197, times 1.1 ≈ 0.217 with w = 0.
    H().peakStart = (1.0 - std::exp(-2.0 / (attackMs / kLn3))) * 1.1 * std::exp(-4.0 * w);
    H().peakDecayCoefficient = PoleFor(mSampleRate * 6.0 / 1000.0);
  } else {
    // Plain copies get no peak term, so the kernel's fade never runs for them.
    H().peakStart = 0.0;
    H().peakDecayCoefficient = 0.0;
  }
  // Cleared last, so RefreshIfChanged leaves the coefficients alone until a setter marks them
  // again.
  H().dirty = 0.0;
}

double Envelope::CurvedDecayLevel() const noexcept {
  const double s = H().sustain;
  // Only a filter copy in Decay is curved; sustain 1 would divide by zero below.
  if (H().decayCurve == 0.0 || State() != EnvelopeState::Decay || !(s < 1.0)) return H().level;
  const double e = (H().level - s) / (1.0 - s);
  const double g = EnvelopeDecayCurve(e);
  // With e below 0 the curve and the root both give 0, so the expression reduces to the raw level.
  const double root = e > 0.0 ? std::sqrt(e) : 0.0;
  // Example: sustain 0.5, level 0.75 gives e = 0.5, curve 0.6835, root 0.7071, so (0.1835 x 0.7071
  // + 0.5) x 0.5 + 0.5 ≈ 0.815.
  return ((g - e) * root + e) * (1.0 - s) + s;
}

// Refreshes first so a setting changed while sounding applies this sample, then runs the shared
// kernel on the record loaded onto one lane and stores back the block it writes.
void Envelope::Step() noexcept {
  RefreshIfChanged();
  EnvelopeHot<lanes::L1> e;
  lanes::LoadStrided(mHot.Base(), mHot.Stride(), e);
  envlanes::Found<lanes::L1> found;
  envlanes::Step(e, found);
  lanes::StoreStrided<0, 1>(e, mHot.Base(), mHot.Stride());
  // Kept because Output needs the idle flag and the peak term from before Step faded it, which the
  // record no longer holds.
  mStepIdle = found.idle.v != 0.0;
  mStepPeak = found.peak.v;
}

double Envelope::Output() noexcept {
  EnvelopeHot<lanes::L1> e;
  lanes::LoadStrided(mHot.Base(), mHot.Stride(), e);
  // Rebuilds the kernel's findings from what Step kept, so Output right after Step matches Tick.
  const envlanes::Found<lanes::L1> found{mStepIdle ? 1.0 : 0.0, mStepPeak};
  lanes::L1 hint(1.0);
  struct {
    lanes::L1 x0, x1, y0, y1;
  } segment{0.0, __builtin_nan(""), 0.0, 0.0};  // no segment known
  return envlanes::Output(e, found, hint, segment).v;
}

void Envelope::GateOn(bool legato) noexcept {
  // Recomputed first so times and gate gain use the note and velocity the voice has just set.
  UpdateCoefficients();
  const double gain = ComputeGateGain();
  const EnvelopeState state = State();
  const bool running =
      state == EnvelopeState::Attack || state == EnvelopeState::Decay || state == EnvelopeState::Sustain;
  // Legato without EG reset only rescales a running envelope; one in Release, Dump or Idle
  // restarts.
  if (!mEgReset && legato && running) {
    H().gateGain = gain;  // the envelope carries on; only its height follows the new velocity
    return;
  }
  H().peak = 0.0;
  // The new gain waits in pendingGateGain until the kernel hands Dump over to Attack at 0.02.
  if (mEgReset && State() != EnvelopeState::Idle && H().level > kDumpLevel) {
    H().pendingGateGain = gain;
    SetState(EnvelopeState::Dump);
    return;
  }
  H().gateGain = gain;
  // Without EG reset the attack rises from the current level, e.g. mid-release, rather than from
  // zero.
  if (mEgReset || State() == EnvelopeState::Idle) H().level = 0.0;
  SetState(EnvelopeState::Attack);
}

void Envelope::GateOff() noexcept {
  if (State() == EnvelopeState::Idle) return;
  // Release from where the curved output stood, not from the raw level.
  H().level = CurvedDecayLevel();
  mReleaseStartLevel = H().level;
  // A gate-off during Dump releases from the dumping level; the pending gate gain then goes
  // unused.
  SetState(EnvelopeState::Release);
}

void Envelope::Clear() noexcept {
  SetState(EnvelopeState::Idle);
  H().level = 0.0;
  H().peak = 0.0;
}

}  // namespace mv7::dsp
