// The ladder filter's voicing tables: resonance knob to feedback amount, resonance knob to level
// compensation (resonance eats pass-band level), and the level of the self-oscillating filter
// across its cutoff range. Measured curves, kept as data; read only when resonance or cutoff change.
// The level curve's arithmetic is LadderLanes.h's, shared with the vector lanes.
#pragma once

#include <array>

#include "dsp/voice/ConstLog2.h"

namespace mv7::dsp::ladder {

inline constexpr int kResonanceSteps = 40;  // 41 entries: resonance 0, 0.025, ... 1

inline constexpr std::array<double, kResonanceSteps + 1> kFeedbackTable = {
    0.136, 0.2,   0.27,  0.3,   0.42,  0.55,  0.58,  0.6,   1.376, 1.584, 1.793, 2.083, 2.372, 2.484,
    2.595, 2.74,  2.885, 3.005, 3.124, 3.217, 3.31,  3.433, 3.555, 3.645, 3.734, 3.766, 3.798, 3.831,
    3.864, 3.907, 3.949, 4.005, 4.061, 4.087, 4.112, 4.156, 4.2,   4.2,   4.2,   4.2,   4.2};

inline constexpr std::array<double, kResonanceSteps + 1> kCompensationTable = {
    1.0,    1.0,    1.0,    1.0,    1.0,    1.0,    1.0,    1.0,    0.8242, 0.7558, 0.6873,
    0.6426, 0.598,  0.5543, 0.5105, 0.4793, 0.448,  0.4148, 0.3816, 0.3585, 0.3355, 0.3101,
    0.2848, 0.2692, 0.2537, 0.239,  0.2242, 0.2158, 0.2075, 0.1949, 0.1823, 0.1738, 0.1654,
    0.1568, 0.1482, 0.144,  0.1398, 0.1367, 0.1336, 0.132,  0.1304};

// A resonance-indexed table read at r x 40, linear between entries; the ends hold outside [0, 1].
double ResonanceLookup(const std::array<double, kResonanceSteps + 1>& table, double r) noexcept;

// The self-oscillation level: (cutoff Hz, dB) points, kept as log2 of the cutoff (folded at compile
// time, so the audio path only takes log2 of its input) and dB, in two arrays the vector lanes gather from.
inline constexpr int kLevelPoints = 11;
inline constexpr std::array<double, kLevelPoints> kLevelLog2Hz = {
    ConstLog2(200.0),   ConstLog2(530.0),   ConstLog2(1300.0), ConstLog2(2000.0),
    ConstLog2(3300.0),  ConstLog2(5000.0),  ConstLog2(8000.0), ConstLog2(12000.0),
    ConstLog2(16000.0), ConstLog2(22000.0), ConstLog2(30000.0)};
inline constexpr std::array<double, kLevelPoints> kLevelDb = {2.5, 4.0, 4.8, 6.0,   7.0,  6.0,
                                                              3.0, 0.5, 0.0, -10.0, -18.0};

// Self-oscillation level in dB at a cutoff in Hz, linear in log2(Hz) between the measured points;
// 2.5 dB at or below 200 Hz, -18 dB at or above 30 kHz.
double SelfOscillationLevelDb(double hz) noexcept;

}  // namespace mv7::dsp::ladder
