// The coloured noise of the oscillator's Noise waveform. Three maximal-length Galois shift
// registers drive it: a 32-bit one clocked every sample is the noise itself, an 8-bit one at
// 29.3 Hz sets the depth of a slow amplitude flutter, and a 24-bit one at 1 kHz, low-passed at
// 35 Hz, adds a faint rumble. A low shelf and two high shelves give the noise its colour.
// Prepare and Reset never re-seed the registers, so a re-prepared generator goes on with a new
// stretch of its sequence rather than repeating the first one; only Restart puts them back.
// Tests: tests/dsp/voice/Noise_test.cpp.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "dsp/voice/Biquad.h"

namespace mv7::dsp {

class NoiseGenerator {
 public:
  // Register steps (shift right, toggle the taps when a 1 falls out). Taps: 32, 31, 29, 1;
  // 8, 6, 5, 4; 24, 23, 22, 17 - all primitive, so the periods are 2^32-1, 255 and 2^24-1.
  static constexpr uint32_t kMainTaps = 0xD0000001u;
  static constexpr uint8_t kFlutterTaps = 0xB8u;
  static constexpr uint32_t kRumbleTaps = 0xE10000u;
  static constexpr uint32_t kMainSeed = 44257u;
  static constexpr uint8_t kFlutterSeed = 119u;
  static constexpr uint32_t kRumbleSeed = 0x123456u;

  static constexpr uint32_t StepMain(uint32_t r) noexcept { return (r >> 1) ^ ((r & 1u) ? kMainTaps : 0u); }
  static constexpr uint8_t StepFlutter(uint8_t r) noexcept {
    return uint8_t((r >> 1) ^ ((r & 1u) ? kFlutterTaps : 0u));
  }
  static constexpr uint32_t StepRumble(uint32_t r) noexcept {
    return ((r >> 1) ^ ((r & 1u) ? kRumbleTaps : 0u)) & 0xFFFFFFu;
  }

  static constexpr int kNumColourSections = 5;
  static constexpr int kNumRumbleSections = 2;

  // Sets the clocks, gains and filters for `rate` (<= 0 means 48 kHz) and clears the running
  // state. The registers keep their contents.
  void Prepare(double rate) noexcept;
  // Clears the running state (accumulators, held values, filter states); registers kept.
  void Reset() noexcept;
  // Reset, and the registers back at their seeds: the sequence a new generator plays.
  void Restart() noexcept {
    Reset();
    mMainRegister = kMainSeed;
    mFlutterRegister = kFlutterSeed;
    mRumbleRegister = kRumbleSeed;
  }

  double Tick() noexcept {
    // Main register: one step per clock; the sample holds between clocks.
    mMainAccumulator += mMainRate;
    while (mMainAccumulator >= 1.0) {
      mMainAccumulator -= 1.0;
      mMainRegister = StepMain(mMainRegister);
      mMainHeld = double(int32_t(mMainRegister)) * (1.0 / 2147483648.0);
    }

    // Flutter: a new random depth 29.3 times a second, applied as a raised-cosine swell.
    mFlutterAccumulator += mFlutterRate;
    while (mFlutterAccumulator >= 1.0) {
      mFlutterAccumulator -= 1.0;
      mFlutterRegister = StepFlutter(mFlutterRegister);
      mFlutterDepth = std::fabs(double(int8_t(mFlutterRegister))) / 128.0 * 0.4 + 0.6;
    }
    const double m =
        0.5 + (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * mFlutterAccumulator)) * (mFlutterDepth * 0.5);
    mModulation += (m - mModulation) * mModulationCoefficient;

    double x = mMainHeld * mModulation * mNoiseGain;
    for (auto& s : mColour) x = s.Process(x);

    mRumbleAccumulator += mRumbleRate;
    while (mRumbleAccumulator >= 1.0) {
      mRumbleAccumulator -= 1.0;
      mRumbleRegister = StepRumble(mRumbleRegister);
      mRumbleHeld = (double(mRumbleRegister & 0xFFFFFFu) - double(0x800000)) * (1.0 / 8388608.0);
    }
    double rumble = mRumbleHeld;
    for (auto& s : mRumble) rumble = s.Process(rumble);

    mOutput += (rumble * 0.082 + x - mOutput) * mOutputCoefficient;
    return mOutput;
  }

  const BiquadSection& ColourSection(int i) const noexcept { return mColour[size_t(i)]; }
  const BiquadSection& RumbleSection(int i) const noexcept { return mRumble[size_t(i)]; }
  uint32_t MainRegister() const noexcept { return mMainRegister; }
  uint8_t FlutterRegister() const noexcept { return mFlutterRegister; }
  uint32_t RumbleRegister() const noexcept { return mRumbleRegister; }
  double NoiseGain() const noexcept { return mNoiseGain; }

 private:
  // Clock rates are 0 until prepared: an unprepared generator holds still.
  uint32_t mMainRegister = kMainSeed;
  double mMainAccumulator = 0.0, mMainRate = 0.0, mMainHeld = 0.0;
  double mNoiseGain = 0.0;
  std::array<BiquadSection, kNumColourSections> mColour{};
  uint8_t mFlutterRegister = kFlutterSeed;
  double mFlutterAccumulator = 0.0, mFlutterRate = 0.0, mFlutterDepth = 0.5;
  double mModulation = 0.0, mModulationCoefficient = 0.0;
  uint32_t mRumbleRegister = kRumbleSeed;
  double mRumbleAccumulator = 0.0, mRumbleRate = 0.0, mRumbleHeld = 0.0;
  std::array<BiquadSection, kNumRumbleSections> mRumble{};
  double mOutput = 0.0, mOutputCoefficient = 0.0;
};

}  // namespace mv7::dsp
