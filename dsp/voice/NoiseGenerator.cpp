/*
 * Sets the noise generator's clock rates, gains and filter coefficients for a sample rate, and
 * clears its running state without touching the shift registers.
 */
#include "dsp/voice/NoiseGenerator.h"

#include "dsp/voice/Clamp.h"

namespace mv7::dsp {

void NoiseGenerator::Prepare(double rate) noexcept {
  const double fs = SanitizeEngineRate(rate);
  const double t = 1.0 / fs;
  mMainRate = 1.0;
  // Clocks are fractions of a register step per sample: the main register steps once every sample,
  // the flutter one 29.3 times a second.
  mFlutterRate = 29.3 / fs;
  mRumbleRate = 1000.0 / fs;
  // The level is set for 96 kHz; white noise spreads over a wider band at higher rates.
  mNoiseGain = 0.632 * std::sqrt(fs / 96000.0);
  mModulationCoefficient = t / (t + 1.0 / (2.0 * std::numbers::pi * 1000.0));
  // The one-pole step in the form t / (t + RC); at 48 kHz this 1 MHz corner gives about 0.992, so
  // the output is barely smoothed.
  mOutputCoefficient = t / (t + 1.0 / (2.0 * std::numbers::pi * 1e6));

  mColour[0].SetCoefficients(CookbookLowShelf(fs, 62.0, 10.7, 0.94));
  mColour[1].SetCoefficients(BiquadCoefficients{});
  mColour[2].SetCoefficients(BiquadCoefficients{});
  mColour[3].SetCoefficients(CookbookHighShelf(fs, 14678.61, -7.91, 0.799));
  mColour[4].SetCoefficients(CookbookHighShelf(fs, 2931.0, -15.6, 0.53));
  mRumble[0].SetCoefficients(CookbookLowPass(fs, 35.0, 5.0));
  mRumble[1].SetCoefficients(CookbookPeaking(fs, 55.0, -3.0, 2.0));
  Reset();
}

void NoiseGenerator::Reset() noexcept {
  mMainAccumulator = mFlutterAccumulator = mRumbleAccumulator = 0.0;
  mMainHeld = mRumbleHeld = 0.0;
  mFlutterDepth = 0.5;
  mModulation = 0.0;
  mOutput = 0.0;
  for (auto& s : mColour) s.ClearState();
  for (auto& s : mRumble) s.ClearState();
}

}  // namespace mv7::dsp
