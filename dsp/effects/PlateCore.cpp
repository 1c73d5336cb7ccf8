#include "dsp/effects/PlateCore.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/voice/Clamp.h"
#include "dsp/voice/OnePole.h"

namespace mv7::dsp {

namespace {

// Published sample counts at 29761 Hz.
constexpr std::array<int, PlateCore::kDiffuserCount> kDiffuserCounts{142, 107, 379, 277};
constexpr std::array<double, PlateCore::kDiffuserCount> kDiffusionScale{0.75, 0.75, 0.625, 0.625};
// In TankLine order: modulated all-passes 1 and 2 (base), delays 1 and 2, all-passes 3 and 4,
// delays 3 and 4.
constexpr std::array<int, PlateCore::kTankLineCount> kTankCounts{672,  908,  4453, 4217,
                                                                 1800, 2656, 3720, 3163};
constexpr double kModulationCount = 8.0;  // peak excursion, samples at the reference rate
constexpr double kLfoHz = 0.7;
constexpr double kModulatedCoefficient = -0.7;
constexpr double kAllpassCoefficient = 0.5;
constexpr double kOutputGain = 0.6;

struct Tap {
  PlateCore::TankLine line;
  int count;
  double sign;
};
using PT = PlateCore::TankLine;
// The published output taps: left, then right.
constexpr std::array<Tap, PlateCore::kTapCount> kTaps{{
    {PT::kDelay2, 266, 1.0},
    {PT::kDelay2, 2974, 1.0},
    {PT::kAllpass4, 1913, -1.0},
    {PT::kDelay4, 1996, 1.0},
    {PT::kDelay1, 1990, -1.0},
    {PT::kAllpass3, 187, -1.0},
    {PT::kDelay3, 1066, -1.0},
    {PT::kDelay1, 353, 1.0},
    {PT::kDelay1, 3627, 1.0},
    {PT::kAllpass3, 1228, -1.0},
    {PT::kDelay3, 2673, 1.0},
    {PT::kDelay2, 2111, -1.0},
    {PT::kAllpass4, 335, -1.0},
    {PT::kDelay4, 121, -1.0},
}};

int Scaled(double scale, int count, int hi) noexcept {
  return static_cast<int>(Clamp(std::round(scale * count), 1.0, static_cast<double>(hi)));
}

// All-pass step on a line: d = line[index - n]; w = in - g d; line[index] = w; out g w + d.
template <bool kGuarded, int kSize>
double Allpass(ReverbLine<kSize>& line, double distance, double g, double in, int fresh) noexcept {
  const double d = line.template Interpolated<kGuarded>(distance, fresh);
  const double w = in - g * d;
  line.Write(w);
  line.Advance();
  return g * w + d;
}

template <bool kGuarded, int kSize>
double Allpass(ReverbLine<kSize>& line, int distance, double g, double in, int fresh) noexcept {
  const double d = line.template At<kGuarded>(distance, fresh);
  const double w = in - g * d;
  line.Write(w);
  line.Advance();
  return g * w + d;
}

// Plain delay: yields the sample `distance` behind, then stores `in`.
template <bool kGuarded, int kSize>
double Delay(ReverbLine<kSize>& line, int distance, double in, int fresh) noexcept {
  const double d = line.template At<kGuarded>(distance, fresh);
  line.Write(in);
  line.Advance();
  return d;
}

}  // namespace

PlateCore::PlateCore() noexcept : ReverbCoreBase(3.0) { Configure(48000.0); }

void PlateCore::Configure(double sampleRate) noexcept {
  mSampleRate = SanitizeSampleRate(sampleRate);
  const double scale = mSampleRate / kReferenceRate;
  int span = 1;
  for (std::size_t i = 0; i < mDiffusers.size(); ++i) {
    mDiffusers[i].length = Scaled(scale, kDiffuserCounts[i], kMaxDiffuserLength);
    span = std::max(span, mDiffusers[i].length);
  }
  for (std::size_t i = 0; i < mTankLength.size(); ++i) {
    mTankLength[i] = Scaled(scale, kTankCounts[i], kMaxTankLength);
    span = std::max(span, mTankLength[i]);
  }
  mModulationDepth = kModulationCount * scale;
  // The modulated reads reach base + depth, and their interpolation one place further.
  for (int line : {kModulatedAllpass1, kModulatedAllpass2}) {
    span = std::max(span, mTankLength[static_cast<std::size_t>(line)] +
                              static_cast<int>(std::ceil(mModulationDepth)) + 2);
  }
  for (std::size_t i = 0; i < mTap.size(); ++i) {
    mTap[i] = Scaled(scale, kTaps[i].count, kTankSize - 1);
    span = std::max(span, mTap[i]);
  }
  mSpan = std::min(span, kTankSize);
  mPhaseStep = 2.0 * std::numbers::pi * kLfoHz / mSampleRate;
  DeriveDiffusion();
  DeriveDecay();
  DeriveDamping();
}

void PlateCore::Reset() {
  for (auto& d : mDiffusers) d.line.Forget();
  for (auto& line : mTank) line.Forget();
  mLeftEnd = 0.0;
  mRightEnd = 0.0;
  mDampingLeft = 0.0;
  mDampingRight = 0.0;
  mPhase = 0.0;
  mFresh = 0;
}

void PlateCore::DeriveDecay() noexcept {
  mDecayGain = ReverbDecayGain(mDecay, kDecayExponent, kMinDecayGain, kMaxDecayGain);
}

void PlateCore::DeriveDamping() noexcept {
  mDampingStep = CornerStep(200.0 * std::pow(80.0, 1.0 - mDamping), mSampleRate);  // 16 kHz .. 200 Hz
}

void PlateCore::DeriveDiffusion() noexcept { SetReverbDiffusion(mDiffusers, kDiffusionScale, mDiffusion); }

template <bool kGuarded>
void PlateCore::Run(double x, double& outLeft, double& outRight) noexcept {
  const int fresh = mFresh;
  for (auto& d : mDiffusers) x = d.template Process<kGuarded>(x, fresh);

  // The two halves are swept in opposite phase: sin(phase + pi) = -sin(phase).
  const double sweep = ReverbSine(mPhase) * mModulationDepth;
  mPhase = ReverbAdvancePhase(mPhase, mPhaseStep);

  auto& tank = mTank;
  const auto len = [this](TankLine line) { return mTankLength[static_cast<std::size_t>(line)]; };

  // Left half, fed by the right half's end of the previous sample.
  const double a = Allpass<kGuarded>(tank[kModulatedAllpass1], std::max(1.0, len(kModulatedAllpass1) + sweep),
                                     kModulatedCoefficient, mDecayGain * mRightEnd + x, fresh);
  const double delayed1 = Delay<kGuarded>(tank[kDelay1], len(kDelay1), a, fresh);
  mDampingLeft += (delayed1 - mDampingLeft) * mDampingStep;
  const double b = Allpass<kGuarded>(tank[kAllpass3], len(kAllpass3), kAllpassCoefficient,
                                     mDecayGain * mDampingLeft, fresh);
  const double leftEnd = Delay<kGuarded>(tank[kDelay3], len(kDelay3), b, fresh);

  // Right half, fed by the left half's end of the previous sample.
  const double c = Allpass<kGuarded>(tank[kModulatedAllpass2], std::max(1.0, len(kModulatedAllpass2) - sweep),
                                     kModulatedCoefficient, mDecayGain * mLeftEnd + x, fresh);
  const double delayed2 = Delay<kGuarded>(tank[kDelay2], len(kDelay2), c, fresh);
  mDampingRight += (delayed2 - mDampingRight) * mDampingStep;
  const double d = Allpass<kGuarded>(tank[kAllpass4], len(kAllpass4), kAllpassCoefficient,
                                     mDecayGain * mDampingRight, fresh);
  const double rightEnd = Delay<kGuarded>(tank[kDelay4], len(kDelay4), d, fresh);

  mLeftEnd = leftEnd;
  mRightEnd = rightEnd;

  // The taps read after this sample's writes, so one more place is fresh.
  double left = 0.0;
  double right = 0.0;
  for (std::size_t i = 0; i < 7; ++i) {
    left += kTaps[i].sign *
            tank[static_cast<std::size_t>(kTaps[i].line)].template At<kGuarded>(mTap[i], fresh + 1);
    right += kTaps[i + 7].sign *
             tank[static_cast<std::size_t>(kTaps[i + 7].line)].template At<kGuarded>(mTap[i + 7], fresh + 1);
  }
  outLeft = left * kOutputGain;
  outRight = right * kOutputGain;
}

}  // namespace mv7::dsp
