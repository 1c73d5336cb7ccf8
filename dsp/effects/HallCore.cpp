#include "dsp/effects/HallCore.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/voice/Clamp.h"
#include "dsp/voice/OnePole.h"

namespace mv7::dsp {

namespace {

constexpr std::array<double, HallCore::kDiffuserCount> kDiffuserSeconds{0.0047, 0.0098, 0.0175, 0.0314};
constexpr std::array<double, HallCore::kDiffuserCount> kDiffusionScale{0.65, 0.6, 0.55, 0.5};
constexpr std::array<double, HallCore::kLineCount> kLineSeconds{0.065, 0.078, 0.092, 0.107,
                                                                0.121, 0.134, 0.149, 0.165};
constexpr std::array<double, HallCore::kLineCount> kLfoHz{0.41, 0.59, 0.71, 0.89, 1.03, 1.19, 1.31, 1.49};
constexpr std::array<double, 3> kTapFractions{0.6, 0.85, 1.0};
constexpr double kLowCutHz = 180.0;
constexpr double kLowCutAmount = 0.108749;
constexpr double kInvSqrt8 = 0.35355339059327373;
constexpr double kInvSqrt12 = 0.28867513459481287;

}  // namespace

HallCore::HallCore() noexcept : ReverbCoreBase(4.0) { Configure(48000.0); }

void HallCore::Configure(double sampleRate) noexcept {
  mSampleRate = SanitizeSampleRate(sampleRate);
  for (std::size_t i = 0; i < mDiffusers.size(); ++i) {
    mDiffusers[i].length = ReverbLength(mSampleRate, kDiffuserSeconds[i], kMaxDiffuserLength);
  }
  const int longest = mNetwork.Tune(mSampleRate, kLineSeconds, kLfoHz, kMaxLineLength);
  for (std::size_t i = 0; i < mNetwork.length.size(); ++i) {
    for (std::size_t f = 0; f < kTapFractions.size(); ++f) {
      mTapDistance[f * kLineCount + i] =
          std::max(1.0, static_cast<double>(mNetwork.length[i]) * kTapFractions[f]);
    }
  }
  int longestDiffuser = 1;
  for (const auto& d : mDiffusers) longestDiffuser = std::max(longestDiffuser, d.length);
  // A modulated read reaches length + depth, and its interpolation one place further.
  mSpan = std::max(longestDiffuser, longest + static_cast<int>(kModulationDepth) + 2);
  mLowStep = CornerStep(kLowCutHz, mSampleRate);
  DeriveDiffusion();
  DeriveDecay();
  DeriveDamping();
}

void HallCore::Reset() {
  for (auto& d : mDiffusers) d.line.Forget();
  mNetwork.Forget();
  mLowLeft = 0.0;
  mLowRight = 0.0;
  mFresh = 0;
}

void HallCore::DeriveDecay() noexcept {
  mFeedback = ReverbDecayGain(mDecay, kDecayExponent, kMinFeedback, kMaxFeedback);
  mMixGain = mFeedback * kInvSqrt8;
}

void HallCore::DeriveDamping() noexcept {
  mNetwork.SetDampingCorner(200.0 * std::pow(80.0, 1.0 - mDamping), mSampleRate);  // 16 kHz .. 200 Hz
}

void HallCore::DeriveDiffusion() noexcept { SetReverbDiffusion(mDiffusers, kDiffusionScale, mDiffusion); }

template <bool kGuarded>
void HallCore::Run(double x, double& outLeft, double& outRight) noexcept {
  const int fresh = mFresh;
  for (auto& d : mDiffusers) x = d.template Process<kGuarded>(x, fresh);

  double damped[kLineCount];
  mNetwork.template Step<kGuarded>(x, kModulationDepth, mMixGain, fresh, damped);

  // The taps read after this sample's writes, so one more place is fresh.
  double left = 0.0;
  double right = 0.0;
  for (std::size_t f = 0; f < kTapFractions.size(); ++f) {
    for (std::size_t i = 0; i < kLineCount; i += 2) {
      left += mNetwork.lines[i].template Interpolated<kGuarded>(mTapDistance[f * kLineCount + i], fresh + 1);
      right += mNetwork.lines[i + 1].template Interpolated<kGuarded>(mTapDistance[f * kLineCount + i + 1],
                                                                     fresh + 1);
    }
  }
  left *= kInvSqrt12;
  right *= kInvSqrt12;

  mLowLeft += (left - mLowLeft) * mLowStep;
  mLowRight += (right - mLowRight) * mLowStep;
  outLeft = left - kLowCutAmount * mLowLeft;
  outRight = right - kLowCutAmount * mLowRight;
}

}  // namespace mv7::dsp
