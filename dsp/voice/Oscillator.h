// The voice engine's sound source: band-limited triangle, sawtooth, pulse and square, and a
// coloured noise. Steps are smoothed with polyBLEP and the triangle's corners with polyBLAMP;
// the triangle also carries a fixed set of added harmonics (its "colouring"), evaluated as one
// Chebyshev polynomial in cos 2*pi*phase and faded out towards Nyquist. The polynomial is rebuilt
// only when one of its weights changes: below the fade every weight is 1, so for almost every note
// it never is, however the pitch moves. Hard sync resets the phase at the fraction of the sample
// where the master wrapped, smooths the jump with one more BLEP and adds a short decaying click.
//
// Two classes share the waveform code: VoiceOscillator, a voice's VCO, which has no noise of its
// own (its Noise waveform plays the part's shared sample through TickWithNoise), and Oscillator,
// which adds the coloured noise generator and is the instrument-wide noise source (and a
// standalone oscillator). Keeping the generator out of the voices keeps 32 x 2 copies of it, never
// ticked, from sitting between the voices' hot fields.
// Everything is plain members: no allocation, no locks. Tests: tests/dsp/voice/Oscillator_test.cpp.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "dsp/voice/Biquad.h"
#include "dsp/voice/Clamp.h"
#include "dsp/voice/ExpLog.h"
#include "dsp/voice/LaneRecord.h"
#include "dsp/voice/NoiseGenerator.h"

namespace mv7::dsp {

enum class Waveform : uint8_t { Triangle = 0, Sawtooth = 1, Pulse = 2, Square = 3, Noise = 4 };

// The residual of a unit step at t = 0 (phase t in [0, 1), step length dt): zero away from the edge.
inline double PolyBlep(double t, double dt) noexcept {
  if (dt <= 0.0) return 0.0;
  if (t < dt) {
    const double u = t / dt;
    return 2.0 * u - u * u - 1.0;
  }
  if (t > 1.0 - dt) {
    const double u = (t - 1.0) / dt;
    return u * u + 2.0 * u + 1.0;
  }
  return 0.0;
}

// The residual of a unit corner at x = 0 (x in samples from the corner).
inline double PolyBlamp(double x) noexcept {
  if (x < -1.0 || x >= 1.0) return 0.0;
  if (x < 0.0) {
    const double v = x + 1.0;
    return v * v * v / 12.0;
  }
  const double v = 1.0 - x;
  return v * v * v / 12.0;
}

// The state a sample reads and writes, in blocks of four doubles so that the voice's vector kernel
// loads the oscillators of a bank of voices onto its lanes (OscillatorLanes.h); T is double in the
// oscillator and a lane type in the kernel. The waveform and the two flags are kept as 1 / 0 here
// for the lanes; the waveform itself is VoiceOscillator::Wave.
template <class T>
struct OscillatorHot {
  T phase, increment, pulseWidth, clickCounter;
  T previousPhase, lastOutput, preResetValue, clickTimeConstant;
  T saw, square;  // the waveform is Sawtooth, Square
  T syncPending, wrapped;
  T onLanes, triangle, unused2, unused3;    // onLanes: the waveform is one the voice's kernel plays
  static constexpr int kWrittenBlocks = 3;  // a sample writes the first three blocks
};

// Starting values (the fields not named start at 0).
constexpr OscillatorHot<double> DefaultOscillatorHot() noexcept {
  OscillatorHot<double> h{};
  h.pulseWidth = 0.5;
  h.clickCounter = 1e9;  // no click running
  h.clickTimeConstant = 4.0;
  h.saw = 1.0;
  h.onLanes = 1.0;
  return h;
}

class VoiceOscillator {
 public:
  static constexpr int kNumColourHarmonics = 13;  // harmonics 2..14
  static constexpr double kNoClick = 1e9;

  // Added harmonic n (index n - 2) of the triangle, as a cosine amplitude.
  static constexpr std::array<double, kNumColourHarmonics> kColourAmplitudes = {
      0.0236,  -0.03,  0.0098,  -0.012, 0.0052,   -0.0057, 0.003,
      -0.0034, 0.0022, -0.0023, 0.0015, -0.00145, 0.00095};

  // Weight of a colouring harmonic at n * |increment| cycles per sample: full up to 0.38,
  // a smoothstep fade to nothing at 0.47 (just below Nyquist).
  static double ColourWeight(double cyclesPerSample) noexcept;
  static constexpr double kColourFadeStart = 0.38;
  // The colouring polynomial's variable at `phase`: cos 2*pi*phase.
  static double ColourCosine(double phase) noexcept { return std::cos(2.0 * std::numbers::pi * phase); }

