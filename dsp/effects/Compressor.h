// The compressor (slot type 8): stereo-linked, feed-forward, with a soft knee in the decibel
// domain, attack/release ballistics on the gain reduction, automatic make-up gain and four
// characters — "Clean", "Opto" (a second, program-dependent release stage: the longer and deeper
// the compression, the slower the release), "FET" (asymmetric tanh colouring) and "Vari-Mu" (a
// 12 dB wider knee and a gentle quadratic saturation). Time constants are kept in milliseconds,
// so Prepare turns them into coefficients for the new rate. No allocation.
// Tests: tests/dsp/effects/Dynamics_test.cpp and the shared tables there.
#pragma once

#include "dsp/effects/EffectBase.h"
#include "dsp/effects/EffectParamMap.h"

namespace mv7::dsp {

class Compressor final : public EffectBase {
 public:
  // Each slot value's name, unit and curve; SetParameter maps through it.
  static const EffectParamMap kParamMap;
  enum Mode { kClean = 0, kOpto = 1, kFet = 2, kVariMu = 3 };
  static constexpr double kVariMuExtraKneeDb = 12.0;
  static constexpr double kMaxMakeupDb = 18.0;

  Compressor();

  void Prepare(double sampleRate) override;
  void Reset() override;
  // 0 Thresh (-60..0 dB), 1 Ratio (1..20), 2 Attack (0.1..200 ms), 3 Release (5..1000 ms), 4 Mix,
  // 5 Mode, 6 Knee (0..24 dB); 7 unused.
  void SetParameter(int index, double value) override;
  void Process(double& left, double& right) override;

  // Static gain reduction in dB for a detector level in dB (knee and slope as set; Vari-Mu's
  // extra knee included).
  double StaticReductionDb(double levelDb) const noexcept;
  double MakeupDb() const noexcept;

 private:
  void UpdateTimeCoefficients() noexcept;

  double mSampleRate = 48000.0;
  double mThresholdDb = -12.0;
  double mRatio = 4.0;
  double mSlope = 0.75;  // 1 - 1/ratio
  double mKneeDb = 6.0;
  int mMode = kClean;
  double mAttackMs = 10.0;
  double mReleaseMs = 100.0;
  double mAttackCoefficient = 0.0;
  double mReleaseCoefficient = 0.0;
  double mFastReleaseCoefficient = 0.0;  // opto second stage, lightly compressed
  double mSlowReleaseCoefficient = 0.0;  // opto second stage, after long deep compression
  double mMemoryRise = 0.0;
  double mMemoryFall = 0.0;
  double mReductionDb = 0.0;
  double mOptoReductionDb = 0.0;
  double mOptoMemory = 0.0;  // 0..1
  double mMix = 1.0;
};

}  // namespace mv7::dsp
