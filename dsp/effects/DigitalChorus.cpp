#include "dsp/effects/DigitalChorus.h"

#include <algorithm>
#include <cmath>

#include "dsp/voice/FastTanh.h"
#include "dsp/voice/OnePole.h"

namespace mv7::dsp {

namespace {
constexpr const char* kVoiceTexts[] = {"1", "2", "3", "4"};
}  // namespace

using C = EffectParamInfo::Curve;
const EffectParamMap DigitalChorus::kParamMap = {{
    {"Rate", "Hz", C::Exponential, 0.05, 120.0},
    {"Depth", "", C::Linear, 0.0, 1.0},
    {"Width", "", C::Linear, 0.0, 2.0},
    {"Feedback", "", C::Linear, 0.0, 0.7},
    {"Mix", "", C::Linear, 0.0, 1.0},
    {"Voices", "", C::Choice, 0.0, 0.0, kVoiceTexts},
    {"Detune", "", C::Linear, 0.0, 1.0},
    {},
}};

namespace {

constexpr int kMask = DigitalChorus::kLineSize - 1;
constexpr double kMaxDepthSeconds = 0.015;
constexpr double kBaseDelaySeconds = 0.007;
constexpr double kSpread = 0.05;  // voices spread up to +-5 % around the rate

}  // namespace

DigitalChorus::DigitalChorus() { Prepare(48000.0); }

void DigitalChorus::Prepare(double sampleRate) {
  mSampleRate = SanitizeSampleRate(sampleRate);
  mBaseDelay = std::min(4096.0, kBaseDelaySeconds * mSampleRate);
  mHighPassCoefficient = CornerPole(100.0, mSampleRate);
  mLowPassCoefficient = CornerStep(9000.0, mSampleRate);
  DeriveDepth();
  DeriveIncrements();
  Reset();
}

void DigitalChorus::Reset() {
  mWrite = 0;
  mWritten = 0;  // the lines are forgotten, not cleared (ChorusShared.h)
  mLeftFeedback.Clear();
  mRightFeedback.Clear();
  // Voices evenly spaced over one turn; those above the count are placed the same way so that
  // raising the count later starts them from a spread position.
  for (int i = 0; i < kMaxVoices; ++i)
    mPhases[static_cast<std::size_t>(i)] =
        mVoices == 1 ? 0.0 : std::fmod(i * modfx::kTwoPi / mVoices, modfx::kTwoPi);
}

void DigitalChorus::SetParameter(int index, double value) {
  if (index < 0 || index >= kEffectParamCount) return;
  const double v = modfx::Unit(value);
  mValues[index] = v;
  switch (index) {
    case 0:
      mRateHz = kParamMap[0].ToReal(v);
      DeriveIncrements();
      break;
    case 1:
      DeriveDepth();
      break;
    case 2:
      mWidth = kParamMap[2].ToReal(v);
      break;
    case 3:
      mFeedback = kParamMap[3].ToReal(v);
      break;
    case 4:
      mMix = v;
      break;
    case 5: {
      const int voices = Clamp(modfx::RoundChoice(3.0 * v) + 1, 1, kMaxVoices);
      if (voices != mVoices) {
        mVoices = voices;
        DeriveIncrements();
      }
      break;
    }
    case 6:
      mDetune = v;
      DeriveIncrements();
      break;
    default:
      break;
  }
}

void DigitalChorus::DeriveDepth() noexcept {
  // The sweep stays inside the line: base delay + depth <= line length - 4.
  mDepth = std::min(std::max(kLineSize - mBaseDelay - 4.0, 0.0), mValues[1] * kMaxDepthSeconds * mSampleRate);
}

void DigitalChorus::DeriveIncrements() noexcept {
  const double base = modfx::kTwoPi * mRateHz / mSampleRate;
  for (int i = 0; i < kMaxVoices; ++i) {
    double increment = base;
    if (mVoices >= 2 && i < mVoices) {
      const double position = 2.0 * i / (mVoices - 1) - 1.0;  // -1 .. +1 across the voices
      increment = base * (1.0 + position * mDetune * kSpread);
    }
    mIncrements[static_cast<std::size_t>(i)] = increment;
  }
}

void DigitalChorus::Process(double& left, double& right) {
  const double halfDepth = mDepth * 0.5;
  double a = 0.0;
  double b = 0.0;
  // The taps read before this sample's write: the newest place is the one behind mWrite.
  const bool fresh = mWritten < kLineSize;
  const int newest = (mWrite - 1) & kMask;
  for (int i = 0; i < mVoices; ++i) {
    double& phase = mPhases[static_cast<std::size_t>(i)];
    const double s = std::sin(phase);
    const double sOpposite = -s;  // sin(phase + pi): the right tap sweeps against the left
    phase = modfx::WrapPhase(phase + mIncrements[static_cast<std::size_t>(i)]);
    const double delayLeft = std::max((s + 1.0) * halfDepth + mBaseDelay, 1.0);
    const double delayRight = std::max((sOpposite + 1.0) * halfDepth + mBaseDelay, 1.0);
    if (fresh) {
      a += modfx::ReadLinearFresh(mLeftLine.data(), kMask, mWrite, delayLeft, newest, mWritten);
      b += modfx::ReadLinearFresh(mRightLine.data(), kMask, mWrite, delayRight, newest, mWritten);
    } else {
      a += modfx::ReadLinear(mLeftLine.data(), kMask, mWrite, delayLeft);
      b += modfx::ReadLinear(mRightLine.data(), kMask, mWrite, delayRight);
    }
  }

  const double n = static_cast<double>(mVoices);
  const double feedLeft = mLeftFeedback.Tick(a / n, mHighPassCoefficient, mLowPassCoefficient);
  const double feedRight = mRightFeedback.Tick(b / n, mHighPassCoefficient, mLowPassCoefficient);
  mLeftLine[static_cast<std::size_t>(mWrite)] = FastTanh(mFeedback * feedLeft) + left;
  mRightLine[static_cast<std::size_t>(mWrite)] = FastTanh(mFeedback * feedRight) + right;
  mWrite = (mWrite + 1) & kMask;
  if (mWritten < kLineSize) ++mWritten;

  // Uncorrelated voices add in power, so the sum is scaled by 1/sqrt(n).
  if (mVoices > 1) {
    const double scale = 1.0 / std::sqrt(n);
    a *= scale;
    b *= scale;
  }
  const double side = (a - b) * 0.5 * mWidth;
  const double mid = (a + b) * 0.5;
  left = (mid + side) * mMix + (1.0 - mMix) * left;
  right = (mid - side) * mMix + (1.0 - mMix) * right;
}

}  // namespace mv7::dsp
