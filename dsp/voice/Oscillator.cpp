#include "dsp/voice/Oscillator.h"

#include "dsp/voice/Clamp.h"

namespace mv7::dsp {
namespace {

constexpr int kMaxHarmonic = Oscillator::kNumColourHarmonics + 1;  // 14

// Coefficients of the Chebyshev polynomials T0..T14 (cos n*x as a polynomial in cos x),
// by the recurrence T(n+1) = 2c T(n) - T(n-1).
using ChebyshevTable = std::array<std::array<double, kMaxHarmonic + 1>, kMaxHarmonic + 1>;

constexpr ChebyshevTable MakeChebyshevTable() {
  ChebyshevTable t{};
  t[0][0] = 1.0;
  t[1][1] = 1.0;
  for (int n = 1; n < kMaxHarmonic; ++n)
    for (int k = 0; k <= kMaxHarmonic; ++k)
      t[size_t(n + 1)][size_t(k)] = (k > 0 ? 2.0 * t[size_t(n)][size_t(k - 1)] : 0.0) - t[size_t(n - 1)][size_t(k)];
  return t;
}

constexpr ChebyshevTable kChebyshev = MakeChebyshevTable();

}  // namespace

double Oscillator::ColourWeight(double cyclesPerSample) noexcept {
  if (cyclesPerSample <= 0.38) return 1.0;
  if (cyclesPerSample >= 0.47) return 0.0;
  const double s = (cyclesPerSample - 0.38) / 0.09;
  return 1.0 - s * s * (3.0 - 2.0 * s);
}

void Oscillator::BuildColouring() noexcept {
  const double dt = std::fabs(mIncrement);
  mColourPolynomial.fill(0.0);
  mColourEnabled = false;
  for (int n = 2; n <= kMaxHarmonic; ++n) {
    const double w = ColourWeight(n * dt);
    mColourWeights[size_t(n - 2)] = w;
    if (w <= 0.0) continue;
    mColourEnabled = true;
    const double a = kColourAmplitudes[size_t(n - 2)] * w;
    for (int k = 0; k <= kMaxHarmonic; ++k) mColourPolynomial[size_t(k)] += a * kChebyshev[size_t(n)][size_t(k)];
  }
  mColourIncrement = mIncrement;
}

void Oscillator::Prepare(double rate) noexcept {
  const double fs = SanitizeSampleRate(rate);
  const double hz = Clamp(mIncrement * mSampleRate, -fs / 2.0, fs / 2.0, 0.0);
  mSampleRate = fs;
  mIncrement = hz / fs;
  mClickTimeConstant = 4.0 * fs / 96000.0;  // the click lasts the same time at every rate
  mNoise.Prepare(fs);
  Reset();
}

void Oscillator::Reset() noexcept {
  mPhase = 0.0;
  mClickCounter = kNoClick;
  mWrapped = false;
  mLastOutput = 0.0;
  mPreviousPhase = 0.0;
  mSyncPending = false;
  mPreResetValue = 0.0;
  mNoise.Reset();
}

void Oscillator::SetFrequency(double hz) noexcept {
  mIncrement = Clamp(hz, -mSampleRate / 2.0, mSampleRate / 2.0, 0.0) / mSampleRate;
}

void Oscillator::SetPhase(double p) noexcept {
  if (!std::isfinite(p)) p = 0.0;
  double r = p - std::floor(p);
  if (r >= 1.0) r = 0.0;  // a tiny negative p rounds up to exactly 1
  mPhase = r;
}

void Oscillator::SetPulseWidth(double w) noexcept { mPulseWidth = Clamp(w, 0.0, 1.0, 0.5); }

double Oscillator::NaiveAt(double b) const noexcept {
  switch (mWaveform) {
    case Waveform::Triangle:
      return b < 0.5 ? 4.0 * b - 1.0 : 3.0 - 4.0 * b;
    case Waveform::Sawtooth:
      return 2.0 * b - 1.0;
    case Waveform::Pulse:
      return b < mPulseWidth ? 1.0 : -1.0;
    case Waveform::Square:
      return b < 0.5 ? 1.0 : -1.0;
    case Waveform::Noise:
      return mLastOutput;
    default:
      return 0.0;
  }
}

double Oscillator::CycleEndValue() const noexcept {
  switch (mWaveform) {
    case Waveform::Triangle:
    case Waveform::Pulse:
    case Waveform::Square:
      return -1.0;
    case Waveform::Sawtooth:
      return 1.0;
    case Waveform::Noise:
      return mLastOutput;
    default:
      return 0.0;
  }
}

void Oscillator::HardSync(double fraction) noexcept {
  const double x = Clamp(fraction, 0.0, 1.0, 0.0);
  // Where this oscillator stood at the instant the master wrapped.
  double b = mPreviousPhase + (1.0 - x) * mIncrement;
  b -= std::floor(b);
  mPreResetValue = NaiveAt(b);
  double p = mIncrement * x;
  // A backwards-running oscillator lands just below 0; keep the phase in [0, 1).
  if (p >= 1.0 || p < 0.0) p -= std::floor(p);
  if (p >= 1.0) p = 0.0;
  mPhase = p;
  mClickCounter = 0.0;
  mSyncPending = true;
}

}  // namespace mv7::dsp
