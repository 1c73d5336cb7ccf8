// The pitch of a held note over time, and when it settles: a pitch envelope's blip or sweep is
// heard as over once the pitch stays where the note rests.
//   The track: one pitch every 25 ms from 50 ms windows (longer for a note under 120 Hz: three
//     periods of the lowest pitch looked for), each the first dip of the window's
//     cumulative-mean-normalised difference function within an octave of `nearHz`, refined by a
//     parabola; in cents against `nearHz`, NaN where the window shows no period. A window stands
//     for its centre.
//   Smoothed over what keeps moving a held note: a moving mean over one period of the track's own
//     wobble (a vibrato, or the beat of a detuned pair whose phase follows its louder oscillator),
//     found by the track's autocorrelation over the second half of the stretch (0.1 to 2.5 s, at
//     least two periods), else over 0.2 s, where the whole period lies within the track. A whole
//     period averages out, so a vibrato or a beat reads as settled and a blip reads as itself.
//   Settled: the median of the smoothed track over the second half of the stretch; the settle
//     time is the first moment after which the smoothed track stays within the tolerance of it.
//     Not read (`why`) for a stretch shorter than a second, one showing no period over its
//     second half, or one whose second half still strays beyond the tolerance (a pitch that keeps
//     moving has no settle time).
// Any thread; no state. Tests: tests/tools/factory-check/PitchOverTime_test.cpp.
#pragma once

#include <string>
#include <vector>

#include "tools/factory-check/Measures.h"

namespace mv7::factorycheck {

inline constexpr double kPitchHopSeconds = 0.025;
inline constexpr double kPitchWindowSeconds = 0.05;

// Cents against `nearHz`, one every kPitchHopSeconds; entry i is the window starting at
// from + i hops (its centre half a window later).
std::vector<double> PitchTrack(const Samples& x, std::size_t from, std::size_t to, double rate,
                               double nearHz);

struct PitchSettle {
  bool read = false;
  std::string why;             // when not read
  double settledCents = 0.0;   // where the note rests, against `nearHz`
  double seconds = 0.0;        // from `from`: within the tolerance of it from here on
  double smoothSeconds = 0.0;  // the moving mean's length
  double startCents = 0.0;     // the smoothed track at its first moment, against the settled pitch
};

PitchSettle PitchSettleOf(const Samples& x, std::size_t from, std::size_t to, double rate, double nearHz,
                          double toleranceCents = 3.0);

}  // namespace mv7::factorycheck
