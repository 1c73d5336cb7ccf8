#include "dsp/effects/Distortion.h"

#include <cmath>

#include "dsp/voice/Clamp.h"

namespace mv7::dsp {

double Distortion::Shape(int algorithm, double x) noexcept {
  switch (algorithm) {
    case kClip:
      return Clamp(x, -1.0, 1.0);
    case kOverdrive:
      return std::tanh(x);
    case kWaveshaper:
      return x / (std::fabs(x) + 1.0);
    case kTube:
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
      mAlgorithm = Clamp(static_cast<int>(std::round(4.0 * v)), 0, 4);
      break;
    case 1:
      mDrive = std::pow(10.0, 36.0 * v / 20.0);
      break;
    case 2: {
      const double db = v < 0.5 ? 48.0 * v - 24.0 : 24.0 * (v - 0.5);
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
