// The studio chorus (slot type 2): a stereo companded chorus. Each channel is band-limited,
// compressed by an envelope follower, delayed on a triangle-swept line and expanded again with
// the same envelope, so the delay line's own noise and artefacts stay below the signal. The two
// channels sweep in opposite directions; the wet mid/side pair is added on top of the dry
// signal, which always passes at full level. Four modes ("1".."4"); mode 4 is mode 3 with the
// wet signal 4.5 dB louder. Fixed 4096-sample lines inside the instance; nothing allocates, and a reset
// forgets the lines instead of clearing them. Tests: tests/dsp/effects/Chorus_test.cpp and the shared tables
// there.
#pragma once

#include <array>

#include "dsp/effects/EffectBase.h"
#include "dsp/effects/EffectParamMap.h"

namespace mv7::dsp {

class StudioChorus final : public EffectBase {
 public:
  // Each slot value's name, unit and curve; SetParameter maps through it.
  static const EffectParamMap kParamMap;
  static constexpr int kLineSize = 4096;  // power of two: wraps by mask

  StudioChorus();

  void Prepare(double sampleRate) override;
  void Reset() override;
  // 0 Mode (0..3, shown "1".."4"), 1 Width (0..2); 2..7 unused.
  void SetParameter(int index, double value) override;
  void Process(double& left, double& right) override;

  // The sweep in samples, for tests and displays.
  double BaseDelaySamples() const noexcept { return mBaseDelay; }
  double DepthSamples() const noexcept { return mDepth; }

 private:
  struct Channel {
    std::array<double, kLineSize> buffer{};
    int write = 0;
    int written = 0;  // places written since the last reset, up to kLineSize
    double highPassX1 = 0.0;
    double highPassY1 = 0.0;
    double lowPass = 0.0;
    double outputLowPass = 0.0;
    double envelope = 0.0;
  };

  double StepChannel(Channel& channel, double x, double delay) noexcept;
  void DeriveMode() noexcept;

  double mSampleRate = 48000.0;
  std::array<Channel, 2> mChannels{};
  double mBaseDelay = 0.0;  // samples
  double mDepth = 0.0;      // samples
  double mLfoIncrement = 0.0;
  double mLfoPhase = 0.0;
  int mMode = 0;
  double mWetGain = 0.31622776601683794;  // -10 dB
  double mWidth = 1.0;
  double mHighPassCoefficient = 0.0;
  double mLowPassCoefficient = 0.0;
  double mAttackCoefficient = 0.0;
  double mReleaseCoefficient = 0.0;
  std::array<double, kEffectParamCount> mValues{0.0, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
};

}  // namespace mv7::dsp