  VoiceOscillator() = default;

  // Audio thread or while stopped. A rate <= 0 (or NaN) means 48 kHz; the frequency is kept.
  void Prepare(double rate) noexcept;
  // Clears the running state; rate, frequency and coefficients stay.
  void Reset() noexcept;

  // Clamped to +-rate/2; negative runs backwards.
  void SetFrequency(double hz) noexcept {
    H().increment = Clamp(hz, -mSampleRate / 2.0, mSampleRate / 2.0, 0.0) / mSampleRate;
  }
  void SetPhase(double p) noexcept;  // reduced to [0, 1)
  void SetPulseWidth(double w) noexcept { H().pulseWidth = Clamp(w, 0.0, 1.0, 0.5); }
  void SetWaveform(Waveform w) noexcept {
    mWaveform = w;
    H().saw = w == Waveform::Sawtooth ? 1.0 : 0.0;
    H().square = w == Waveform::Square ? 1.0 : 0.0;
    H().triangle = w == Waveform::Triangle ? 1.0 : 0.0;
    H().onLanes = OnLanes() ? 1.0 : 0.0;
  }

  // One sample. A Noise oscillator has no generator here: it holds its last output (see
  // TickWithNoise; Oscillator::Tick plays its own noise).
  double Tick() noexcept;
  // As Tick, except that a Noise oscillator plays the given (shared) sample and does not move.
  double TickWithNoise(double noise) noexcept {
    if (mWaveform != Waveform::Noise) return Tick();
    H().wrapped = 0.0;
    H().syncPending = 0.0;
    H().lastOutput = noise;
    return noise;
  }

  // Called after the master wrapped; `fraction` (0..1) of this sample has elapsed since the wrap.
  void HardSync(double fraction) noexcept;

  // Cookbook high shelf at this oscillator's rate.
  BiquadCoefficients DesignShelf(double hz, double gainDb, double q) const noexcept {
    return CookbookHighShelf(mSampleRate, hz, gainDb, q);
  }

  // Read by the voice for hard sync.
  double Phase() const noexcept { return H().phase; }
  double Increment() const noexcept { return H().increment; }
  bool Wrapped() const noexcept { return H().wrapped != 0.0; }

  double SampleRate() const noexcept { return mSampleRate; }
  double PulseWidth() const noexcept { return H().pulseWidth; }
  Waveform Wave() const noexcept { return mWaveform; }
  double LastOutput() const noexcept { return H().lastOutput; }
  double ClickTimeConstant() const noexcept { return H().clickTimeConstant; }

 private:
  friend class Voice;  // places the record in the part's bank; the voice's kernel works on it there

  // Whether the lane kernel plays this waveform (noise ticks here only).
  bool OnLanes() const noexcept { return mWaveform != Waveform::Noise; }
  double NaiveAt(double phase) const noexcept;
  double CycleEndValue() const noexcept;
  double Triangle(double phase, double dt) noexcept;
  // The colouring as it is for `increment` (the voice's kernel calls it for its triangle lanes).
  // The weights depend on |increment| alone, and the polynomial on the weights alone: when they
  // are what they were, so is the polynomial, to the bit.
  void UpdateColouring(double increment) noexcept {
    if (increment == mColourIncrement) return;
    mColourIncrement = increment;
    const double dt = std::fabs(increment);
    // Every weight is 1 while the highest harmonic is below the fade (n * dt rounds monotonically
    // in n, so the lower ones are too).
    if (mColourFull && kMaxColourHarmonic * dt <= kColourFadeStart) return;
    RefreshColouring(dt);
  }
  void RefreshColouring(double dt) noexcept;  // rebuilds the polynomial when a weight changed

  [[gnu::always_inline]] OscillatorHot<double&> H() noexcept { return mHot.Ref(); }
  [[gnu::always_inline]] OscillatorHot<const double&> H() const noexcept { return mHot.Ref(); }

  LaneRecord<OscillatorHot> mHot{DefaultOscillatorHot()};
  double mSampleRate = 48000.0;
  Waveform mWaveform = Waveform::Sawtooth;

