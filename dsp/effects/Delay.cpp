#include "dsp/effects/Delay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/voice/Clamp.h"
#include "dsp/voice/OnePole.h"

namespace mv7::dsp {

namespace {
constexpr const char* kModeTexts[] = {"Sync", "Free"};
constexpr const char* kStereoTexts[] = {"Mono", "Ping-Pong"};
}  // namespace

using C = EffectParamInfo::Curve;
const EffectParamMap Delay::kParamMap = {{
    {"Mode", "", C::Choice, 0.0, 0.0, kModeTexts},
    {"Time", "", C::Choice, 0.0, 0.0, kNoteDivisionTexts},
    {"Time", "ms", C::Exponential, 1.0, 2000.0},
    {"Stereo", "", C::Choice, 0.0, 0.0, kStereoTexts},
    {"Feedback", "", C::Linear, 0.0, 0.95},
    {"Tone", "Hz", C::Exponential, 500.0, 36.0},
    {"Width", "", C::Linear, 0.0, 2.0},
    {"Mix", "", C::Linear, 0.0, 1.0},
}};

namespace {
constexpr double kHalfPi = std::numbers::pi / 2.0;
}

void Delay::Prepare(double sampleRate) {
  mSampleRate = SanitizeSampleRate(sampleRate);
  mLineLength = std::max(64, static_cast<int>(std::ceil(kLineSeconds * mSampleRate)));
  // assign keeps the capacity when the length does not grow: a second Prepare at the same rate
  // takes no memory.
  mLeftLine.assign(static_cast<std::size_t>(mLineLength), 0.0);
  mRightLine.assign(static_cast<std::size_t>(mLineLength), 0.0);
  mCrossfadeLength = std::max(1, static_cast<int>(kCrossfadeSeconds * mSampleRate));
  // The tone corner is the only value tied to the rate; a reset that prepares again without
  // resending the slot values must not leave it tuned to the old rate.
  UpdateToneCoefficient();
  UpdateDelayTime(false);
  mWriteIndex = 0;
  mWritten = 0;
  mToneLeft = 0.0;
  mToneRight = 0.0;
}

void Delay::Reset() {
  // The lines are forgotten, not cleared: two 2.5 s lines at a high rate take megabytes, and a
  // bypass or a reset on the audio thread must cost the same at any rate.
  mWriteIndex = 0;
  mWritten = 0;
  mToneLeft = 0.0;
  mToneRight = 0.0;
  mPreviousDelay = mCurrentDelay;
  mCrossfadeCounter = mCrossfadeLength;
}

void Delay::SetParameter(int index, double value) {
  if (index < 0 || index >= kEffectParamCount) return;
  const double v = Clamp(value, 0.0, 1.0);
  mValues[static_cast<std::size_t>(index)] = v;
  ApplyParameter(index, v);
  const bool retime = index == 0 || (index == 1 && mMode == 0) || (index == 2 && mMode == 1);
  if (retime) UpdateDelayTime(true);
}

void Delay::ApplyParameter(int index, double v) noexcept {
  switch (index) {
    case 0:
      mMode = std::round(v) > 0.0 ? 1 : 0;
      break;
    case 1:
      mDivision = Clamp(static_cast<int>(std::round(11.0 * v)), 0, kDivisionCount - 1);
      break;
    case 2:
      mFreeMs = kParamMap[2].ToReal(v);
      break;
    case 3:
      mPingPong = std::round(v) > 0.0 ? 1 : 0;
      break;
    case 4:
      mFeedback = kParamMap[4].ToReal(v);
      break;
    case 5:
      UpdateToneCoefficient();
      break;
    case 6:
      mWidth = kParamMap[6].ToReal(v);
      break;
    case 7:
      mMix = v;
      mDryGain = std::cos(v * kHalfPi);
      mWetGain = std::sin(v * kHalfPi);
      break;
    default:
      break;
  }
}

void Delay::UpdateToneCoefficient() noexcept {
  const double v = mValues[5];
  if (std::isnan(v)) return;  // never set: keep the construction default (no filtering)
  const double hz = kParamMap[5].ToReal(v);
  mToneCoefficient = CornerStep(hz, mSampleRate);
}

void Delay::SetTempo(double bpm) {
  if (!(bpm > 0.0) || std::fabs(bpm - mTempo) <= 1e-6) return;  // also refuses NaN
  mTempo = bpm;
  if (mMode == 0) UpdateDelayTime(true);
}

void Delay::UpdateDelayTime(bool crossfade) noexcept {
  double seconds;
  if (mMode == 1) {
    seconds = mFreeMs / 1000.0;
  } else {
    const double tempo = mTempo > 0.0 ? mTempo : 120.0;
    seconds =
        60.0 / tempo * kDivisionBeats[static_cast<std::size_t>(Clamp(mDivision, 0, kDivisionCount - 1))];
  }
  // Keep room for the interpolation's second tap and never read the sample being written.
  const double longest = mLineLength < 5 ? 1.0 : static_cast<double>(mLineLength - 4);
  const double d = std::max(1.0, std::min(seconds * mSampleRate, longest));
  if (crossfade && mCrossfadeLength > 0) {
    if (std::fabs(d - mCurrentDelay) < 1.0) return;
    mPreviousDelay = mCurrentDelay;
    mCurrentDelay = d;
    mCrossfadeCounter = 0;
  } else {
    mPreviousDelay = d;
    mCurrentDelay = d;
    mCrossfadeCounter = mCrossfadeLength;
  }
}

double Delay::Read(const std::vector<double>& line, double delay) const noexcept {
  double position = static_cast<double>(mWriteIndex) - delay;
  if (position < 0.0) position += static_cast<double>(mLineLength);
  int i = static_cast<int>(position);
  const double fraction = position - static_cast<double>(i);
  if (i >= mLineLength) i -= mLineLength;  // rounding at the top edge
  const int next = i + 1 == mLineLength ? 0 : i + 1;
  const double* data = line.data();
  if (mWritten < mLineLength) {
    // A place not written since the reset reads as the silence a cleared line would hold. The
    // place about to be written holds the oldest sample, `mLineLength` places back.
    const auto fresh = [&](int index) {
      int age = mWriteIndex - index;
      if (age <= 0) age += mLineLength;
      return age <= mWritten ? data[index] : 0.0;
    };
    const double a = fresh(i);
    return a + (fresh(next) - a) * fraction;
  }
  return data[i] + (data[next] - data[i]) * fraction;
}

void Delay::Process(double& left, double& right) {
  if (mLineLength == 0) return;  // never prepared

  double a;
  double b;
  if (mCrossfadeCounter < mCrossfadeLength) {
    const double theta =
        static_cast<double>(mCrossfadeCounter) / static_cast<double>(mCrossfadeLength) * kHalfPi;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    a = Read(mLeftLine, mPreviousDelay) * c + Read(mLeftLine, mCurrentDelay) * s;
    b = Read(mRightLine, mPreviousDelay) * c + Read(mRightLine, mCurrentDelay) * s;
    ++mCrossfadeCounter;
  } else {
    a = Read(mLeftLine, mCurrentDelay);
    b = Read(mRightLine, mCurrentDelay);
  }

  // The tone filter sits in the feedback path only: it darkens the repeats, not the first echo.
  mToneLeft += (a - mToneLeft) * mToneCoefficient;
  mToneRight += (b - mToneRight) * mToneCoefficient;

  const double x = (left + right) * 0.5;
  const auto w = static_cast<std::size_t>(mWriteIndex);
  if (mPingPong != 0) {
    // The input enters the left line only; each repeat crosses to the other side.
    mLeftLine[w] = x + mToneRight * mFeedback;
    mRightLine[w] = mToneLeft * mFeedback;
  } else {
    mLeftLine[w] = x + mToneLeft * mFeedback;
    mRightLine[w] = x + mToneRight * mFeedback;
  }
  mWriteIndex = mWriteIndex + 1 == mLineLength ? 0 : mWriteIndex + 1;
  if (mWritten < mLineLength) ++mWritten;

  const double mid = (a + b) * 0.5;
  const double side = (a - b) * 0.5 * mWidth;
  left = (mid + side) * mWetGain + left * mDryGain;
  right = (mid - side) * mWetGain + right * mDryGain;
}

}  // namespace mv7::dsp
