// The pitch a listener takes from a held note, over a long stretch (3 s or more), as cents from
// the nearest note of the equal-tempered grid (A4 = 440 Hz):
//   a harmonic tone (CentreReader.h finds its harmonics): each harmonic up to the 8th and
//     2.5 kHz cut out of the stretch a quarter tone either side (with its copies: a detuned pair,
//     unison voices, an octave layer's) and read as the mean of its instantaneous frequency
//     weighted by its envelope while it sounds (within 30 dB of its strongest over 0.2 s: a struck
//     note's decay into silence is not read; the stretch faded in and out over the ends not read),
//     the harmonics weighted by their power. A beating pair's phase
//     follows its louder oscillator, so an oscillator 10 dB under the other moves the reading
//     about a twentieth of the way, a pair of equal level reads at its middle, and a fundamental
//     filtered away leaves the pitch to the harmonics that sound;
//   partials that are no harmonics of one pitch (a bell, a cross-modulated tone): the strongest
//     partial from half the note to six times it in the mean spectrum of 0.68 s frames over the
//     stretch, every moment weighing alike (the strike a bell is heard at, not its lowest hum),
//     `strike` set;
//   nothing read (`read` false) for silence, a stretch shorter than a second, or noise (no
//     partial holding 2 % of the power around it).
// Any thread; no state. Tests: tests/tools/factory-check/HeardPitch_test.cpp.
#pragma once

#include "tools/factory-check/Measures.h"

namespace mv7::factorycheck {

struct HeardPitch {
  bool read = false;
  bool strike = false;  // read from the strongest partial of an inharmonic tone
  double hz = 0.0;      // the fundamental heard, or the strike partial
  double cents = 0.0;   // hz from the nearest note of the grid, -50..+50
};

// `nearHz` is the note expected (where the harmonics are looked for).
HeardPitch HeardPitchOf(const Samples& x, std::size_t from, std::size_t to, double rate, double nearHz);

}  // namespace mv7::factorycheck
