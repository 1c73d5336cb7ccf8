// The figures of one patch's renders and the hard bounds every factory patch is held to:
//   every sample finite; peak at most -0.3 dBFS; |DC| below 1e-3;
//   sustained kinds: RMS over the held window between -32 and -10 dBFS; percussive: peak at
//   least -24 dBFS;
//   the render ends below -80 dBFS with no voice sounding within 12 s of the last note-off;
//   every part the key mode reaches: its note peaks 6 dB or more above the same note with every
//   reached part at its lowest "vca.level";
//   pitched: the fundamental within 50 cents of the expected note;
//   arpeggiator patches: level onsets repeat at the step (periodicity 0.3 or more);
//   velocity-sensitive: the hard note 3 dB louder, or a third of an octave brighter, than the soft;
//   the mono sum at most 6 dB below the channels;
//   loaded right after another patch, the key note within 0.5 dB of its fresh level;
//   levelled by the calibration table: loudness within 1.5 LU of its kind's target.
// A failure names the patch, the bound and the figure. Any thread.
// Tests: tests/tools/factory-check/Bounds_test.cpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/factory-check/RenderDriver.h"

namespace mv7::factorycheck {

struct PatchFigures {
  std::string path;
  std::string kind;
  std::string loadError;
  bool finite = true;
  double peakDb = 0.0, dc = 0.0, heldRmsDb = 0.0, loudness = 0.0;
  double tailSeconds = 0.0;  // last sample above -80 dBFS after the last note-off
  bool endedSilent = false;
  double centroidHz = 0.0;
  double monoLossDb = 0.0;
  std::optional<double> pitchHz, pitchErrorCents;
  std::optional<double> stepPeriodicity;
  std::optional<double> velocityGainDb, velocityBrightOctaves;
  // "upper"/"lower": the part's peak over the lowest-level reference, dB
  std::vector<std::pair<std::string, double>> partGainsDb;
  std::optional<double> loadDeltaDb;
};

PatchFigures Measure(const RenderJob& job, const JobRenders& renders);

struct Failure {
  std::string patch, bound, figure;
  std::string Text() const { return patch + ": " + bound + " (" + figure + ")"; }
};

std::vector<Failure> CheckBounds(const RenderJob& job, const PatchFigures& figures);

}  // namespace mv7::factorycheck
