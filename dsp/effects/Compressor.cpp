/*
 * Each Process call takes the louder of the two channels as one detector level in dB, turns it
 * into a target reduction with StaticReductionDb, smooths that with attack/release poles, applies
 * make-up gain, colours the result by mode and blends it with the dry input. SetParameter maps
 * normalised values through kParamMap and rebuilds the time coefficients when attack or release
 * changes. Prepare must run for each new rate, since every coefficient is in samples; the
 * constructor prepares at 48 kHz.
 */
#include "dsp/effects/Compressor.h"

#include <algorithm>
#include <cmath>

#include "dsp/voice/Clamp.h"
#include "dsp/voice/OnePole.h"

namespace mv7::dsp {

namespace {
constexpr const char* kModeTexts[] = {"Clean", "Opto", "FET", "Vari-Mu"};
}  // namespace

using C = EffectParamInfo::Curve;
const EffectParamMap Compressor::kParamMap = {{
    {"Thresh", "dB", C::Linear, -60.0, 60.0},
    {"Ratio", "", C::Squared, 1.0, 19.0},
    {"Attack", "ms", C::Exponential, 0.1, 2000.0},
    {"Release", "ms", C::Exponential, 5.0, 200.0},
    {"Mix", "", C::Linear, 0.0, 1.0},
    {"Mode", "", C::Choice, 0.0, 0.0, kModeTexts},
    {"Knee", "dB", C::Linear, 0.0, 24.0},
    {},
}};

namespace {

// One-pole coefficient for a time constant of t samples; below one sample it follows at once.
double TimeCoefficient(double samples) noexcept { return TimeConstantPole(std::max(samples, 1.0)); }

constexpr double kDbPerNeper = 8.6858896380650366;   // 20 / ln 10
constexpr double kNeperPerDb = 0.11512925464970229;  // ln 10 / 20

// The FET character's offset moves the tanh off its centre; subtracting its value at the offset
// keeps silence at zero.
const double kFetBias = std::tanh(0.096);

}  // namespace

Compressor::Compressor() { Prepare(48000.0); }

void Compressor::UpdateTimeCoefficients() noexcept {
  // Milliseconds to samples: 10 ms at 48 kHz is 480 samples.
  const double attack = mAttackMs * 0.001 * mSampleRate;
  const double release = mReleaseMs * 0.001 * mSampleRate;
  mAttackCoefficient = TimeCoefficient(attack);
  mReleaseCoefficient = TimeCoefficient(release);
  // The opto stage's release spans 5 to 15 times the set release.
  mFastReleaseCoefficient = TimeCoefficient(5.0 * release);
  mSlowReleaseCoefficient = TimeCoefficient(15.0 * release);
}

void Compressor::Prepare(double sampleRate) {
  mSampleRate = SanitizeSampleRate(sampleRate);
  UpdateTimeCoefficients();
  // The memory's times are fixed in seconds, so only Prepare sets them.
  mMemoryRise = TimeCoefficient(mSampleRate);        // 1 s
  mMemoryFall = TimeCoefficient(3.0 * mSampleRate);  // 3 s
  Reset();
}

void Compressor::Reset() {
  mReductionDb = 0.0;
  mOptoReductionDb = 0.0;
  mOptoMemory = 0.0;
}

void Compressor::SetParameter(int index, double value) {
  const double v = Clamp(value, 0.0, 1.0);
  switch (index) {
    case 0:
      mThresholdDb = kParamMap[0].ToReal(v);
      break;
    case 1:
      mRatio = kParamMap[1].ToReal(v);
      mSlope = 1.0 - 1.0 / mRatio;
      break;
    case 2:
      mAttackMs = kParamMap[2].ToReal(v);
      UpdateTimeCoefficients();
      break;
    case 3:
      mReleaseMs = kParamMap[3].ToReal(v);
      UpdateTimeCoefficients();
      break;
    case 4:
      mMix = v;
      break;
    case 5:
      // Nearest of four modes: v = 0.5 gives round(1.5) = 2, FET.
      mMode = Clamp(static_cast<int>(std::round(3.0 * v)), 0, 3);
      break;
    case 6:
      mKneeDb = kParamMap[6].ToReal(v);
      break;
    default:
      break;
  }
}

double Compressor::StaticReductionDb(double levelDb) const noexcept {
  const double knee = mKneeDb + (mMode == kVariMu ? kVariMuExtraKneeDb : 0.0);
  const double over = levelDb - mThresholdDb;
  // Zero knee: a hard corner at the threshold.
  if (knee <= 0.0) return levelDb > mThresholdDb ? mSlope * over : 0.0;
  const double half = knee * 0.5;
  if (over < -half) return 0.0;
  if (over > half) return mSlope * over;
  const double x = over + half;
  // Quadratic blend that meets the straight slope at both knee edges: knee 6, slope 0.75 gives
  // 0.5625 dB at the threshold and 2.25 dB at 3 dB over.
  return mSlope * x * x / (2.0 * knee);
}

double Compressor::MakeupDb() const noexcept {
  // Half the reduction a full-scale signal would get, so louder settings do not simply get
  // quieter; capped so extreme settings stay usable.
  return std::min((1.0 - 1.0 / mRatio) * -mThresholdDb * 0.5, kMaxMakeupDb);
}

void Compressor::Process(double& left, double& right) {
  const double peak = std::max(std::fabs(left), std::fabs(right));
  const double levelDb = kDbPerNeper * std::log(std::max(peak, 1e-6));  // the floor reads -120 dB
  const double target = StaticReductionDb(levelDb);

  // A rising reduction uses the attack pole; the coefficient is the share of the gap to the target
  // kept each sample.
  mReductionDb =
      target + (mReductionDb - target) * (target > mReductionDb ? mAttackCoefficient : mReleaseCoefficient);
  double reduction = mReductionDb;

  if (mMode == kOpto) {
    // Depth reaches 1 at 18 dB of reduction.
    const double depth = std::min(mReductionDb / 18.0, 1.0);
    mOptoMemory = depth + (mOptoMemory - depth) * (mOptoMemory < depth ? mMemoryRise : mMemoryFall);
    // The release pole slides from fast to slow as the memory fills.
    const double release =
        (mSlowReleaseCoefficient - mFastReleaseCoefficient) * mOptoMemory + mFastReleaseCoefficient;
    mOptoReductionDb =
        target + (mOptoReductionDb - target) * (target > mOptoReductionDb ? mAttackCoefficient : release);
    // The larger reduction wins, so this stage can only lengthen the release.
    reduction = std::max(mReductionDb, mOptoReductionDb);
  }

  const double gain = std::exp((MakeupDb() - reduction) * kNeperPerDb);
  double l = gain * left;
  double r = gain * right;

  if (mMode == kFet) {
    // The 1.2 before and after tanh keeps small signals near unity gain.
    l = (std::tanh((l + 0.08) * 1.2) - kFetBias) / 1.2;
    r = (std::tanh((r + 0.08) * 1.2) - kFetBias) / 1.2;
  } else if (mMode == kVariMu) {
    // A signal at 1.0 comes out at 0.928.
    l = l - 0.072 * l * std::fabs(l);
    r = r - 0.072 * r * std::fabs(r);
  }

  // Mix 0 passes the input untouched.
  left = (1.0 - mMix) * left + mMix * l;
  right = (1.0 - mMix) * right + mMix * r;
}

}  // namespace mv7::dsp
