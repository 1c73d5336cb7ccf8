/*
 * Turns one mono sample into a stereo room reverb. The input passes through three all-pass
 * diffusers in series and is then split two ways. One path writes a short line whose six left and
 * six right taps form the early reflections, which are then low-passed. The other path feeds the
 * shared eight-line feedback network, which makes the tail. Configure sets every length and the
 * guarded span for a rate, and Reset only forgets the lines, so guarded reads give silence until
 * mFresh reaches mSpan.
 */
#include "dsp/effects/RoomCore.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/voice/Clamp.h"
#include "dsp/voice/OnePole.h"

namespace mv7::dsp {

namespace {

constexpr std::array<double, RoomCore::kDiffuserCount> kDiffuserSeconds{0.0007, 0.00885, 0.0217};
constexpr std::array<double, RoomCore::kDiffuserCount> kDiffusionScale{0.5, 0.5, 0.625};
// The first kEarlyTaps entries are the left taps and the next kEarlyTaps are the right, read as i
// and i + kEarlyTaps.
constexpr std::array<double, 2 * RoomCore::kEarlyTaps> kEarlySeconds{
    0.005,  0.0097, 0.0142, 0.0186, 0.0234, 0.0301,   // left
    0.0063, 0.0115, 0.0159, 0.021,  0.0267, 0.0335};  // right
constexpr std::array<double, RoomCore::kLineCount> kLineSeconds{0.019, 0.022, 0.025, 0.028,
                                                                0.031, 0.034, 0.037, 0.041};
constexpr std::array<double, RoomCore::kLineCount> kLfoHz{0.71, 0.83, 0.97, 1.13, 1.27, 1.41, 1.55, 0.89};
constexpr double kEarlyLowPassHz = 9000.0;
constexpr double kInvSqrt6 = 0.40824829046386302;
constexpr double kInvSqrt8 = 0.35355339059327373;
constexpr double kTailGain = 0.5 * 0.35;
constexpr double kEarlyGain = 0.65;

}  // namespace

// Configure runs at 48 kHz with a 1 s decay, so the core has valid lengths and gains before its
// first Prepare.
RoomCore::RoomCore() noexcept : ReverbCoreBase(1.0) { Configure(48000.0); }

void RoomCore::Configure(double sampleRate) noexcept {
  mSampleRate = SanitizeSampleRate(sampleRate);
  int span = 1;
  for (std::size_t i = 0; i < mDiffusers.size(); ++i) {
    mDiffusers[i].length = ReverbLength(mSampleRate, kDiffuserSeconds[i], kMaxDiffuserLength);
    span = std::max(span, mDiffusers[i].length);
  }
  for (std::size_t i = 0; i < mEarlyTap.size(); ++i) {
    mEarlyTap[i] = ReverbLength(mSampleRate, kEarlySeconds[i], kMaxDiffuserLength);
    span = std::max(span, mEarlyTap[i]);
  }
  // A modulated read reaches length + depth, and its interpolation one place further.
  const int longest = mNetwork.Tune(mSampleRate, kLineSeconds, kLfoHz, kMaxLineLength);
  mSpan = std::max(span, longest + static_cast<int>(kModulationDepth) + 2);
  mEarlyStep = CornerStep(kEarlyLowPassHz, mSampleRate);
  DeriveDiffusion();
  DeriveDecay();
  DeriveDamping();
}

// Runs in constant time: zeroing mFresh makes the base run the guarded path, so every read beyond
// the samples written since reads as silence.
void RoomCore::Reset() {
  for (auto& d : mDiffusers) d.line.Forget();
  mEarly.Forget();
  mEarlyLeft = 0.0;
  mEarlyRight = 0.0;
  mNetwork.Forget();
  mFresh = 0;
}

void RoomCore::DeriveDecay() noexcept {
  mFeedback = ReverbDecayGain(kDecayScale * mDecay, kDecayExponent, kMinFeedback, kMaxFeedback);
  // H / sqrt(8) keeps the energy of the mixed lines, so mFeedback alone sets the gain lost per
  // pass.
  mMixGain = mFeedback * kInvSqrt8;
}

void RoomCore::DeriveDamping() noexcept {
  // The curve bends so the upper half of the knob darkens the room faster.
  const double a = std::pow(mDamping, 0.85);
  // Damping 0 gives 8 kHz and 1 gives 200 Hz; 0.5 gives a ≈ 0.555 and a corner of about 1.03 kHz.
  mNetwork.SetDampingCorner(200.0 * std::pow(40.0, 1.0 - a), mSampleRate);  // 8 kHz .. 200 Hz
}

void RoomCore::DeriveDiffusion() noexcept { SetReverbDiffusion(mDiffusers, kDiffusionScale, mDiffusion); }

template <bool kGuarded>
void RoomCore::Run(double x, double& outLeft, double& outRight) noexcept {
  const int fresh = mFresh;
  double d = x;
  for (auto& diffuser : mDiffusers) d = diffuser.template Process<kGuarded>(d, fresh);

  // Early reflections read after this sample's write, so one more place is fresh.
  mEarly.Write(d);
  mEarly.Advance();
  double earlyLeft = 0.0;
  double earlyRight = 0.0;
  for (std::size_t i = 0; i < kEarlyTaps; ++i) {
    earlyLeft += mEarly.template At<kGuarded>(mEarlyTap[i], fresh + 1);
    earlyRight += mEarly.template At<kGuarded>(mEarlyTap[i + kEarlyTaps], fresh + 1);
  }
  // Dividing by sqrt(6) keeps the sum of six taps near the level of one.
  mEarlyLeft += (earlyLeft * kInvSqrt6 - mEarlyLeft) * mEarlyStep;
  mEarlyRight += (earlyRight * kInvSqrt6 - mEarlyRight) * mEarlyStep;

  double damped[kLineCount];
  mNetwork.template Step<kGuarded>(d, kModulationDepth, mMixGain, fresh, damped);

  // Even lines go to the left and odd lines to the right, so the two channels carry different
  // parts of the tail.
  outLeft = (damped[0] + damped[2] + damped[4] + damped[6]) * kTailGain + mEarlyLeft * kEarlyGain;
  outRight = (damped[1] + damped[3] + damped[5] + damped[7]) * kTailGain + mEarlyRight * kEarlyGain;
}

}  // namespace mv7::dsp
