// The three-band equaliser (slot type 7, "EQ"): seven biquad sections in series per channel —
// three identical low shelves sharing the low gain, one peaking section for the mid band and three
// identical high shelves sharing the high gain. Splitting each shelf's gain over three sections
// gives steep shelves that reach -36 dB. Designs are the audio-EQ cookbook's, recomputed only when
// a parameter changes or at Prepare (from the kept frequencies and gains, so a new rate retunes
// them). The sections are the shared direct-form-I BiquadSection, one chain per channel; no
// allocation.
// Tests: tests/dsp/effects/EQ3Band_test.cpp and the shared tables there.
#pragma once

#include <array>

#include "dsp/effects/EffectBase.h"
#include "dsp/effects/EffectParamMap.h"
#include "dsp/voice/Biquad.h"

namespace mv7::dsp {

class EQ3Band final : public EffectBase {
 public:
  // Each slot value's name, unit and curve; SetParameter maps through it.
  static const EffectParamMap kParamMap;
  static constexpr int kSectionCount = 7;
  static constexpr int kShelfSections = 3;                // per shelf; each takes a third of the shelf gain
  static constexpr double kShelfQ = 0.70710678118654752;  // 1/sqrt(2)
  static constexpr double kPeakQ = 1.0;

  void Prepare(double sampleRate) override;
  void Reset() override;
  // 0 Low Gain, 1 Low Freq (50..500 Hz), 2 Mid Gain, 3 Mid Freq (200..5000 Hz), 4 High Gain,
  // 5 High Freq (2..12 kHz); 6 and 7 unused.
  void SetParameter(int index, double value) override;
  void Process(double& left, double& right) override;

 private:
  // Sets sections first..last-1 of both channels.
  void Assign(int first, int last, const BiquadCoefficients& k) noexcept;
  void DesignLow() noexcept;
  void DesignMid() noexcept;
  void DesignHigh() noexcept;
  double ClampFrequency(double hz) const noexcept;

  std::array<BiquadSection, kSectionCount> mLeft{};
  std::array<BiquadSection, kSectionCount> mRight{};
  double mSampleRate = 48000.0;
  double mLowGainDb = 0.0;
  double mLowHz = 200.0;
  double mMidGainDb = 0.0;
  double mMidHz = 1000.0;
  double mHighGainDb = 0.0;
  double mHighHz = 5000.0;
};

}  // namespace mv7::dsp
