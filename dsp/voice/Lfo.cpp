/*
 * Keeps the LFO's rates in hertz across sample-rate changes and clears or restarts its cycle.
 */
#include "dsp/voice/Lfo.h"

#include "dsp/voice/Clamp.h"

namespace mv7::dsp {

void Lfo::Prepare(double rate) noexcept {
  const double fs = SanitizeEngineRate(rate);
  // Hertz from the old increment and old rate, taken before mSampleRate changes: 2 Hz at 48 kHz
  // stays 2 Hz at 96 kHz.
  const double hz = Clamp(mIncrement * mSampleRate, kMinRateHz, kMaxRateHz);
  mSampleRate = fs;
  mIncrement = hz / fs;
  SetRandomRate(mRandomRate);
  Reset();
}

void Lfo::SetRate(double hz) noexcept { mIncrement = Clamp(hz, kMinRateHz, kMaxRateHz) / mSampleRate; }

void Lfo::SetRandomRate(double hz) noexcept {
  mRandomRate = Clamp(hz, kMinRateHz, kMaxRandomRateHz);
  mRandomIncrement = mRandomRate / mSampleRate;
}

void Lfo::Reset() noexcept {
  mPhase = 0.0;
  mPreviousPhase = 0.0;
  mLastValue = 0.0;
  mRandomValue = 0.0;
  mRandomState = kRandomSeed;
}

void Lfo::Restart() noexcept {
  mPhase = 0.0;
  mPreviousPhase = 0.0;
  mLastValue = 0.0;
  // The random state is kept, so each restart draws a new value.
  StepRandom();
}

}  // namespace mv7::dsp
