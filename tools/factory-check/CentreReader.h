// The pitch centre of a held tone over a long stretch (3 s or more), as a musician hears a
// detuned pair: one Hann-windowed spectrum of the whole stretch resolves the copies of each
// harmonic (two oscillators a few cents apart, unison voices, two layers), and each harmonic's
// centre is the plain mean, in cents, of the peaks within a quarter tone of it and no more than
// 20 dB under the strongest there. The reading is the median of the harmonics' centres (the
// harmonics whose cluster comes within 40 dB of the strongest), divided back to the fundamental.
// A short window (one frame, or a second) instead hears whichever copy its moment of the beat
// favours: a pair beating once a second reads anywhere between its oscillators.
// The harmonic grid is found near `nearHz` (the note expected): the difference-function reading
// of the stretch when it lies within a semitone of it, else `nearHz` itself. 0 for silence or a
// stretch shorter than a second, and for a stretch whose clusters hold less than 60 % of the
// power up to the last harmonic read (partials that are no harmonics of one pitch: a bell, a
// cross-modulated tone, noise). Any thread; no state.
// Tests: tests/tools/factory-check/CentreReader_test.cpp.
#pragma once

#include "tools/factory-check/Measures.h"

namespace mv7::factorycheck {

// `copies`, when given, is set to how many copies the harmonics read show (1: no detuned copies
// stand apart, whether there are none or they are too close for the stretch to tell apart).
double CentreHz(const Samples& x, std::size_t from, std::size_t to, double rate, double nearHz,
                int* copies = nullptr);

}  // namespace mv7::factorycheck
