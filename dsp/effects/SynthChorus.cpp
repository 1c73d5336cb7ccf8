#include "dsp/effects/SynthChorus.h"

#include <algorithm>
#include <cmath>

#include "dsp/effects/ChorusShared.h"
#include "dsp/voice/OnePole.h"

namespace mv7::dsp {

namespace {
constexpr const char* kModelTexts[] = {"60", "106"};
constexpr const char* kModeTexts[] = {"I", "II", "I+II"};
}  // namespace

using C = EffectParamInfo::Curve;
const EffectParamMap SynthChorus::kParamMap = {{
    {"Model", "", C::Choice, 0.0, 0.0, kModelTexts},
    {"Mode", "", C::Choice, 0.0, 0.0, kModeTexts},
    {"Width", "", C::Linear, 0.0, 2.0},
    {"Amount", "", C::Linear, 0.0, 1.0},
    {},
    {},
    {},
    {},
}};

namespace {

struct Voicing {
  double rateHz;
  double delaySeconds;
  double depth;
  double wetGain;
  double dryInWetGain;
  double inputGain;
  double inputLowPassHz;
  double outputLowPassHz;
  double widthFactor;
};

// Row = model * 3 + mode.
constexpr std::array<Voicing, 6> kVoicings{{
    {0.51, 0.0072, 0.16, 0.86, 0.92, 1.18, 7200.0, 5200.0, 1.0},   // model 0, I
    {0.86, 0.0067, 0.24, 0.94, 0.90, 1.24, 7200.0, 5200.0, 1.0},   // model 0, II
    {7.1, 0.0058, 0.12, 0.72, 0.95, 1.12, 7600.0, 5600.0, 1.04},   // model 0, I+II
    {0.6, 0.0066, 0.18, 0.88, 0.90, 1.10, 8400.0, 6300.0, 1.08},   // model 1, I
    {1.08, 0.0061, 0.28, 1.00, 0.88, 1.14, 8500.0, 6500.0, 1.14},  // model 1, II
    {6.7, 0.0053, 0.15, 0.80, 0.92, 1.08, 9000.0, 7000.0, 1.16},   // model 1, I+II
}};

constexpr int kMask = SynthChorus::kLineSize - 1;

}  // namespace

SynthChorus::SynthChorus() { DeriveVoicing(); }

void SynthChorus::Prepare(double sampleRate) {
  mSampleRate = SanitizeSampleRate(sampleRate);
  DeriveVoicing();
  Reset();
}

void SynthChorus::Reset() {
  for (Line& line : mLines) {
    line.write = 0;
    line.written = 0;  // the buffer is forgotten, not cleared (ChorusShared.h)
    line.inputLowPass = 0.0;
    line.outputLowPass = 0.0;
  }
  mLfoPhase = 0.0;
}

void SynthChorus::SetParameter(int index, double value) {
  if (index < 0 || index >= kEffectParamCount) return;
  const double v = modfx::Unit(value);
  mValues[index] = v;
  switch (index) {
    case 0: {
      const int model = modfx::RoundChoice(v) > 0 ? 1 : 0;
      if (model != mModel) {
        mModel = model;
        DeriveVoicing();
      }
      break;
    }
    case 1: {
      const int mode = Clamp(modfx::RoundChoice(2.0 * v), 0, 2);
      if (mode != mMode) {
        mMode = mode;
        DeriveVoicing();
      }
      break;
    }
    case 2:
      mWidth = kParamMap[2].ToReal(v);
      DeriveNormalisation();
      break;
    case 3:
      mMix = kParamMap[3].ToReal(v);
      break;
    default:
      break;
  }
}

void SynthChorus::DeriveVoicing() noexcept {
  const Voicing& row = kVoicings[static_cast<std::size_t>(mModel * 3 + mMode)];
  mBaseDelay = mSampleRate * row.delaySeconds;
  mDepth = row.depth;
  mWetGain = row.wetGain;
  mDryInWetGain = row.dryInWetGain;
  mInputGain = row.inputGain;
  mWidthFactor = row.widthFactor;
  mLfoIncrement = modfx::kTwoPi * row.rateHz / mSampleRate;
  mInputCoefficient = CornerStep(row.inputLowPassHz, mSampleRate);
  mOutputCoefficient = CornerStep(row.outputLowPassHz, mSampleRate);
  DeriveNormalisation();
}

void SynthChorus::DeriveNormalisation() noexcept {
  // Keeps the loudest wet-plus-dry sum near unity whatever the width.
  mNormalisation = 1.0 / (mInputGain * mWetGain * std::max(mWidth * mWidthFactor, 1.0) + mDryInWetGain);
}

double SynthChorus::StepLine(Line& line, double x, double lfo) noexcept {
  line.inputLowPass += (x - line.inputLowPass) * mInputCoefficient;
  line.buffer[static_cast<std::size_t>(line.write)] = line.inputLowPass;
  // The sweep scales the clock of the line, so the delay is the base divided by the modulation.
  const double m = Clamp(lfo * mDepth + 1.0, 0.55, 1.55);
  const double delay = Clamp(mBaseDelay / m, 1.0, static_cast<double>(kLineSize - 4));
  if (line.written < kLineSize) ++line.written;
  const double read =
      line.written < kLineSize
          ? modfx::ReadLinearFresh(line.buffer.data(), kMask, line.write, delay, line.write, line.written)
          : modfx::ReadLinear(line.buffer.data(), kMask, line.write, delay);
  line.write = (line.write + 1) & kMask;
  line.outputLowPass += (read - line.outputLowPass) * mOutputCoefficient;
  return line.outputLowPass;
}

void SynthChorus::Process(double& left, double& right) {
  const double t = mLfoPhase / modfx::kTwoPi;
  const double lfo = std::fabs(t - std::floor(t) - 0.5) * 4.0 - 1.0;
  mLfoPhase = modfx::WrapPhase(mLfoPhase + mLfoIncrement);

  const double mono = (left + right) * 0.5;
  const double in = mono * mInputGain;
  const double a = StepLine(mLines[0], in, lfo);
  const double b = StepLine(mLines[1], in, -lfo);

  const double side = (a - b) * 0.5 * mWidth * mWidthFactor;
  const double mid = (a + b) * 0.5;
  const double dry = mono * mDryInWetGain;
  left = ((mid + side) * mWetGain + dry) * mNormalisation * mMix + (1.0 - mMix) * left;
  right = ((mid - side) * mWetGain + dry) * mNormalisation * mMix + (1.0 - mMix) * right;
}

}  // namespace mv7::dsp
