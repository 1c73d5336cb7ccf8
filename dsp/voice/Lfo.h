// A part's low-frequency oscillator: triangle, rising and falling saw, square, and a random
// sample-and-hold that takes a new value exactly when its own phase wraps. The random wave runs
// at its own rate (0.02..250 Hz), the others at 0.02..64 Hz. Not band-limited: the outputs only
// modulate. Ticked once per (oversampled) sample by the part, which hands the value to all voices.
// Tests: tests/dsp/voice/Lfo_test.cpp.
#pragma once

#include <cmath>
#include <cstdint>

namespace mv7::dsp {

enum class LfoWave : uint8_t { Triangle = 0, SawUp = 1, SawDown = 2, Square = 3, Random = 4 };

class Lfo {
 public:
  static constexpr double kMinRateHz = 0.02;
  static constexpr double kMaxRateHz = 64.0;
  static constexpr double kMaxRandomRateHz = 250.0;
  static constexpr uint32_t kRandomSeed = 0xC0FFEEu;

  // A rate <= 0 means 48 kHz. Keeps both rates (re-clamped) and clears the phase and values.
  void Prepare(double rate) noexcept;
  void SetRate(double hz) noexcept;        // clamped to [0.02, 64]
  void SetRandomRate(double hz) noexcept;  // clamped to [0.02, 250]
  void SetWaveform(LfoWave w) noexcept { mWaveform = w; }
  // Clears the phase and values; the random wave starts again from its seed.
  void Reset() noexcept;
  // Starts a new cycle, and the random wave on a new value.
  void Restart() noexcept;

  double Tick() noexcept {
    mPreviousPhase = mPhase;
    const bool random = mWaveform == LfoWave::Random;
    double p = mPhase + (random ? mRandomIncrement : mIncrement);
    if (p >= 1.0 || p < 0.0) {
      p -= std::floor(p);
      if (p >= 1.0) p = 0.0;
      if (random) StepRandom();
    }
    mPhase = p;
    double v;
    switch (mWaveform) {
      case LfoWave::Triangle:
        v = p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
        break;
      case LfoWave::SawUp:
        v = 2.0 * p - 1.0;
        break;
      case LfoWave::SawDown:
        v = 1.0 - 2.0 * p;
        break;
      case LfoWave::Square:
        v = p < 0.5 ? 1.0 : -1.0;
        break;
      case LfoWave::Random:
        v = mRandomValue;
        break;
      default:
        v = 0.0;
        break;
    }
    mLastValue = v;
    return v;
  }

  double SampleRate() const noexcept { return mSampleRate; }
  double RateHz() const noexcept { return mIncrement * mSampleRate; }
  double RandomRateHz() const noexcept { return mRandomRate; }
  double Increment() const noexcept { return mIncrement; }
  double RandomIncrement() const noexcept { return mRandomIncrement; }
  double Phase() const noexcept { return mPhase; }
  double PreviousPhase() const noexcept { return mPreviousPhase; }
  double LastValue() const noexcept { return mLastValue; }
  LfoWave Wave() const noexcept { return mWaveform; }

 private:
  void StepRandom() noexcept {
    uint32_t x = mRandomState;  // xorshift32
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    mRandomState = x;
    mRandomValue = double(x) * (1.0 / 2147483648.0) - 1.0;
  }

  double mSampleRate = 48000.0;
  double mPhase = 0.0;
  double mIncrement = 0.0;  // no rate until one is set
  double mRandomRate = 5.0;
  double mRandomIncrement = 5.0 / 48000.0;
  LfoWave mWaveform = LfoWave::Triangle;
  double mLastValue = 0.0;
  uint32_t mRandomState = kRandomSeed;
  double mRandomValue = 0.0;
  double mPreviousPhase = 0.0;
};

}  // namespace mv7::dsp
