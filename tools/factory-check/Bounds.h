// The figures of one patch's renders and the hard bounds every factory patch is held to:
//   every sample finite; peak at most -0.3 dBFS; |DC| below 1e-3; the full chord at velocity 127
//   peaks at most -1 dBFS over its whole 10 s hold;
//   sustained kinds: RMS over the held window between -40 and -10 dBFS (a floor against silence:
//   the level itself is the note's and the chord's, below); percussive: peak at
//   least -24 dBFS;
//   the render ends below -80 dBFS with no voice sounding within 12 s of the last note-off;
//   every part the key mode reaches: its note peaks 6 dB or more above the same note with every
//   reached part at its lowest "vca.level";
//   pitched: the pitch heard at A3 and at C4 (HeardPitch.h: each low harmonic's copies read
//   together, so the louder of a detuned pair pulls it as it pulls the ear) within 3 cents of the
//   grid, or, for a bell or cross-modulated tone read at its strike partial, within 10 cents;
//   except for the few patches HeardException names (why there), whose readings are listed. The centre of the
//   oscillators (worked out from the patch's values where its detune is static, PitchCentre.h, else the mean
//   of each heard oscillator read alone) and the whole key note's centre over 3 s
//   (CentreReader.h) are measured and listed, not held: a pair of unequal level is heard at its
//   louder oscillator, not at its middle. A pitch that cannot be read is listed with the reason
//   (`notRead`), never passed over in silence;
//   where an envelope moves a heard oscillator's pitch (PitchCentre.h): the level note's pitch
//   over time (PitchOverTime.h, over the whole hold, a percussive kind's first 3 s) comes to
//   within 3 cents of where it rests within 0.5 s of the note-on, as quickly as a blip is meant
//   to be over (a pitch that keeps moving or cannot be read is listed in `notRead`);
//   arpeggiator patches: level onsets repeat at the step (periodicity 0.3 or more);
//   velocity-sensitive: the hard note 3 dB louder, or a third of an octave brighter, than the soft;
//   the mono sum at most 6 dB below the channels;
//   loaded right after another patch, the key note within 0.5 dB of its fresh level;
//   levelled by the calibration table: its level (the mean loudness of the level note and the
//   full chord, each held 10 s: over the whole hold, or a percussive kind's first 3 s,
//   LevelLoudness) within 1.5 LU of its kind's target;
// and over a folder's patches in the library's order, their levels: neighbours within 4 LU, the
// folder's spread at most 8 LU.
// A failure names the patch (or folder), the bound and the figure. Any thread.
// Tests: tests/tools/factory-check/patches/Bounds_test.cpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/factory-check/HeardPitch.h"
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
  struct Heard {
    int key = 60;
    HeardPitch pitch;
  };
  std::vector<Heard> heard;                        // at kHeardKeys, where a pitch was read
  std::string heardExcused;                        // why `heard` is not held (HeardException)
  std::optional<double> pitchHz, pitchErrorCents;  // the whole patch's key note
  std::optional<double> centreCents;               // the centre against the note
  std::string centreHow;                           // "worked out" or "each oscillator alone"
  std::string notRead;                             // what of the pitch was not read, and why
  // Where an envelope moves the pitch: when the level note comes to rest, and how far off it starts.
  std::optional<double> pitchSettleSeconds, pitchBlipCents;
  std::optional<double> stepPeriodicity;
  std::optional<double> velocityGainDb, velocityBrightOctaves;
  // "upper"/"lower": the part's peak over the lowest-level reference, dB
  std::vector<std::pair<std::string, double>> partGainsDb;
  std::optional<double> loadDeltaDb;
  double noteLkfs = 0.0, chordLkfs = 0.0;  // the level note's and the full chord's loudness
  double chordPeakDb = 0.0;
  double Level() const { return 0.5 * (noteLkfs + chordLkfs); }
};

PatchFigures Measure(const RenderJob& job, const JobRenders& renders);

// The pitch centre (Hz, 0 when none is found) of a key-note render (RenderPitch) as the check
// reads it: CentreHz from 0.3 s to the note-off, near the job's expected note.
// `copies` as CentreHz gives it.
double ReadPitchHz(const RenderJob& job, const Render& r, int* copies = nullptr);

// The loudness a level-note or full-chord render is levelled by: a sustained kind's over the whole
// hold (a slow pad's swell counts), a percussive kind's over its first kStrikeLevelSeconds (its
// strike and ring as a player hears them, not the silence a long hold leaves after them).
inline constexpr double kStrikeLevelSeconds = 3.0;
inline constexpr double kPitchSettleSeconds = 0.5;
double LevelLoudness(Kind kind, const Render& r);

// The pitch heard of a probe of `key` (RenderPitchAt) from kPitchReadFrom to its note-off.
HeardPitch ReadHeard(const RenderJob& job, int key, const Render& r);

inline constexpr double kHeardCents = 3.0;
inline constexpr double kStrikeCents = 10.0;

// The pitched patches whose pitch heard is read and listed but not held to the bound, by library
// path, each with why; nothing for another path.
const char* HeardException(const std::string& path);

struct Failure {
  std::string patch, bound, figure;
  std::string Text() const { return patch + ": " + bound + " (" + figure + ")"; }
};

std::vector<Failure> CheckBounds(const RenderJob& job, const PatchFigures& figures);

inline constexpr double kNeighbourStepLu = 4.0;
inline constexpr double kFolderSpreadLu = 8.0;

// The level steps of one folder's patches, given in the library's order (Init left out).
std::vector<Failure> CheckFolderLevels(const std::string& folder, const std::vector<PatchFigures>& inOrder);

}  // namespace mv7::factorycheck
