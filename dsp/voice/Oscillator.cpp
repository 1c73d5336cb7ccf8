/*
 * Builds the triangle's colouring polynomial from fixed Chebyshev coefficients, fading harmonics
 * out near Nyquist, and handles the oscillator's rate changes, phase setting and hard sync.
 * RefreshColouring does its work only when a weight has changed, summing each harmonic's weighted
 * Chebyshev row into one polynomial. HardSync records the naive value at the master's wrap for the
 * next Tick's correction, then restarts the phase.
 */
#include "dsp/voice/Oscillator.h"

#include "dsp/voice/Clamp.h"

namespace mv7::dsp {
namespace {

constexpr int kMaxHarmonic = VoiceOscillator::kNumColourHarmonics + 1;  // 14

// Coefficients of the Chebyshev polynomials T0..T14 (cos n*x as a polynomial in cos x),
// by the recurrence T(n+1) = 2c T(n) - T(n-1).
using ChebyshevTable = std::array<std::array<double, kMaxHarmonic + 1>, kMaxHarmonic + 1>;

constexpr ChebyshevTable MakeChebyshevTable() {
  ChebyshevTable t{};
  t[0][0] = 1.0;
  t[1][1] = 1.0;
  // Each row comes from the two before it: T2 = 2c*T1 - T0 puts 2 at c^2 and -1 at c^0.
  for (int n = 1; n < kMaxHarmonic; ++n)
    for (int k = 0; k <= kMaxHarmonic; ++k)
      t[size_t(n + 1)][size_t(k)] =
          (k > 0 ? 2.0 * t[size_t(n)][size_t(k - 1)] : 0.0) - t[size_t(n - 1)][size_t(k)];
  return t;
}

constexpr ChebyshevTable kChebyshev = MakeChebyshevTable();

}  // namespace

double VoiceOscillator::ColourWeight(double cyclesPerSample) noexcept {
  if (cyclesPerSample <= kColourFadeStart) return 1.0;
  if (cyclesPerSample >= 0.47) return 0.0;
  // A smoothstep over 0.38..0.47: at 0.425 cycles per sample, s is 0.5 and the weight is 0.5.
  const double s = (cyclesPerSample - 0.38) / 0.09;
  return 1.0 - s * s * (3.0 - 2.0 * s);
}

void VoiceOscillator::RefreshColouring(double dt) noexcept {
  std::array<double, kNumColourHarmonics> weights;
  bool same = true;
  for (int n = 2; n <= kMaxHarmonic; ++n) {
    // Harmonic n sits at n * dt; at dt = 0.03, harmonic 14 is at 0.42 and fades, while harmonics
    // up to 12 (0.36) keep weight 1.
    weights[size_t(n - 2)] = ColourWeight(n * dt);
    same = same && weights[size_t(n - 2)] == mColourWeights[size_t(n - 2)];  // a NaN never is
  }
  if (same) return;
  mColourWeights = weights;
  mColourPolynomial.fill(0.0);
  mColourEnabled = false;
  mColourFull = true;
  for (int n = 2; n <= kMaxHarmonic; ++n) {
    const double w = weights[size_t(n - 2)];
    if (w != 1.0) mColourFull = false;
    if (w <= 0.0) continue;
    mColourEnabled = true;
    const double a = kColourAmplitudes[size_t(n - 2)] * w;
    for (int k = 0; k <= kMaxHarmonic; ++k)
      mColourPolynomial[size_t(k)] += a * kChebyshev[size_t(n)][size_t(k)];
  }
}

void VoiceOscillator::Prepare(double rate) noexcept {
  const double fs = SanitizeEngineRate(rate);
  // Hertz from the old increment and old rate, fitted to the new rate's half: 30 kHz at 96 kHz
  // becomes 24 kHz at 48 kHz.
  const double hz = Clamp(H().increment * mSampleRate, -fs / 2.0, fs / 2.0, 0.0);
  mSampleRate = fs;
  H().increment = hz / fs;
  // Four samples at 96 kHz, two at 48 kHz.
  H().clickTimeConstant = 4.0 * fs / 96000.0;  // the click lasts the same time at every rate
  Reset();
}

void VoiceOscillator::Reset() noexcept {
  H().phase = 0.0;
  H().clickCounter = kNoClick;
  H().wrapped = 0.0;
  H().lastOutput = 0.0;
  H().previousPhase = 0.0;
  H().syncPending = 0.0;
  H().preResetValue = 0.0;
}

void VoiceOscillator::SetPhase(double p) noexcept {
  if (!std::isfinite(p)) p = 0.0;
  double r = p - std::floor(p);
  if (r >= 1.0) r = 0.0;  // a tiny negative p rounds up to exactly 1
  H().phase = r;
}

double VoiceOscillator::NaiveAt(double b) const noexcept {
  switch (mWaveform) {
    case Waveform::Triangle:
      return b < 0.5 ? 4.0 * b - 1.0 : 3.0 - 4.0 * b;
    case Waveform::Sawtooth:
      return 2.0 * b - 1.0;
    case Waveform::Pulse:
      return b < H().pulseWidth ? 1.0 : -1.0;
    case Waveform::Square:
      return b < 0.5 ? 1.0 : -1.0;
    case Waveform::Noise:
      return H().lastOutput;
    default:
      return 0.0;
  }
}

double VoiceOscillator::CycleEndValue() const noexcept {
  switch (mWaveform) {
    case Waveform::Triangle:
    case Waveform::Pulse:
    case Waveform::Square:
      return -1.0;
    case Waveform::Sawtooth:
      return 1.0;
    case Waveform::Noise:
      return H().lastOutput;
    default:
      return 0.0;
  }
}

void VoiceOscillator::HardSync(double fraction) noexcept {
  const double x = Clamp(fraction, 0.0, 1.0, 0.0);
  // Where this oscillator stood at the instant the master wrapped.
  double b = H().previousPhase + (1.0 - x) * H().increment;
  b -= std::floor(b);
  H().preResetValue = NaiveAt(b);
  double p = H().increment * x;
  // A backwards-running oscillator lands just below 0; keep the phase in [0, 1).
  if (p >= 1.0 || p < 0.0) p -= std::floor(p);
  if (p >= 1.0) p = 0.0;
  H().phase = p;
  // The click starts from 0, and syncPending makes the next Tick add the BLEP for the jump from
  // preResetValue.
  H().clickCounter = 0.0;
  H().syncPending = 1.0;
}

}  // namespace mv7::dsp
