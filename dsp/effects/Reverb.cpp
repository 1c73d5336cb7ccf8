#include "dsp/effects/Reverb.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/voice/Clamp.h"
#include "dsp/voice/OnePole.h"

namespace mv7::dsp {

namespace {
constexpr const char* kModeTexts[] = {"Hall", "Plate", "Room"};
}  // namespace

using C = EffectParamInfo::Curve;
const EffectParamMap Reverb::kParamMap = {{
    {"Mode", "", C::Choice, 0.0, 0.0, kModeTexts},
    {"Pre-Delay", "ms", C::Linear, 0.0, 200.0},
    {"Decay", "s", C::Exponential, 0.3, 100.0 / 3.0},
    {"Damping", "", C::Linear, 0.0, 1.0},
    {"Diffusion", "", C::Linear, 0.0, 1.0},
    {"Tone", "Hz", C::Exponential, 1000.0, 16.0},
    {"Width", "", C::Linear, 0.0, 2.0},
    {"Mix", "", C::Linear, 0.0, 1.0},
}};

namespace {

constexpr double kPreLowPassHz = 9000.0;

double DecaySeconds(double v) noexcept { return Reverb::kParamMap[2].ToReal(v); }  // 0.3 .. 10 s

// One crossfade step towards the target. Landing exactly on it when less than a step (plus
// rounding) remains keeps a full fade at exactly its number of samples.
double Ramp(double gain, double target, double step) noexcept {
  const double remaining = target - gain;
  if (std::fabs(remaining) <= step * (1.0 + 1e-9)) return target;
  return remaining > 0.0 ? gain + step : gain - step;
}

}  // namespace

Reverb::Reverb() noexcept { mPreLowStep = CornerStep(kPreLowPassHz, mSampleRate); }

ReverbCore* Reverb::Core(int mode) noexcept {
  switch (mode) {
    case kHall:
      return mCores.hall.get();
    case kRoom:
      return mCores.room.get();
    default:
      return mCores.plate.get();
  }
}

int Reverb::ModeFromValue(double value) noexcept {
  return Clamp(static_cast<int>(std::lround(2.0 * Clamp(value, 0.0, 1.0))), 0, kModeCount - 1);
}

bool Reverb::HasCore(int mode) const noexcept {
  switch (mode) {
    case kHall:
      return mCores.hall != nullptr;
    case kRoom:
      return mCores.room != nullptr;
    default:
      return mCores.plate != nullptr;
  }
}

void Reverb::TuneCore(ReverbCore& core) const noexcept {
  if (!std::isnan(mValues[2])) core.SetDecay(DecaySeconds(mValues[2]));
  if (!std::isnan(mValues[3])) core.SetDamping(mValues[3]);
  if (!std::isnan(mValues[4])) core.SetDiffusion(mValues[4]);
}

std::unique_ptr<ReverbCore> Reverb::MakeCore(int mode, double sampleRate,
                                             std::span<const double, kEffectParamCount> values) {
  std::unique_ptr<ReverbCore> core;
  if (mode == kHall) {
    core = std::make_unique<HallCore>();
  } else if (mode == kRoom) {
    core = std::make_unique<RoomCore>();
  } else {
    core = std::make_unique<PlateCore>();
  }
  if (!std::isnan(values[2])) core->SetDecay(DecaySeconds(Clamp(values[2], 0.0, 1.0)));
  if (!std::isnan(values[3])) core->SetDamping(Clamp(values[3], 0.0, 1.0));
  if (!std::isnan(values[4])) core->SetDiffusion(Clamp(values[4], 0.0, 1.0));
  core->Prepare(SanitizeSampleRate(sampleRate));
  return core;
}

void Reverb::MakeCoreHere(int mode) {
  if (Core(mode) != nullptr) return;
  std::unique_ptr<ReverbCore> core = MakeCore(mode, mSampleRate, mValues);
  AdoptCore(mode, mSampleRate, core);
}

bool Reverb::AdoptCore(int mode, double sampleRate, std::unique_ptr<ReverbCore>& core) noexcept {
  if (mode < 0 || mode >= kModeCount || core == nullptr || Core(mode) != nullptr || sampleRate != mSampleRate)
    return false;
  TuneCore(*core);  // values sent since the core was made
  switch (mode) {
    case kHall:
      mCores.hall.reset(static_cast<HallCore*>(core.release()));
      break;
    case kRoom:
      mCores.room.reset(static_cast<RoomCore*>(core.release()));
      break;
    default:
      mCores.plate.reset(static_cast<PlateCore*>(core.release()));
      break;
  }
  if (mMissingMode == mode) {
    mMissingMode = -1;
    SwitchMode(mode);
  }
  return true;
}

void Reverb::Prepare(double sampleRate) {
  mSampleRate = SanitizeSampleRate(sampleRate);
  mPreLowStep = CornerStep(kPreLowPassHz, mSampleRate);
  mFadeStep = 1.0 / std::max(1.0, std::floor(kCrossfadeSeconds * mSampleRate + 0.5));
  mPrepared = true;
  for (int m = 0; m < kModeCount; ++m) {
    if (ReverbCore* core = Core(m)) core->Prepare(mSampleRate);
  }
  // Prepare may allocate: the mode playing, and one still waiting for its core, get theirs.
  MakeCoreHere(mMode);
  if (mMissingMode >= 0) MakeCoreHere(mMissingMode);
  // Values in samples or tied to the rate follow it without the slot values being sent again.
  DerivePreDelay();
  DeriveTone();
  if (!std::isnan(mValues[3])) {
    for (int m = 0; m < kModeCount; ++m)
      if (ReverbCore* core = Core(m)) core->SetDamping(mValues[3]);
  }
  Reset();
}

void Reverb::Reset() {
  ClearState();
  for (int m = 0; m < kModeCount; ++m)
    if (ReverbCore* core = Core(m)) core->Reset();
  mGain = mTarget;
}

void Reverb::ClearState() noexcept {
  mPreWrite = 0;
  mPreFresh = 0;
  mPreLow = 0.0;
  mToneLeft = 0.0;
  mToneRight = 0.0;
}

void Reverb::SetParameter(int index, double value) {
  if (index < 0 || index >= kEffectParamCount) return;
  const double v = Clamp(value, 0.0, 1.0);
  mValues[static_cast<std::size_t>(index)] = v;
  ApplyParameter(index, v);
}

void Reverb::ApplyParameter(int index, double v) noexcept {
  switch (index) {
    case 0: {
      const int mode = ModeFromValue(v);
      if (!mPrepared) {
        // No core exists before the first Prepare, which makes this mode's.
        mMode = mode;
        mTarget.fill(0.0);
        mTarget[static_cast<std::size_t>(mode)] = 1.0;
        mGain = mTarget;
      } else if (mode == mMode) {
        mMissingMode = -1;  // back to the mode playing: nothing is awaited any more
      } else if (Core(mode) != nullptr) {
        mMissingMode = -1;
        SwitchMode(mode);
      } else if (mMakesCores) {
        MakeCoreHere(mode);
        SwitchMode(mode);
      } else {
        mMissingMode = mode;  // the owner hands the core over; the current mode sounds until then
      }
      break;
    }
    case 1:
      DerivePreDelay();
      break;
    case 2:
      for (int m = 0; m < kModeCount; ++m)
        if (ReverbCore* core = Core(m)) core->SetDecay(DecaySeconds(v));
      break;
    case 3:
      for (int m = 0; m < kModeCount; ++m)
        if (ReverbCore* core = Core(m)) core->SetDamping(v);
      break;
    case 4:
      for (int m = 0; m < kModeCount; ++m)
        if (ReverbCore* core = Core(m)) core->SetDiffusion(v);
      break;
    case 5:
      DeriveTone();
      break;
    case 6:
      mWidth = kParamMap[6].ToReal(v);
      break;
    case 7:
      mMix = v;
      mDry = std::cos(v * std::numbers::pi / 2.0);
      mWet = std::sin(v * std::numbers::pi / 2.0);
      break;
    default:
      break;
  }
}

void Reverb::SwitchMode(int mode) noexcept {
  // A core that is silent may still hold a tail from long ago; one that is fading out is heard
  // now, and switching back to it must continue from where it is.
  if (mGain[static_cast<std::size_t>(mode)] <= 0.0) Core(mode)->Reset();
  mTarget.fill(0.0);
  mTarget[static_cast<std::size_t>(mode)] = 1.0;
  mMode = mode;
}

void Reverb::DerivePreDelay() noexcept {
  const double v = mValues[1];
  if (std::isnan(v)) return;  // never set: no pre-delay
  mPreDelay = std::min(kMaxPreDelaySamples, kParamMap[1].ToReal(v) * 0.001 * mSampleRate);
}

void Reverb::DeriveTone() noexcept {
  const double v = mValues[5];
  if (std::isnan(v)) return;  // never set: the tone filter stays open
  mToneStep = CornerStep(kParamMap[5].ToReal(v), mSampleRate);
}

void Reverb::Process(double& left, double& right) {
  if (!mPrepared) return;  // no core yet: the samples pass untouched
  // Pre-delay: write, then read `mPreDelay` behind the place just written (0 = this sample).
  mPreLine[mPreWrite] = 0.5 * (left + right);
  const int fresh = mPreFresh;
  const int whole = static_cast<int>(mPreDelay);
  const double frac = mPreDelay - static_cast<double>(whole);
  const double a = whole <= fresh ? mPreLine[static_cast<std::uint16_t>(mPreWrite - whole)] : 0.0;
  const double b = whole + 1 <= fresh ? mPreLine[static_cast<std::uint16_t>(mPreWrite - whole - 1)] : 0.0;
  ++mPreWrite;
  if (fresh < kPreDelaySize) mPreFresh = fresh + 1;
  mPreLow += (a + (b - a) * frac - mPreLow) * mPreLowStep;
  const double e = mPreLow;

  std::array<double, kModeCount> coreLeft{};
  std::array<double, kModeCount> coreRight{};
  // Direct calls on the concrete cores, so the per-sample call needs no virtual dispatch.
  // A mode without a core has neither gain nor target.
  if (mGain[kHall] > 0.0 || mTarget[kHall] > 0.0) mCores.hall->Process(e, coreLeft[kHall], coreRight[kHall]);
  if (mGain[kPlate] > 0.0 || mTarget[kPlate] > 0.0)
    mCores.plate->Process(e, coreLeft[kPlate], coreRight[kPlate]);
  if (mGain[kRoom] > 0.0 || mTarget[kRoom] > 0.0) mCores.room->Process(e, coreLeft[kRoom], coreRight[kRoom]);

  double wetLeft = 0.0;
  double wetRight = 0.0;
  for (std::size_t i = 0; i < kModeCount; ++i) {
    mGain[i] = Ramp(mGain[i], mTarget[i], mFadeStep);
    wetLeft += mGain[i] * coreLeft[i];
    wetRight += mGain[i] * coreRight[i];
  }

  mToneLeft += (wetLeft - mToneLeft) * mToneStep;
  mToneRight += (wetRight - mToneRight) * mToneStep;
  const double side = (mToneLeft - mToneRight) * 0.5 * mWidth;
  const double mid = (mToneLeft + mToneRight) * 0.5;
  left = (mid + side) * mWet + left * mDry;
  right = (mid - side) * mWet + right * mDry;
}

}  // namespace mv7::dsp
