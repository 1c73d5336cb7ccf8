#include "dsp/effects/Reverb.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/voice/Clamp.h"

namespace mv7::dsp {

namespace {

constexpr double kPreLowPassHz = 9000.0;

double DecaySeconds(double v) noexcept { return 0.3 * std::pow(100.0 / 3.0, v); }  // 0.3 .. 10 s

// One crossfade step towards the target. Landing exactly on it when less than a step (plus
// rounding) remains keeps a full fade at exactly its number of samples.
double Ramp(double gain, double target, double step) noexcept {
  const double remaining = target - gain;
  if (std::fabs(remaining) <= step * (1.0 + 1e-9)) return target;
  return remaining > 0.0 ? gain + step : gain - step;
}

}  // namespace

Reverb::Reverb() noexcept { mPreLowStep = ReverbLowPassStep(kPreLowPassHz, mSampleRate); }

ReverbCore& Reverb::Core(int mode) noexcept {
  switch (mode) {
    case kHall:
      return mHall;
    case kRoom:
      return mRoom;
    default:
      return mPlate;
  }
}

void Reverb::Prepare(double sampleRate) {
  mSampleRate = SanitizeSampleRate(sampleRate);
  mPreLowStep = ReverbLowPassStep(kPreLowPassHz, mSampleRate);
  mFadeStep = 1.0 / std::max(1.0, std::floor(kCrossfadeSeconds * mSampleRate + 0.5));
  mHall.Prepare(mSampleRate);
  mPlate.Prepare(mSampleRate);
  mRoom.Prepare(mSampleRate);
  // Values in samples or tied to the rate follow it without the slot values being sent again.
  DerivePreDelay();
  DeriveTone();
  if (!std::isnan(mValues[3])) {
    for (int m = 0; m < kModeCount; ++m) Core(m).SetDamping(mValues[3]);
  }
  Reset();
}

void Reverb::Reset() {
  ClearState();
  mHall.Reset();
  mPlate.Reset();
  mRoom.Reset();
  mGain = mTarget;
}

void Reverb::ClearState() noexcept {
  mPreWrite = 0;
  mPreFresh = 0;
  mPreLow = 0.0;
  mToneLeft = 0.0;
  mToneRight = 0.0;
}

void Reverb::SetParameter(int index, double value) {
  if (index < 0 || index >= kEffectParamCount) return;
  const double v = Clamp(value, 0.0, 1.0);
  mValues[static_cast<std::size_t>(index)] = v;
  ApplyParameter(index, v);
}

void Reverb::ApplyParameter(int index, double v) noexcept {
  switch (index) {
    case 0: {
      const int mode = Clamp(static_cast<int>(std::lround(2.0 * v)), 0, kModeCount - 1);
      if (mode != mMode) SwitchMode(mode);
      break;
    }
    case 1:
      DerivePreDelay();
      break;
    case 2:
      for (int m = 0; m < kModeCount; ++m) Core(m).SetDecay(DecaySeconds(v));
      break;
    case 3:
      for (int m = 0; m < kModeCount; ++m) Core(m).SetDamping(v);
      break;
    case 4:
      for (int m = 0; m < kModeCount; ++m) Core(m).SetDiffusion(v);
      break;
    case 5:
      DeriveTone();
      break;
    case 6:
      mWidth = 2.0 * v;
      break;
    case 7:
      mMix = v;
      mDry = std::cos(v * std::numbers::pi / 2.0);
      mWet = std::sin(v * std::numbers::pi / 2.0);
      break;
    default:
      break;
  }
}

void Reverb::SwitchMode(int mode) noexcept {
  // A core that is silent may still hold a tail from long ago; one that is fading out is heard
  // now, and switching back to it must continue from where it is.
  if (mGain[static_cast<std::size_t>(mode)] <= 0.0) Core(mode).Reset();
  mTarget.fill(0.0);
  mTarget[static_cast<std::size_t>(mode)] = 1.0;
  mMode = mode;
}

void Reverb::DerivePreDelay() noexcept {
  const double v = mValues[1];
  if (std::isnan(v)) return;  // never set: no pre-delay
  mPreDelay = std::min(kMaxPreDelaySamples, 200.0 * v * 0.001 * mSampleRate);
}

void Reverb::DeriveTone() noexcept {
  const double v = mValues[5];
  if (std::isnan(v)) return;  // never set: the tone filter stays open
  mToneStep = ReverbLowPassStep(1000.0 * std::pow(16.0, v), mSampleRate);
}

void Reverb::Process(double& left, double& right) {
  // Pre-delay: write, then read `mPreDelay` behind the place just written (0 = this sample).
  mPreLine[mPreWrite] = 0.5 * (left + right);
  const int fresh = mPreFresh;
  const int whole = static_cast<int>(mPreDelay);
  const double frac = mPreDelay - static_cast<double>(whole);
  const double a = whole <= fresh ? mPreLine[static_cast<std::uint16_t>(mPreWrite - whole)] : 0.0;
  const double b = whole + 1 <= fresh ? mPreLine[static_cast<std::uint16_t>(mPreWrite - whole - 1)] : 0.0;
  ++mPreWrite;
  if (fresh < kPreDelaySize) mPreFresh = fresh + 1;
  mPreLow += (a + (b - a) * frac - mPreLow) * mPreLowStep;
  const double e = mPreLow;

  std::array<double, kModeCount> coreLeft{};
  std::array<double, kModeCount> coreRight{};
  // Direct calls on the concrete cores, so the per-sample call needs no virtual dispatch.
  if (mGain[kHall] > 0.0 || mTarget[kHall] > 0.0) mHall.Process(e, coreLeft[kHall], coreRight[kHall]);
  if (mGain[kPlate] > 0.0 || mTarget[kPlate] > 0.0) mPlate.Process(e, coreLeft[kPlate], coreRight[kPlate]);
  if (mGain[kRoom] > 0.0 || mTarget[kRoom] > 0.0) mRoom.Process(e, coreLeft[kRoom], coreRight[kRoom]);

  double wetLeft = 0.0;
  double wetRight = 0.0;
  for (std::size_t i = 0; i < kModeCount; ++i) {
    mGain[i] = Ramp(mGain[i], mTarget[i], mFadeStep);
    wetLeft += mGain[i] * coreLeft[i];
    wetRight += mGain[i] * coreRight[i];
  }

  mToneLeft += (wetLeft - mToneLeft) * mToneStep;
  mToneRight += (wetRight - mToneRight) * mToneStep;
  const double side = (mToneLeft - mToneRight) * 0.5 * mWidth;
  const double mid = (mToneLeft + mToneRight) * 0.5;
  left = (mid + side) * mWet + left * mDry;
  right = (mid - side) * mWet + right * mDry;
}

}  // namespace mv7::dsp
