// The ADSR generator of a voice. Each stage is a one-pole approach: the attack aims at 1.3 and
// stops at 1 (a fast, slightly convex rise), the decay and release fall exponentially, so a
// stage "time" is the time to cover all but a ninth of its distance (a third for the attack).
// A retrigger of a sounding envelope with EG reset on first dumps the level with a 0.15 ms time
// constant (the Dump state) so the new attack starts near zero without a click. Velocity acts
// through the gate gain (the level the gate reaches, from a measured table), the attack time
// and the decay time; key follow shortens every stage for higher notes. The voice configures
// its filter copies with a second decay table, an attack peak term and a curved decay.
// Setters are plain stores; everything runs on the audio thread without allocation.
// Tests: tests/dsp/voice/Envelope_test.cpp.
#pragma once

#include <cstdint>

namespace mv7::dsp {

enum class EnvelopeState : uint8_t { Idle = 0, Dump = 1, Attack = 2, Decay = 3, Sustain = 4, Release = 5 };

// The shape of the filter envelopes' decay: x is the linear decay progress (1 at the top,
// 0 at sustain), clamped to [0, 1].
double EnvelopeDecayCurve(double x) noexcept;

class Envelope {
 public:
  static constexpr double kDumpLevel = 0.02;  // the dump hands over to the attack here
  static constexpr double kEndLevel = 1e-5;   // a decay or release this close to its goal is done

  Envelope() = default;

  void Prepare(double rate) noexcept;  // rate <= 0 means 48 kHz; clears to Idle

  // Times in milliseconds, levels 0..1.
  void SetAttack(double ms) noexcept;    // at least 2 ms
  void SetDecay(double ms) noexcept;     // at least 0.1 ms
  void SetRelease(double ms) noexcept;   // at least 0.1 ms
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
  void SetDecayCurve(bool on) noexcept { mDecayCurve = on; }
  void SetNote(int note) noexcept { mNote = note; }
  void SetVelocity(double velocity) noexcept { mVelocity = velocity; }

  void GateOn(bool legato) noexcept;
  void GateOff() noexcept;
  double Tick() noexcept;
  void Clear() noexcept;  // Idle, level 0, no peak term

  bool IsAttack() const noexcept { return mState == EnvelopeState::Attack; }
  bool IsDecay() const noexcept { return mState == EnvelopeState::Decay; }
  bool IsRelease() const noexcept { return mState == EnvelopeState::Release; }
  EnvelopeState State() const noexcept { return mState; }

  // Read by the voice's curve shaping.
  double Sustain() const noexcept { return mSustain; }
  double GateGain() const noexcept { return mGateGain; }
  double ReleaseStartLevel() const noexcept { return mReleaseStartLevel; }
  double Level() const noexcept { return mLevel; }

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
  void UpdateCoefficients() noexcept;
  double CurvedDecayLevel() const noexcept;

  double mSampleRate = 48000.0;
  double mAttackMs = 10.0, mDecayMs = 200.0, mSustain = 0.7, mReleaseMs = 300.0;
  double mKeyFollow = 0.0;
  int mKeyFollowReference = 60;
  bool mDynamicsOn = true;
  double mDynamicsLevel = 0.7, mDynamicsTime = 0.0, mDynamicsSensitivity = 1.0;
  bool mEgReset = true;
  bool mLevelCurveVariant = false, mDecayFactorVariant = false, mDecayCurve = false;
  int mNote = 60;
  double mVelocity = 1.0;
  double mAttackTarget = 1.3;
  double mAttackCoefficient = 0.0, mDecayCoefficient = 0.0, mReleaseCoefficient = 0.0;
  double mPeakStart = 0.0, mPeakDecayCoefficient = 0.0;
  bool mDirty = true;
  EnvelopeState mState = EnvelopeState::Idle;
  double mLevel = 0.0;
  double mPeak = 0.0;
  double mGateGain = 1.0, mPendingGateGain = 1.0;
  double mDumpCoefficient = 0.0;
  double mReleaseStartLevel = 0.0;
};

inline double Envelope::Tick() noexcept {
  if (mDirty && mState != EnvelopeState::Idle) UpdateCoefficients();
  switch (mState) {
    case EnvelopeState::Idle:
      return 0.0;
    case EnvelopeState::Dump:
      mLevel *= mDumpCoefficient;
      if (mLevel <= kDumpLevel) {
        mGateGain = mPendingGateGain;
        mState = EnvelopeState::Attack;
      }
      break;
    case EnvelopeState::Attack:
      mLevel = mAttackTarget - (mAttackTarget - mLevel) * mAttackCoefficient;
      if (mLevel >= 1.0) {
        mLevel = 1.0;
        mState = EnvelopeState::Decay;
        mPeak = mPeakStart;
      }
      break;
    case EnvelopeState::Decay:
      mLevel = mSustain + (mLevel - mSustain) * mDecayCoefficient;
      if (mLevel - mSustain < kEndLevel) {
        mLevel = mSustain;
        mState = EnvelopeState::Sustain;
      }
      break;
    case EnvelopeState::Sustain:
      mLevel = mSustain;
      break;
    case EnvelopeState::Release:
      mLevel *= mReleaseCoefficient;
      if (mLevel < kEndLevel) {
        mLevel = 0.0;
        mState = EnvelopeState::Idle;
      }
      break;
  }

  double out = mGateGain * (mDecayCurve && mState == EnvelopeState::Decay ? CurvedDecayLevel() : mLevel);
  if (mPeak > 0.0) {
    const double g = mGateGain < 1.0 ? mGateGain : 1.0;
    out += g * g * mPeak;
    mPeak *= mPeakDecayCoefficient;
    if (mPeak < 1e-4) mPeak = 0.0;
  }
  return out;
}

}  // namespace mv7::dsp
