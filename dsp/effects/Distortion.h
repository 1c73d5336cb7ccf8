// The distortion (slot type 9): a memoryless waveshaper with five curves ("Clip", "Overdrive",
// "Waveshaper", "Tube", "Tape"), input drive, output level and a dry/wet mix. It keeps no state
// between samples and nothing tied to the rate, so it needs no Prepare or Reset of its own.
// Tests: tests/dsp/effects/Dynamics_test.cpp and the shared tables there.
#pragma once

#include "dsp/effects/EffectBase.h"
#include "dsp/effects/EffectParamMap.h"

namespace mv7::dsp {

class Distortion final : public EffectBase {
 public:
  // Each slot value's name, unit and curve; SetParameter maps through it.
  static const EffectParamMap kParamMap;
  enum Algorithm { kClip = 0, kOverdrive = 1, kWaveshaper = 2, kTube = 3, kTape = 4 };

  // The transfer curve of one algorithm; an unknown algorithm passes x.
  static double Shape(int algorithm, double x) noexcept;

  // 0 Algo, 1 Drive (0..36 dB), 2 Output (-24..+12 dB), 3 Mix; 4..7 unused.
  void SetParameter(int index, double value) override;
  void Process(double& left, double& right) override;

 private:
  int mAlgorithm = kOverdrive;
  double mDrive = 2.0;   // linear
  double mOutput = 1.0;  // linear
  double mMix = 1.0;
};

}  // namespace mv7::dsp
