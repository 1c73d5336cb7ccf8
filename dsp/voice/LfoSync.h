// Tempo sync of the part LFOs: the 22 divisions (beats per LFO cycle) shared by the engine and
// the four sync-division parameters, and the rule that turns a tempo and a division into hertz.
#pragma once

#include <array>
#include <cstddef>

#include "dsp/voice/Clamp.h"

namespace mv7::dsp {

inline constexpr int kLfoSyncDivisionCount = 22;
inline constexpr int kLfoSyncDefaultDivision = 8;  // "1/4"

inline constexpr std::array<const char*, kLfoSyncDivisionCount> kLfoSyncDivisionLabels = {
    "8/1", "4/1",   "2/1",  "1/1",  "1/2.",  "1/2",   "1/4.", "1/2T",  "1/4",   "1/8.", "1/4T",
    "1/8", "1/16.", "1/8T", "1/16", "1/32.", "1/16T", "1/32", "1/64.", "1/32T", "1/64", "1/64T"};

// Beats (quarter notes) per LFO cycle.
inline constexpr std::array<double, kLfoSyncDivisionCount> kLfoSyncBeats = {
    32.0, 16.0,  8.0,       4.0,  3.0,    2.0,       1.5,   4.0 / 3.0, 1.0,        0.75,   2.0 / 3.0,
    0.5,  0.375, 1.0 / 3.0, 0.25, 0.1875, 1.0 / 6.0, 0.125, 0.09375,   1.0 / 12.0, 0.0625, 1.0 / 24.0};

// LFO rate in Hz for a tempo (<= 0 or NaN means 120 bpm) and a division (clamped to 0..21).
inline double LfoSyncRateHz(double bpm, int division) noexcept {
  const double tempo = bpm > 0.0 ? bpm : 120.0;
  return tempo / 60.0 / kLfoSyncBeats[size_t(Clamp(division, 0, kLfoSyncDivisionCount - 1))];
}

}  // namespace mv7::dsp
