// The feature vector that places a patch among the others, from its phrase render: energy in ten
// octave bands over the held window (dB against the total), spectral centroid at the attack and
// in the sustain (octaves re 1 kHz), attack time and release time (log10 seconds), level 1 s after
// the first note against the peak (dB), modulation depth of level (dB) and of centroid (octaves)
// between 0.5 and 12 Hz, stereo width (side against mid) and spectral flatness (dB).
// Over a set the features are standardised (each to mean 0, deviation 1; a feature that does not
// vary is left out) and patches compared by the root-mean-square difference of their standard
// scores. Any thread; no state. Tests: tests/tools/factory-check/Features_test.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "tools/factory-check/Render.h"

namespace mv7::factorycheck {

inline constexpr int kOctaveBands = 10;  // centred on 31.25 Hz .. 16 kHz
inline constexpr int kFeatureCount = kOctaveBands + 9;
using FeatureVector = std::array<double, kFeatureCount>;

// The column names, in vector order ("band31", ..., "flatness").
const std::array<std::string, kFeatureCount>& FeatureNames();

FeatureVector ComputeFeatures(const Render& render);

// Standard scores of every vector against the set's own mean and deviation.
std::vector<FeatureVector> Standardise(const std::vector<FeatureVector>& set);

// Root-mean-square difference of two standardised vectors.
double FeatureDistance(const FeatureVector& a, const FeatureVector& b);

struct Neighbour {
  std::size_t index = 0;  // SIZE_MAX when the set has one member
  double distance = 0.0;
};
// Each member's nearest other member in a standardised set.
std::vector<Neighbour> NearestNeighbours(const std::vector<FeatureVector>& standardised);

// The distance below which two patches of one folder count as near-twins.
inline constexpr double kTwinDistance = 0.25;

}  // namespace mv7::factorycheck
