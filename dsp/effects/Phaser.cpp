#include "dsp/effects/Phaser.h"

#include <cmath>

#include "dsp/voice/FastTanh.h"
#include "dsp/voice/OnePole.h"

namespace mv7::dsp {

namespace {
constexpr const char* kStageTexts[] = {"4", "6", "8", "12"};
constexpr const char* kStereoTexts[] = {"Mono", "Stereo"};
}  // namespace

using C = EffectParamInfo::Curve;
const EffectParamMap Phaser::kParamMap = {{
    {"Rate", "Hz", C::Exponential, 0.05, 200.0},
    {"Depth", "", C::Linear, 0.0, 1.0},
    {"Feedback", "", C::Linear, 0.0, 0.97},
    {"Stages", "", C::Choice, 0.0, 0.0, kStageTexts},
    {"Center", "Hz", C::Exponential, 20.0, 200.0},
    {"Stereo", "", C::Choice, 0.0, 0.0, kStereoTexts},
    {"Mix", "", C::Linear, 0.0, 1.0},
    {"Sharp", "", C::Exponential, 0.5, 8.0},
}};

namespace {

constexpr std::array<int, 4> kSectionChoices{2, 3, 4, 6};
constexpr double kSweepOctaves = 3.0;

}  // namespace

Phaser::Phaser() { Prepare(48000.0); }

void Phaser::Prepare(double sampleRate) {
  mSampleRate = SanitizeSampleRate(sampleRate);
  mLfoIncrement = mRateHz * modfx::kTwoPi / mSampleRate;
  mHighPassCoefficient = CornerPole(140.0, mSampleRate);
  mLowPassCoefficient = CornerStep(9000.0, mSampleRate);
  Reset();
}

void Phaser::Reset() {
  mLeftChain = Chain{};
  mRightChain = Chain{};
  mLastLeft = 0.0;
  mLastRight = 0.0;
  mLeftFeedback.Clear();
  mRightFeedback.Clear();
  mLeftPhase = 0.0;
  mRightPhase = mStereo ? modfx::kPi : 0.0;
}

void Phaser::SetParameter(int index, double value) {
  if (index < 0 || index >= kEffectParamCount) return;
  const double v = modfx::Unit(value);
  mValues[index] = v;
  switch (index) {
    case 0:
      mRateHz = kParamMap[0].ToReal(v);
      mLfoIncrement = mRateHz * modfx::kTwoPi / mSampleRate;
      break;
    case 1:
      mDepth = v;
      break;
    case 2:
      mFeedback = kParamMap[2].ToReal(v);
      break;
    case 3:
      mSections = kSectionChoices[static_cast<std::size_t>(Clamp(modfx::RoundChoice(3.0 * v), 0, 3))];
      break;
    case 4:
      mCentreHz = kParamMap[4].ToReal(v);
      break;
    case 5: {
      const int stereo = modfx::RoundChoice(v) > 0 ? 1 : 0;
      if (stereo != mStereo) {
        mStereo = stereo;
        mRightPhase = modfx::WrapPhase(mLeftPhase + (stereo ? modfx::kPi : 0.0));
      }
      break;
    }
    case 6:
      mMix = v;
      break;
    case 7:
      mSharpness = kParamMap[7].ToReal(v);
      break;
    default:
      break;
  }
}

Phaser::AllPass Phaser::Coefficients(double tri) const noexcept {
  // Held below 0.45 of the rate: the all-pass coefficients stay well defined below Nyquist.
  const double f = Clamp(mCentreHz * std::exp2(kSweepOctaves * mDepth * tri), 20.0, 0.45 * mSampleRate);
  const double w = modfx::kTwoPi * f / mSampleRate;
  const double alpha = std::sin(w) / (2.0 * mSharpness);
  const double a = (1.0 - alpha) / (1.0 + alpha);
  return {a, -(a + 1.0) * std::cos(w)};
}

double Phaser::RunChain(Chain& chain, double x, AllPass c) const noexcept {
  for (int i = 0; i < mSections; ++i) {
    Section& s = chain[static_cast<std::size_t>(i)];
    const double y = c.a * x + c.b * s.x1 + s.x2 - c.b * s.y1 - c.a * s.y2;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    x = y;
  }
  return x;
}

void Phaser::Process(double& left, double& right) {
  const double triLeft = modfx::TrianglePhase(mLeftPhase);
  const double triRight = modfx::TrianglePhase(mRightPhase);
  mLeftPhase = modfx::WrapPhase(mLeftPhase + mLfoIncrement);
  mRightPhase = modfx::WrapPhase(mRightPhase + mLfoIncrement);

  const double feedLeft =
      FastTanh(mLeftFeedback.Tick(mLastLeft, mHighPassCoefficient, mLowPassCoefficient) * mFeedback);
  const double feedRight =
      FastTanh(mRightFeedback.Tick(mLastRight, mHighPassCoefficient, mLowPassCoefficient) * mFeedback);
  const AllPass coefficientsLeft = Coefficients(triLeft);
  // In mono both LFOs sit at the same phase: the sweep is computed once.
  const AllPass coefficientsRight = triRight == triLeft ? coefficientsLeft : Coefficients(triRight);
  const double chainLeft = RunChain(mLeftChain, feedLeft + left, coefficientsLeft);
  const double chainRight = RunChain(mRightChain, feedRight + right, coefficientsRight);
  mLastLeft = chainLeft;
  mLastRight = chainRight;

  left = (chainLeft + left) * 0.5 * mMix + (1.0 - mMix) * left;
  right = (chainRight + right) * 0.5 * mMix + (1.0 - mMix) * right;
}

}  // namespace mv7::dsp
