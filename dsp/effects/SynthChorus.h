// The synth chorus (slot type 1): a two-line bucket-brigade ensemble. The stereo input is summed
// to mono, band-limited, and fed to two short delay lines swept by one triangle LFO in opposite
// phase; the two outputs are smoothed again and spread into mid/side. Two voicings ("model" 0 and
// 1) with three modes each (I, II, I+II) come from one table of rates, delays, gains and filter
// corners. Fixed 4096-sample lines inside the instance; nothing allocates, and a reset forgets the lines
// instead of clearing them.
// Tests: tests/dsp/effects/Chorus_test.cpp and the shared tables there.
#pragma once

#include <array>

#include "dsp/effects/EffectBase.h"
#include "dsp/effects/EffectParamMap.h"

namespace mv7::dsp {

class SynthChorus final : public EffectBase {
 public:
  // Each slot value's name, unit and curve; SetParameter maps through it.
  static const EffectParamMap kParamMap;
  static constexpr int kLineSize = 4096;  // power of two: wraps by mask

  SynthChorus();

  void Prepare(double sampleRate) override;
  void Reset() override;
  // 0 Model, 1 Mode ("I", "II", "I+II"), 2 Width (0..2), 3 Amount (dry/wet); 4..7 unused.
  void SetParameter(int index, double value) override;
  void Process(double& left, double& right) override;

 private:
  struct Line {
    std::array<double, kLineSize> buffer{};
    int write = 0;
    int written = 0;  // places written since the last reset, up to kLineSize
    double inputLowPass = 0.0;
    double outputLowPass = 0.0;
  };

  double StepLine(Line& line, double x, double lfo) noexcept;
  void DeriveVoicing() noexcept;
  void DeriveNormalisation() noexcept;

  double mSampleRate = 48000.0;
  std::array<Line, 2> mLines{};
  int mModel = 0;
  int mMode = 0;
  double mWidth = 1.0;
  double mMix = 1.0;
  double mBaseDelay = 345.6;  // samples
  double mDepth = 0.16;
  double mWetGain = 0.86;
  double mDryInWetGain = 0.92;
  double mInputGain = 1.18;
  double mWidthFactor = 1.0;
  double mNormalisation = 1.0;
  double mLfoPhase = 0.0;      // radians
  double mLfoIncrement = 0.0;  // radians per sample
  double mInputCoefficient = 0.5;
  double mOutputCoefficient = 0.5;
  std::array<double, kEffectParamCount> mValues{0.0, 0.0, 0.5, 1.0, 0.0, 0.0, 0.0, 0.0};
};

}  // namespace mv7::dsp
