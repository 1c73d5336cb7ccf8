#include "dsp/effects/PitchChorus.h"

#include <algorithm>
#include <cmath>

#include "dsp/effects/ChorusShared.h"
#include "dsp/voice/OnePole.h"

namespace mv7::dsp {

using C = EffectParamInfo::Curve;
const EffectParamMap PitchChorus::kParamMap = {{
    {"Pitch A", "cents", C::Linear, -50.0, 100.0},
    {"Pitch B", "cents", C::Linear, -50.0, 100.0},
    {"Delay A", "ms", C::Linear, 0.0, 500.0},
    {"Delay B", "ms", C::Linear, 0.0, 500.0},
    {"Mod Depth", "", C::Linear, 0.0, 1.0},
    {"Mod Rate", "Hz", C::Exponential, 0.05, 120.0},
    {"Feedback", "", C::Linear, 0.0, 0.7},
    {"Mix", "", C::Linear, 0.0, 1.0},
}};

namespace {

constexpr double kMaxModSeconds = 0.002;
constexpr double kMaxDelaySeconds = 0.5;
constexpr int kLineSpare = 4160;  // grain travel, interpolation and headroom beyond the delays
constexpr double kGrainStep = 1.0 / PitchChorus::kGrainLength;

}  // namespace

void PitchChorus::Prepare(double sampleRate) {
  mSampleRate = SanitizeSampleRate(sampleRate);
  const std::size_t needed =
      static_cast<std::size_t>(static_cast<int>(kMaxModSeconds * mSampleRate) +
                               static_cast<int>(kMaxDelaySeconds * mSampleRate) + kLineSpare);
  for (Element& e : mElements)
    if (e.line.size() < needed) e.line.resize(needed);
  mFeedbackCoefficient = CornerStep(6000.0, mSampleRate);
  DeriveModulation();
  DeriveOffset(0);
  DeriveOffset(1);
  Reset();
}

void PitchChorus::Reset() {
  for (std::size_t i = 0; i < mElements.size(); ++i) {
    Element& e = mElements[i];
    e.write = 0;
    e.written = 0;  // the line is forgotten, not cleared (ChorusShared.h)
    e.g1 = 0.0;
    e.g2 = 0.5;
    e.d1 = kGrainCentre;
    e.d2 = kGrainCentre;
    e.lfoPhase = i == 0 ? 0.0 : modfx::kPi;
    e.lastOutput = 0.0;
    e.feedbackLowPass = 0.0;
  }
}

void PitchChorus::SetParameter(int index, double value) {
  if (index < 0 || index >= kEffectParamCount) return;
  const double v = modfx::Unit(value);
  mValues[index] = v;
  switch (index) {
    case 0:
    case 1: {
      const int which = index;
      mPitchCents[which] = kParamMap[index].ToReal(v);
      mElements[static_cast<std::size_t>(which)].ratio = std::exp2(mPitchCents[which] / 1200.0);
      break;
    }
    case 2:
    case 3:
      mDelayMs[index - 2] = kParamMap[index].ToReal(v);
      DeriveOffset(index - 2);
      break;
    case 4:
      mModDepth = v;
      DeriveModulation();
      break;
    case 5:
      mModRateHz = kParamMap[5].ToReal(v);
      DeriveModulation();
      break;
    case 6:
      mFeedback = kParamMap[6].ToReal(v);
      break;
    case 7:
      mMix = v;
      mWetGain = std::sin(v * (modfx::kPi * 0.5));  // equal-power crossfade
      mDryGain = std::cos(v * (modfx::kPi * 0.5));
      break;
    default:
      break;
  }
}

void PitchChorus::DeriveOffset(int element) noexcept {
  Element& e = mElements[static_cast<std::size_t>(element)];
  // Leaves room for the grain delays and the interpolation behind the offset.
  const double room = std::max(static_cast<double>(e.line.size()) - 4096.0 - 16.0, 0.0);
  e.offset = std::min(room, mDelayMs[element] * 0.001 * mSampleRate);
}

void PitchChorus::DeriveModulation() noexcept {
  mLfoIncrement = modfx::kTwoPi * mModRateHz / mSampleRate;
  mDepthSamples = mModDepth * kMaxModSeconds * mSampleRate;
}

double PitchChorus::StepElement(Element& e, double x, double modulation) noexcept {
  const int length = static_cast<int>(e.line.size());
  e.feedbackLowPass += (e.lastOutput - e.feedbackLowPass) * mFeedbackCoefficient;
  e.line[static_cast<std::size_t>(e.write)] = e.feedbackLowPass * mFeedback + x;
  if (e.written < length) ++e.written;

  // A ratio above 1 shortens the delay while the grain plays, so it reads faster than written.
  e.g1 += kGrainStep;
  e.d1 -= e.ratio - 1.0;
  if (e.g1 >= 1.0) {
    e.g1 -= 1.0;
    e.d1 = kGrainCentre;
  }
  e.g2 += kGrainStep;
  e.d2 -= e.ratio - 1.0;
  if (e.g2 >= 1.0) {
    e.g2 -= 1.0;
    e.d2 = kGrainCentre;
  }

  // Only a rate far above any audio rate could sweep a tap past the newest sample; the clamp
  // keeps every read on written samples.
  const double longest = static_cast<double>(length - 3);
  const double distance1 = Clamp(e.d1 + modulation + e.offset, 2.0, longest);
  const double distance2 = Clamp(e.d2 + modulation + e.offset, 2.0, longest);
  const bool fresh = e.written < length;
  const double read1 =
      fresh ? modfx::ReadCubicFresh(e.line.data(), length, e.write, distance1, e.write, e.written)
            : modfx::ReadCubic(e.line.data(), length, e.write, distance1);
  const double read2 =
      fresh ? modfx::ReadCubicFresh(e.line.data(), length, e.write, distance2, e.write, e.written)
            : modfx::ReadCubic(e.line.data(), length, e.write, distance2);

  const double out = read1 * std::sin(modfx::kPi * e.g1) + read2 * std::sin(modfx::kPi * e.g2);
  e.lastOutput = out;
  e.write = e.write + 1 == length ? 0 : e.write + 1;
  return out;
}

void PitchChorus::Process(double& left, double& right) {
  if (mElements[0].line.empty()) return;  // never prepared: no line to run on

  Element& a = mElements[0];
  Element& b = mElements[1];
  const double x = (left + right) * 0.5;
  const double modA = std::sin(a.lfoPhase) * mDepthSamples;
  const double modB = std::sin(b.lfoPhase) * mDepthSamples;
  a.lfoPhase = modfx::WrapPhase(a.lfoPhase + mLfoIncrement);
  b.lfoPhase = modfx::WrapPhase(b.lfoPhase + mLfoIncrement);

  const double wetA = StepElement(a, x, modA);
  const double wetB = StepElement(b, x, modB);

  left = mWetGain * wetA + mDryGain * left;
  right = mWetGain * wetB + mDryGain * right;
}

}  // namespace mv7::dsp
