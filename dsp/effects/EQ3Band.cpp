/*
 * Each band's gain in decibels and its frequency in hertz become cookbook coefficients, which are
 * written into fixed ranges of both seven-section chains: sections 0 to 2 take the low shelf,
 * section 3 the peak and sections 4 to 6 the high shelf. A parameter change redesigns only its own
 * band. Prepare redesigns all three and then clears the filter states. Process passes each sample
 * through its channel's sections in order.
 */
#include "dsp/effects/EQ3Band.h"

#include <cmath>

#include "dsp/voice/Clamp.h"

namespace mv7::dsp {

using C = EffectParamInfo::Curve;
// Exponential frequencies are a·b^v: 50..500 Hz, 200..5000 Hz and 2000..12000 Hz. Bipolar gains
// run from -36 dB at v = 0, through 0 dB at 0.5, to +12 dB at 1.
const EffectParamMap EQ3Band::kParamMap = {{
    {"Low Gain", "dB", C::Bipolar, -36.0, 12.0},
    {"Low Freq", "Hz", C::Exponential, 50.0, 10.0},
    {"Mid Gain", "dB", C::Bipolar, -36.0, 12.0},
    {"Mid Freq", "Hz", C::Exponential, 200.0, 25.0},
    {"High Gain", "dB", C::Bipolar, -36.0, 12.0},
    {"High Freq", "Hz", C::Exponential, 2000.0, 6.0},
    {},
    {},
}};

// Both channels get identical coefficients, so the two chains always stay matched.
void EQ3Band::Assign(int first, int last, const BiquadCoefficients& k) noexcept {
  for (int i = first; i < last; ++i) {
    mLeft[static_cast<std::size_t>(i)].SetCoefficients(k);
    mRight[static_cast<std::size_t>(i)].SetCoefficients(k);
  }
}

// At 22050 Hz the upper bound is 9922.5 Hz, so a 12 kHz High Freq is designed there instead.
double EQ3Band::ClampFrequency(double hz) const noexcept {
  // The bilinear designs fold over near Nyquist; 0.45 x rate keeps every section well-formed.
  return Clamp(hz, 10.0, 0.45 * mSampleRate);
}

void EQ3Band::DesignLow() noexcept {
  // In series the three sections' gains add in decibels: a -36 dB shelf is three -12 dB sections.
  Assign(0, kShelfSections,
         CookbookLowShelf(mSampleRate, ClampFrequency(mLowHz), mLowGainDb / kShelfSections, kShelfQ));
}

void EQ3Band::DesignMid() noexcept {
  Assign(kShelfSections, kShelfSections + 1,
         CookbookPeaking(mSampleRate, ClampFrequency(mMidHz), mMidGainDb, kPeakQ));
}

void EQ3Band::DesignHigh() noexcept {
  Assign(kShelfSections + 1, kSectionCount,
         CookbookHighShelf(mSampleRate, ClampFrequency(mHighHz), mHighGainDb / kShelfSections, kShelfQ));
}

void EQ3Band::Prepare(double sampleRate) {
  mSampleRate = SanitizeSampleRate(sampleRate);
  // Frequencies and gains are kept in hertz and decibels, so the designs follow the new rate.
  DesignLow();
  DesignMid();
  DesignHigh();
  Reset();
}

void EQ3Band::Reset() {
  // Only the filter history is cleared; the coefficients stay, so no redesign is needed after a
  // reset.
  for (BiquadSection& s : mLeft) s.ClearState();
  for (BiquadSection& s : mRight) s.ClearState();
}

void EQ3Band::SetParameter(int index, double value) {
  const double v = Clamp(value, 0.0, 1.0);
  switch (index) {
    case 0:
      mLowGainDb = kParamMap[0].ToReal(v);
      DesignLow();
      break;
    case 1:
      mLowHz = kParamMap[1].ToReal(v);
      DesignLow();
      break;
    case 2:
      mMidGainDb = kParamMap[2].ToReal(v);
      DesignMid();
      break;
    case 3:
      mMidHz = kParamMap[3].ToReal(v);
      DesignMid();
      break;
    case 4:
      mHighGainDb = kParamMap[4].ToReal(v);
      DesignHigh();
      break;
    case 5:
      mHighHz = kParamMap[5].ToReal(v);
      DesignHigh();
      break;
    default:
      break;
  }
}

void EQ3Band::Process(double& left, double& right) {
  for (BiquadSection& s : mLeft) left = s.Process(left);
  for (BiquadSection& s : mRight) right = s.Process(right);
}

}  // namespace mv7::dsp
