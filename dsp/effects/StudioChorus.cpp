#include "dsp/effects/StudioChorus.h"

#include <algorithm>
#include <cmath>

#include "dsp/effects/ChorusShared.h"
#include "dsp/voice/OnePole.h"

namespace mv7::dsp {

namespace {
constexpr const char* kModeTexts[] = {"1", "2", "3", "4"};
}  // namespace

using C = EffectParamInfo::Curve;
const EffectParamMap StudioChorus::kParamMap = {{
    {"Mode", "", C::Choice, 0.0, 0.0, kModeTexts},
    {"Width", "", C::Linear, 0.0, 2.0},
    {},
    {},
    {},
    {},
    {},
    {},
}};

namespace {

struct Mode {
  double delaySeconds;
  double depthSeconds;
  double rateHz;
};

// Mode 3 reuses the mode 2 row; only its wet gain differs.
constexpr std::array<Mode, 4> kModes{{
    {0.01, 0.002, 0.25},
    {0.0075, 0.0025, 0.25},
    {0.0075, 0.0015, 0.5},
    {0.0075, 0.0015, 0.5},
}};

constexpr int kMask = StudioChorus::kLineSize - 1;
constexpr double kLongestDelay = StudioChorus::kLineSize - 4;  // room for the interpolation
constexpr double kCompressGain = 1.18;
constexpr double kCompressAmount = 1.6;

}  // namespace

StudioChorus::StudioChorus() { Prepare(48000.0); }

void StudioChorus::Prepare(double sampleRate) {
  mSampleRate = SanitizeSampleRate(sampleRate);
  mHighPassCoefficient = CornerPole(80.0, mSampleRate);
  mLowPassCoefficient = CornerStep(9000.0, mSampleRate);
  mAttackCoefficient = TimeConstantPole(mSampleRate * 0.003);
  mReleaseCoefficient = TimeConstantPole(mSampleRate * 0.09);
  DeriveMode();
  Reset();
}

void StudioChorus::Reset() {
  for (Channel& channel : mChannels) {
    channel.write = 0;
    channel.written = 0;  // the buffer is forgotten, not cleared (ChorusShared.h)
    channel.highPassX1 = 0.0;
    channel.highPassY1 = 0.0;
    channel.lowPass = 0.0;
    channel.outputLowPass = 0.0;
    channel.envelope = 0.0;
  }
  mLfoPhase = 0.0;
}

void StudioChorus::SetParameter(int index, double value) {
  if (index < 0 || index >= kEffectParamCount) return;
  const double v = modfx::Unit(value);
  mValues[index] = v;
  if (index == 0) {
    const int mode = Clamp(modfx::RoundChoice(3.0 * v), 0, 3);
    if (mode != mMode) {
      mMode = mode;
      DeriveMode();
    }
  } else if (index == 1) {
    mWidth = kParamMap[1].ToReal(v);
  }
}

void StudioChorus::DeriveMode() noexcept {
  const Mode& row = kModes[static_cast<std::size_t>(mMode)];
  // At absurd rates the base delay would pass the end of the line; hold it at the last usable
  // sample (the depth is then 0) instead of reading wrapped-around history.
  mBaseDelay = std::min(mSampleRate * row.delaySeconds, kLongestDelay);
  mDepth = std::min(std::max(kLineSize - mBaseDelay - 4.0, 0.0), mSampleRate * row.depthSeconds);
  mLfoIncrement = modfx::kTwoPi * row.rateHz / mSampleRate;
  mWetGain = std::pow(10.0, (mMode == 3 ? -5.5 : -10.0) / 20.0);
}

double StudioChorus::StepChannel(Channel& c, double x, double delay) noexcept {
  const double y = (x + c.highPassY1 - c.highPassX1) * mHighPassCoefficient;  // 80 Hz high-pass
  c.highPassX1 = x;
  c.highPassY1 = y;
  c.lowPass += (y - c.lowPass) * mLowPassCoefficient;

  const double level = std::fabs(c.lowPass);
  const double k = level > c.envelope ? mAttackCoefficient : mReleaseCoefficient;
  c.envelope = (1.0 - k) * level + k * c.envelope;
  const double gain = std::sqrt(1.0 + kCompressAmount * c.envelope);

  c.buffer[static_cast<std::size_t>(c.write)] = c.lowPass * kCompressGain / gain;
  if (c.written < kLineSize) ++c.written;
  const double read =
      c.written < kLineSize
          ? modfx::ReadLinearFresh(c.buffer.data(), kMask, c.write, std::max(delay, 1.0), c.write, c.written)
          : modfx::ReadLinear(c.buffer.data(), kMask, c.write, std::max(delay, 1.0));
  c.write = (c.write + 1) & kMask;

  c.outputLowPass += (read - c.outputLowPass) * mLowPassCoefficient;
  return c.outputLowPass * gain / kCompressGain;
}

void StudioChorus::Process(double& left, double& right) {
  const double lfo = (2.0 / modfx::kPi) * std::asin(std::sin(mLfoPhase)) * mDepth;
  mLfoPhase = modfx::WrapPhase(mLfoPhase + mLfoIncrement);

  const double a = StepChannel(mChannels[0], left, mBaseDelay + lfo);
  const double b = StepChannel(mChannels[1], right, mBaseDelay - lfo);
  const double mid = (a + b) * 0.5 * 0.8;
  const double side = (a - b) * 0.5 * mWidth * 1.8;
  left = (mid + side) * mWetGain + left;
  right = (mid - side) * mWetGain + right;
}

}  // namespace mv7::dsp
