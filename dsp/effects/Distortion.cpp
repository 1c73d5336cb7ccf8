/*
 * Per sample, each channel is scaled by the drive gain, passed through the chosen curve, scaled by
 * the output gain and blended with the dry input. SetParameter turns each slot value into one of
 * the four fields, so Process does no unit conversion.
 */
#include "dsp/effects/Distortion.h"

#include <cmath>

#include "dsp/voice/Clamp.h"

namespace mv7::dsp {

namespace {
constexpr const char* kAlgoTexts[] = {"Clip", "Overdrive", "Waveshaper", "Tube", "Tape"};
}  // namespace

using C = EffectParamInfo::Curve;
const EffectParamMap Distortion::kParamMap = {{
    {"Algo", "", C::Choice, 0.0, 0.0, kAlgoTexts},
    {"Drive", "dB", C::Linear, 0.0, 36.0},
    {"Output", "dB", C::Bipolar, -24.0, 12.0},
    {"Mix", "", C::Linear, 0.0, 1.0},
    {},
    {},
    {},
    {},
}};

// Every curve but Clip bends smoothly toward ±1; at x = 1, Overdrive gives about 0.76, Waveshaper
// 0.5 and Tape about 0.71.
double Distortion::Shape(int algorithm, double x) noexcept {
  switch (algorithm) {
    case kClip:
      return Clamp(x, -1.0, 1.0);
    case kOverdrive:
      return std::tanh(x);
    case kWaveshaper:
      return x / (std::fabs(x) + 1.0);
    case kTube:
      // A symmetric input comes out with a larger positive half, so the output gains a DC offset.
      return x > 0.0 ? std::tanh(1.2 * x) : std::tanh(0.7 * x);  // squashes the positive half harder
    case kTape:
      return x / std::sqrt(1.0 + x * x);
    default:
      return x;
  }
}

void Distortion::SetParameter(int index, double value) {
  const double v = Clamp(value, 0.0, 1.0);
  switch (index) {
    case 0:
      // The five choices sit a quarter apart: v = 0.6 gives round(2.4) = 2, Waveshaper.
      mAlgorithm = Clamp(static_cast<int>(std::round(4.0 * v)), 0, 4);
      break;
    case 1:
      // Drive is 36·v dB; v = 0.5 gives 18 dB, a gain of about 7.9.
      mDrive = std::pow(10.0, kParamMap[1].ToReal(v) / 20.0);
      break;
    case 2: {
      // Here v = 0.25 maps to -12 dB, a gain of about 0.25.
      const double db = kParamMap[2].ToReal(v);
      mOutput = std::pow(10.0, db / 20.0);
      break;
    }
    case 3:
      mMix = v;
      break;
    default:
      break;
  }
}

void Distortion::Process(double& left, double& right) {
  const double yl = Shape(mAlgorithm, mDrive * left) * mOutput;
  const double yr = Shape(mAlgorithm, mDrive * right) * mOutput;
  left = mMix * yl + (1.0 - mMix) * left;
  right = mMix * yr + (1.0 - mMix) * right;
}

}  // namespace mv7::dsp
