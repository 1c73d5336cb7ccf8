// The ADSR generator of a voice. Each stage is a one-pole approach: the attack aims at 1.3 and
// stops at 1 (a fast, slightly convex rise), the decay and release fall exponentially, so a
// stage "time" is the time to cover all but a ninth of its distance (a third for the attack).
// A retrigger of a sounding envelope with EG reset on first dumps the level with a 0.15 ms time
// constant (the Dump state) so the new attack starts near zero without a click. Velocity acts
// through the gate gain (the level the gate reaches, from a measured table), the attack time
// and the decay time; key follow shortens every stage for higher notes. The voice configures
// its filter copies with a second decay table, an attack peak term and a curved decay.
// Setters are plain stores; everything runs on the audio thread without allocation.
// The per-sample state lives in one record of doubles (EnvelopeHot), which a voice in a part keeps
// in its lane of the part's banks (LaneRecord.h); Tick is the voice kernel's envelope step on one lane
// (EnvelopeLanes.h).
// Tests: tests/dsp/voice/Envelope_test.cpp.
#pragma once

#include <cstdint>

#include "dsp/voice/LaneRecord.h"

namespace mv7::dsp {

enum class EnvelopeState : uint8_t { Idle = 0, Dump = 1, Attack = 2, Decay = 3, Sustain = 4, Release = 5 };

// The shape of the filter envelopes' decay: x is the linear decay progress (1 at the top,
// 0 at sustain), clamped to [0, 1].
double EnvelopeDecayCurve(double x) noexcept;

// What a sample reads and writes, in blocks of four doubles (the state and the flags as whole
// numbers) so that a vector kernel loads the same envelope of a bank of voices onto its lanes. T is
// double in the envelope and a lane type in the kernels.
template <class T>
struct EnvelopeHot {
  T level, state, gateGain, peak;
  T sustain, attackTarget, attackCoefficient, decayCoefficient;
  T releaseCoefficient, dumpCoefficient, peakDecayCoefficient, peakStart;
  T pendingGateGain, decayCurve;            // decayCurve: 1 on the filter copies
  T dirty, unused;                          // dirty: a time, key follow or dynamics setting changed
  static constexpr int kWrittenBlocks = 1;  // a sample writes the first block
};

// Starting values (the fields not named start at 0).
constexpr EnvelopeHot<double> DefaultEnvelopeHot() noexcept {
  EnvelopeHot<double> h{};
  h.gateGain = 1.0;
  h.sustain = 0.7;
  h.attackTarget = 1.3;
  h.pendingGateGain = 1.0;
  h.dirty = 1.0;
  return h;
}

class Envelope {
 public:
  static constexpr double kDumpLevel = 0.02;  // the dump hands over to the attack here
  static constexpr double kEndLevel = 1e-5;   // a decay or release this close to its goal is done

  Envelope() = default;

  void Prepare(double rate) noexcept;  // rate <= 0 means 48 kHz; clears to Idle

  // Times in milliseconds, levels 0..1.
  void SetAttack(double ms) noexcept;   // at least 2 ms
  void SetDecay(double ms) noexcept;    // at least 0.1 ms
  void SetRelease(double ms) noexcept;  // at least 0.1 ms
  void SetSustain(double level) noexcept;
  void SetKeyFollow(double amount) noexcept;  // 0..1.25
  void SetDynamicsOn(bool on) noexcept { mDynamicsOn = on; }
  // Dynamics level, time and sensitivity take effect at the next gate-on.
  void SetDynamicsLevel(double x) noexcept;
  void SetDynamicsTime(double x) noexcept;
  void SetDynamicsSensitivity(double x) noexcept;
  void SetEgReset(bool on) noexcept { mEgReset = on; }

  // Written by the voice: the curve variants of this copy, and the note and velocity of
  // the next gate.
  void SetLevelCurveVariant(bool on) noexcept { mLevelCurveVariant = on; }
  void SetDecayFactorVariant(bool on) noexcept { mDecayFactorVariant = on; }
  void SetDecayCurve(bool on) noexcept { H().decayCurve = on ? 1.0 : 0.0; }
  void SetNote(int note) noexcept { mNote = note; }
  void SetVelocity(double velocity) noexcept { mVelocity = velocity; }

  void GateOn(bool legato) noexcept;
  void GateOff() noexcept;
  double Tick() noexcept {
    Step();
    return Output();
  }
  // Tick in two halves, for a caller that does not always need the value (the voice's unselected
  // filter copy): Step advances the level, the state and the peak term; Output, called before any
  // other change, gives what Tick would have returned.
  void Step() noexcept;
  double Output() noexcept;
  void Clear() noexcept;  // Idle, level 0, no peak term

  bool IsAttack() const noexcept { return State() == EnvelopeState::Attack; }
  bool IsDecay() const noexcept { return State() == EnvelopeState::Decay; }
  bool IsRelease() const noexcept { return State() == EnvelopeState::Release; }
  EnvelopeState State() const noexcept { return static_cast<EnvelopeState>(static_cast<int>(H().state)); }

  // Read by the voice's curve shaping.
  double Sustain() const noexcept { return H().sustain; }
  double GateGain() const noexcept { return H().gateGain; }
  double ReleaseStartLevel() const noexcept { return mReleaseStartLevel; }
  double Level() const noexcept { return H().level; }

  double Attack() const noexcept { return mAttackMs; }
  double Decay() const noexcept { return mDecayMs; }
  double Release() const noexcept { return mReleaseMs; }
  double KeyFollow() const noexcept { return mKeyFollow; }

  // Derived values at the current note, velocity and dynamics settings.
  double KeyFollowFactor() const noexcept;
  double AttackTimeMs() const noexcept;
  double DecayVelocityFactor() const noexcept;
  double ComputeGateGain() const noexcept;

 private:
  friend class Voice;  // places the record in the part's bank; the voice's kernel works on it there

  void UpdateCoefficients() noexcept;
  // What Step does first: coefficients after a change of time, key follow or dynamics.
  void RefreshIfChanged() noexcept {
    if (H().dirty != 0.0 && State() != EnvelopeState::Idle) UpdateCoefficients();
  }
  void SetState(EnvelopeState s) noexcept { H().state = static_cast<double>(static_cast<int>(s)); }
  double CurvedDecayLevel() const noexcept;

  [[gnu::always_inline]] EnvelopeHot<double&> H() noexcept { return mHot.Ref(); }
  [[gnu::always_inline]] EnvelopeHot<const double&> H() const noexcept { return mHot.Ref(); }

  LaneRecord<EnvelopeHot> mHot{DefaultEnvelopeHot()};
  double mSampleRate = 48000.0;
  double mAttackMs = 10.0, mDecayMs = 200.0, mReleaseMs = 300.0;
  double mKeyFollow = 0.0;
  int mKeyFollowReference = 60;
  bool mDynamicsOn = true;
  double mDynamicsLevel = 0.7, mDynamicsTime = 0.0, mDynamicsSensitivity = 1.0;
  bool mEgReset = true;
  bool mLevelCurveVariant = false, mDecayFactorVariant = false;
  int mNote = 60;
  double mVelocity = 1.0;
  bool mStepIdle = true;  // what Step found, for Output
  double mStepPeak = 0.0;
  double mReleaseStartLevel = 0.0;
};

}  // namespace mv7::dsp
