// The pitch chorus (slot type 11): two grain pitch shifters, A to the left output and B to the
// right, each detuned by up to +-50 cents, delayed by up to 500 ms, swept by a sine LFO (B half a
// turn from A) and fed back through a low-pass. Each shifter reads its line with two grains of
// 2048 samples, half a grain apart and windowed by a half sine, whose read delays drift with the
// pitch ratio and jump back to 1024 samples at each grain start, where the window is silent.
// The result is crossfaded with the dry signal at equal power.
// The lines are the one allocation: Prepare grows them (never shrinks) for the rate, and a reset
// forgets them instead of clearing them; Process on an instance that was never prepared leaves
// the samples untouched.
// Tests: tests/dsp/effects/Chorus_test.cpp and the shared tables there.
#pragma once

#include <array>
#include <vector>

#include "dsp/effects/EffectBase.h"
#include "dsp/effects/EffectParamMap.h"

namespace mv7::dsp {

class PitchChorus final : public EffectBase {
 public:
  // Each slot value's name, unit and curve; SetParameter maps through it.
  static const EffectParamMap kParamMap;
  static constexpr int kGrainLength = 2048;  // samples, whatever the rate
  static constexpr double kGrainCentre = 1024.0;

  PitchChorus() = default;

  void Prepare(double sampleRate) override;
  void Reset() override;
  // 0 Pitch A, 1 Pitch B (+-50 cents), 2 Delay A, 3 Delay B (0..500 ms), 4 Mod Depth (0..2 ms),
  // 5 Mod Rate (0.05..6 Hz), 6 Feedback (0..0.7), 7 Mix.
  void SetParameter(int index, double value) override;
  void Process(double& left, double& right) override;

  int LineLength() const noexcept { return static_cast<int>(mElements[0].line.size()); }
  double DelayOffsetSamples(int element) const noexcept {
    return mElements[static_cast<std::size_t>(element & 1)].offset;
  }

 private:
  struct Element {
    std::vector<double> line;
    int write = 0;
    int written = 0;  // places written since the last reset, up to the line's length
    double g1 = 0.0;
    double g2 = 0.5;
    double d1 = kGrainCentre;
    double d2 = kGrainCentre;
    double ratio = 1.0;
    double offset = 0.0;  // samples
    double lfoPhase = 0.0;
    double lastOutput = 0.0;
    double feedbackLowPass = 0.0;
  };

  double StepElement(Element& e, double x, double modulation) noexcept;
  void DeriveOffset(int element) noexcept;
  void DeriveModulation() noexcept;

  double mSampleRate = 48000.0;
  std::array<Element, 2> mElements{};
  double mPitchCents[2] = {0.0, 0.0};
  double mDelayMs[2] = {0.0, 0.0};
  double mModDepth = 0.0;  // 0..1
  double mModRateHz = 0.05;
  double mFeedback = 0.0;
  double mMix = 0.0;
  double mWetGain = 0.0;
  double mDryGain = 1.0;
  double mLfoIncrement = 0.0;
  double mDepthSamples = 0.0;
  double mFeedbackCoefficient = 0.0;
  std::array<double, kEffectParamCount> mValues{0.5, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
};

}  // namespace mv7::dsp
