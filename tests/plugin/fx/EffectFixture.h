// Shared helpers of the effect build's tests: a harness around the effect object, a stereo
// input of two 1 kHz tones of their own levels, and a level ratio in decibels.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "plugin/Morva7Fixture.h"

namespace mv7::test {

inline constexpr double kFxRate = 48000.0;
inline constexpr int kFxBlock = 64;

// 1 kHz on both sides: sine at 0.5 on the left, cosine at 0.25 on the right (told apart by
// level, so a swap or a copy shows).
inline double StereoTone(int channel, std::int64_t frame) {
  const double ph = 2.0 * std::numbers::pi * 1000.0 * static_cast<double>(frame) / kFxRate;
  return channel == 0 ? 0.5 * std::sin(ph) : 0.25 * std::cos(ph);
}

// Resets the effect at 0 dB master and patch volume (performance volume 1 is its start).
inline void ResetAtUnity(PluginHarness& h) {
  SetParamReal(h, params::MasterVolume, 0.0);
  SetParamReal(h, params::PatchVolume, 0.0);
  h.Reset(kFxRate, kFxBlock);
}

inline double Db(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace mv7::test
