// The sound check's measures on rendered samples (one channel as a vector of doubles, a stretch
// given as [from, to) in frames, `to` clipped to the signal): level, DC, finiteness, where the
// sound ends, fundamental pitch, spectral centroid, mono-sum loss and the periodicity of level
// peaks at a step rate. Levels are in dB re full scale (1.0), floored at kFloorDb so that a
// silent stretch still reads as a number. Any thread; no state.
// Tests: tests/tools/factory-check/Measures_test.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mv7::factorycheck {

using Samples = std::vector<double>;
inline constexpr std::size_t kAll = SIZE_MAX;
inline constexpr double kFloorDb = -200.0;

double Db(double gain);  // 20 log10, kFloorDb for 0 and below
double Peak(const Samples& x, std::size_t from = 0, std::size_t to = kAll);
double Rms(const Samples& x, std::size_t from = 0, std::size_t to = kAll);
double Dc(const Samples& x, std::size_t from = 0, std::size_t to = kAll);  // the mean
bool AllFinite(const Samples& x);

// One past the last sample whose magnitude reaches `threshold` (0 when none does).
std::size_t AudibleEnd(const Samples& x, double threshold);

// The fundamental frequency of the stretch in Hz, between loHz and hiHz: a difference-function
// (autocorrelation) estimate on one frame, refined on the whole stretch (at most 1 s) to the
// peak of its windowed spectrum near that estimate. 0 when the stretch shows no period.
double FundamentalHz(const Samples& x, std::size_t from, std::size_t to, double rate, double loHz = 25.0,
                     double hiHz = 4200.0);

// The power-weighted mean frequency of the stretch's mean spectrum, DC bin excluded; 0 for
// silence or a stretch shorter than 256 frames.
double CentroidHz(const Samples& x, std::size_t from, std::size_t to, double rate);

// How much quieter the mono sum (L+R)/2 is than the channels' own level sqrt((L²+R²)/2), in dB
// (0 for identical channels, 3.01 for unrelated ones, large when they cancel).
double MonoSumLossDb(const Samples& left, const Samples& right, std::size_t from = 0, std::size_t to = kAll);

// How strongly the onsets of level (rises of a 5 ms level envelope over its last 15 ms) repeat
// at `stepSeconds`:
// the normalised autocorrelation of the onset strength at one step or two (a swung rhythm
// repeats every two), in -1..1; near 0 for a steady or unrelated sound.
double StepPeriodicity(const Samples& x, std::size_t from, std::size_t to, double rate, double stepSeconds);

// Equal temperament at A4 = 440 Hz.
double NoteHz(double note);
double CentsBetween(double hz, double referenceHz);

}  // namespace mv7::factorycheck