  static constexpr double kMaxColourHarmonic = kNumColourHarmonics + 1;  // 14
  // The weights the polynomial was built from (all 0 at first: no colouring, which is what the
  // polynomial and the flags below hold then).
  std::array<double, kNumColourHarmonics> mColourWeights{};
  std::array<double, kNumColourHarmonics + 2> mColourPolynomial{};  // coefficients of c^0..c^14
  static_assert(kNumColourHarmonics + 2 == 15, "Triangle evaluates a degree-14 polynomial");
  double mColourIncrement = -1.0;  // the increment last seen (never a real one at first)
  bool mColourEnabled = false;     // some weight is above 0
  bool mColourFull = false;        // every weight is 1
};

// A VoiceOscillator with the coloured noise generator: the shared noise source, and the oscillator
// for standalone use. Prepare and Reset also prepare and clear the generator (its registers keep
// their contents); on Noise, Tick plays the generator's next sample.
class Oscillator : public VoiceOscillator {
 public:
  void Prepare(double rate) noexcept {
    VoiceOscillator::Prepare(rate);
    mNoise.Prepare(SanitizeEngineRate(rate));
  }
  void Reset() noexcept {
    VoiceOscillator::Reset();
    mNoise.Reset();
  }
  double Tick() noexcept {
    if (Wave() == Waveform::Noise) return TickWithNoise(mNoise.Tick());
    return VoiceOscillator::Tick();
  }
  const NoiseGenerator& Noise() const noexcept { return mNoise; }
  // Reset, with the generator's registers back at their seeds.
  void Restart() noexcept {
    VoiceOscillator::Reset();
    mNoise.Restart();
  }

 private:
  NoiseGenerator mNoise;
};

inline double VoiceOscillator::Triangle(double phase, double dt) noexcept {
  double y = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
  if (dt > 0.0) {
    const double k = 8.0 * dt;  // slope change of the corners, 8 per cycle, in units of dt
    const double top = (phase - 0.5) / dt;
    if (top > -1.0 && top < 1.0) y -= PolyBlamp(top) * k;
    if (phase < dt)
      y += PolyBlamp(phase / dt) * k;
    else if (phase > 1.0 - dt)
      y += PolyBlamp((phase - 1.0) / dt) * k;
  }
  UpdateColouring(H().increment);
  if (mColourEnabled) {
    // Even and odd halves in c^2 run as two independent chains, halving the latency.
    const double c = ColourCosine(phase);
    const double c2 = c * c;
    const auto& k = mColourPolynomial;
    double even = k[14], odd = k[13];
    for (size_t n = 12; n >= 2; n -= 2) {
      even = even * c2 + k[n];
      odd = odd * c2 + k[n - 1];
    }
    y += even * c2 + k[0] + c * odd;
  }
  return y;
}

inline double VoiceOscillator::Tick() noexcept {
  const double phase = H().phase;
  const double dt = std::fabs(H().increment);
  double y;
  switch (mWaveform) {
    case Waveform::Triangle:
      y = Triangle(phase, dt);
      break;
    case Waveform::Sawtooth:
      y = 2.0 * phase - 1.0 - PolyBlep(phase, dt);
      break;
    case Waveform::Pulse:
    case Waveform::Square: {
      const double w = mWaveform == Waveform::Square ? 0.5 : H().pulseWidth;
      const double naive = phase < w ? 1.0 : -1.0;
      double d = phase - w;
      if (d < 0.0) d += 1.0;
      double g = 1.0;
      if (w < 0.05) {
        // Very narrow pulses lose level smoothly instead of vanishing.
        const double s = Clamp((w - 0.014) / 0.036, 0.0, 1.0);
        g = 0.59 + 0.41 * s * s * (3.0 - 2.0 * s);
      }
      y = (PolyBlep(phase, dt) + naive - PolyBlep(d, dt)) * g;
      break;
    }
    case Waveform::Noise:
      H().wrapped = 0.0;
      H().syncPending = 0.0;
      return H().lastOutput;
    default:
      y = 0.0;
      break;
  }

  if (H().syncPending != 0.0) {
    // The jump from the pre-reset value to the cycle's end; the wrap from the end to the
    // start is already smoothed by the waveform's own edge, as the new phase is within dt of 0.
    if (dt > 0.0) y += PolyBlep(phase, dt) * (CycleEndValue() - H().preResetValue) * 0.5;
    H().syncPending = 0.0;
  }
  if (H().clickCounter < 8.0 * H().clickTimeConstant) {
    y -= 1.2 * Exp(-H().clickCounter / H().clickTimeConstant);
    H().clickCounter += 1.0;
  }

  H().previousPhase = phase;
  H().wrapped = 0.0;
  double next = phase + H().increment;
  if (next >= 1.0 || next < 0.0) {
    next -= std::floor(next);
    if (next >= 1.0) next = 0.0;  // a tiny negative phase rounds up to exactly 1
    H().wrapped = 1.0;
  }
  H().phase = next;
  H().lastOutput = y;
  return y;
}

}  // namespace mv7::dsp
