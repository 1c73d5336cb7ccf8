/*
 * Implements the flanger: SetParameter maps each slot value through kParamMap into hertz, octaves,
 * milliseconds or a switch and keeps the per-sample values derived from them current, Prepare
 * recomputes those derived values for a new sample rate, and Process runs one stereo sample
 * through both delay lines.
 */
#include "dsp/effects/Flanger.h"

#include <cmath>

#include "dsp/voice/FastTanh.h"
#include "dsp/voice/OnePole.h"

namespace mv7::dsp {

namespace {
constexpr const char* kStereoTexts[] = {"Mono", "Stereo"};
constexpr const char* kColourTexts[] = {"Normal", "Inv"};
constexpr const char* kTzfTexts[] = {"Off", "On"};
}  // namespace

using C = EffectParamInfo::Curve;
// Rate is 0.05 × 160^v, 0.05 Hz at 0 to 8 Hz at 1 (0.63 Hz at 0.5); Manual is 0.5 × 24^v, 0.5 to
// 12 ms (about 2.45 ms at 0.5).
const EffectParamMap Flanger::kParamMap = {{
    {"Rate", "Hz", C::Exponential, 0.05, 160.0},
    {"Depth", "oct", C::Linear, 0.0, 2.0},
    {"Feedback", "", C::Linear, 0.0, 0.97},
    {"Manual", "ms", C::Exponential, 0.5, 24.0},
    {"Stereo", "", C::Choice, 0.0, 0.0, kStereoTexts},
    {"Mix", "", C::Linear, 0.0, 1.0},
    {"Color", "", C::Choice, 0.0, 0.0, kColourTexts},
    {"TZF", "", C::Choice, 0.0, 0.0, kTzfTexts},
}};

namespace {

// Works because kLineSize is a power of two: index 16384 wraps to 0.
constexpr int kMask = Flanger::kLineSize - 1;

}  // namespace

Flanger::Flanger() { Prepare(48000.0); }

void Flanger::Prepare(double sampleRate) {
  mSampleRate = SanitizeSampleRate(sampleRate);
  // Rate and Manual are kept in hertz and milliseconds, so only these sample-based values change.
  mLfoIncrement = mRateHz * modfx::kTwoPi / mSampleRate;
  mManualSamples = mManualMs * 0.001 * mSampleRate;
  mHighPassCoefficient = CornerPole(100.0, mSampleRate);
  mLowPassCoefficient = CornerStep(9000.0, mSampleRate);
  Reset();
}

void Flanger::Reset() {
  mWrite = 0;
  mWritten = 0;  // the lines are forgotten, not cleared (ChorusShared.h)
  mLastLeft = 0.0;
  mLastRight = 0.0;
  mLeftFeedback.Clear();
  mRightFeedback.Clear();
  mLeftPhase = 0.0;
  // In stereo the right LFO restarts half a turn from the left.
  mRightPhase = mStereo ? modfx::kPi : 0.0;
}

void Flanger::SetParameter(int index, double value) {
  if (index < 0 || index >= kEffectParamCount) return;
  const double v = modfx::Unit(value);
  mValues[index] = v;
  switch (index) {
    case 0:
      mRateHz = kParamMap[0].ToReal(v);
      // At 0.63 Hz and 48 kHz the phase advances about 8.3e-5 radians per sample.
      mLfoIncrement = mRateHz * modfx::kTwoPi / mSampleRate;
      break;
    case 1:
      mDepth = kParamMap[1].ToReal(v);
      break;
    case 2:
      mFeedback = kParamMap[2].ToReal(v);
      break;
    case 3:
      mManualMs = kParamMap[3].ToReal(v);
      // About 2.45 ms at 48 kHz is about 118 samples.
      mManualSamples = mManualMs * 0.001 * mSampleRate;
      break;
    case 4: {
      const int stereo = modfx::RoundChoice(v) > 0 ? 1 : 0;
      if (stereo != mStereo) {
        mStereo = stereo;
        // The right LFO moves only on a change, offset from the left one's current phase, so the
        // left sweep goes on unbroken.
        mRightPhase = modfx::WrapPhase(mLeftPhase + (stereo ? modfx::kPi : 0.0));
      }
      break;
    }
    case 5:
      mMix = v;
      break;
    case 6:
      mColour = v >= 0.5 ? -1.0 : 1.0;
      break;
    case 7:
      mThroughZero = v >= 0.5 ? 1 : 0;
      break;
    default:
      break;
  }
}

void Flanger::Process(double& left, double& right) {
  const double delayLeft =
      Clamp(mManualSamples * std::exp2(modfx::TrianglePhase(mLeftPhase) * mDepth), kMinDelay, kMaxDelay);
  const double delayRight =
      Clamp(mManualSamples * std::exp2(modfx::TrianglePhase(mRightPhase) * mDepth), kMinDelay, kMaxDelay);
  mLeftPhase = modfx::WrapPhase(mLeftPhase + mLfoIncrement);
  mRightPhase = modfx::WrapPhase(mRightPhase + mLfoIncrement);

  const double feedLeft =
      FastTanh(mLeftFeedback.Tick(mLastLeft, mHighPassCoefficient, mLowPassCoefficient) * mFeedback);
  const double feedRight =
      FastTanh(mRightFeedback.Tick(mLastRight, mHighPassCoefficient, mLowPassCoefficient) * mFeedback);
  const auto w = static_cast<std::size_t>(mWrite);
  mLeftLine[w] = feedLeft * mColour + left;
  mRightLine[w] = feedRight * mColour + right;
  if (mWritten < kLineSize) ++mWritten;
  // Until every place is written after a reset, reads go through the fresh reader with the written
  // count, since unwritten places still hold samples from before the reset.
  const bool fresh = mWritten < kLineSize;
  const auto read = [&](const std::array<double, kLineSize>& line, double delay) {
    return fresh ? modfx::ReadCubicFresh(line.data(), kLineSize, mWrite, delay, mWrite, mWritten)
                 : modfx::ReadCubic(line.data(), kLineSize, mWrite, delay);
  };

  const double readLeft = read(mLeftLine, delayLeft);
  const double readRight = read(mRightLine, delayRight);
  mLastLeft = readLeft;
  mLastRight = readRight;

  double referenceLeft = left;
  double referenceRight = right;
  if (mThroughZero) {
    const double fixed = Clamp(mManualSamples, kMinDelay, kMaxDelay);
    referenceLeft = read(mLeftLine, fixed);
    referenceRight = read(mRightLine, fixed);
  }
  // Advanced only after every read, so delays count from the sample just written.
  mWrite = (mWrite + 1) & kMask;

  // Mix 1, Normal, TZF off gives (tap + dry) / 2; with TZF the reference is the tap at the Manual
  // delay.
  left = (mColour * readLeft + referenceLeft) * 0.5 * mMix + (1.0 - mMix) * left;
  right = (mColour * readRight + referenceRight) * 0.5 * mMix + (1.0 - mMix) * right;
}

}  // namespace mv7::dsp
