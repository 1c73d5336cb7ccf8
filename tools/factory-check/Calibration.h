// Levelling for browsing: the "patch.volume" (-12..+12 dB in 0.5 dB steps) that brings a patch's
// level to its kind's target (-20.5 LKFS for both kinds): the mean BS.1770 loudness of the level
// note and the full chord (Phrases.h), the same two phrases for every patch, so neighbours in a
// folder sound even whatever each one's own phrase. The volume is lowered further where the full
// chord at velocity 127 would peak above -1.3 dBFS (the check allows -1). The volume acts before
// the effect rack, where a compressor or distortion bends the relation, so the volume is set, the
// patch rendered again and the step repeated (at most four times) until the level is within a
// quarter LU (or the chord at its ceiling) or the step stops changing. A patch that would need
// more than the parameter's range to come within the check's 1.5 LU has a faulty recipe and is
// reported by path.
// Tuning, first: a second oscillator detuned one way moves the pitch a player hears off the note,
// the louder of a pair the more (HeardPitch.h); "patch.tune" (cents, in 0.1 steps, from 0) moves
// the whole patch back by the mean of what is heard at A3 and C4 at tune 0, and the table keeps
// it for every patch so read. Where a key shows no harmonic pitch (a bell heard at its strike
// partial: its tune is kept in the table by hand; or nothing), the centre of the oscillators stands
// in: worked out from the patch's values where the detune is static
// (tools/factory-presets/PitchCentre.h: the generator works out the same tune itself, so the table
// leaves it out), else each heard oscillator read alone over 3 s. One that would need more than
// 50 cents has a faulty recipe; one that shows no pitch is left at 0 and reported. The table is a JSON file:
//   {"format": "com.morva7.factory-calibration", "targets": {"percussive": .., "sustained": ..},
//    "volumes": {"<library path>": dB, ...}, "tunes": {"<library path>": cents, ...}}
// sorted keys, two-space indentation, final newline; the factory generator reads it.
// Owner's thread. Tests: tests/tools/factory-check/patches/Calibration_test.cpp.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/factory-check/RenderDriver.h"

namespace mv7::factorycheck {

inline constexpr double kSustainedTargetLkfs = -20.5;
inline constexpr double kPercussiveTargetLkfs = -20.5;
inline constexpr double kVolumeLimitDb = 12.0;
inline constexpr double kVolumeStepDb = 0.5;
inline constexpr double kCalibrationToleranceLu = 1.5;  // what the render check accepts afterwards
inline constexpr double kChordPeakAimDb = -1.3;
inline constexpr double kTuneLimitCents = 50.0;
inline constexpr double kTuneStepCents = 0.1;
inline constexpr const char* kCalibrationFormat = "com.morva7.factory-calibration";

double TargetLkfs(Kind kind);

struct CalibrationEntry {
  std::string path;
  Kind kind = Kind::Sustained;
  double loudness = 0.0;            // the level (LKFS) at the chosen volume
  double volumeDb = 0.0;            // the chosen "patch.volume", within the range
  bool outOfRange = false;          // the target needs more than +-12 dB
  std::string error;                // a load or document failure; no volume then
  double chordPeakDb = 0.0;         // the full chord's peak at the chosen volume
  bool headroomBound = false;       // the chord's peak, not the target, set the volume
  std::optional<double> tuneCents;  // the centring "patch.tune", for a pitched patch that needs one
  bool tuneMeasured = false;        // read by ear (the table keeps it), not worked out
  std::string unread;               // why a pitched patch's centre could not be read
  double pitchErrorCents = 0.0;     // what the pitch reader hears of the whole patch at that tune
  std::vector<double> heardCents;   // the pitch heard at A3 and C4 at tune 0, where both were read
};

// The document text with "patch.volume" set to `db` (clamped to the range); empty when the
// text is not a patch document.
std::string WithVolume(const std::string& documentText, double db);

// The document text with "patch.tune" set to `cents` (clamped to the parameter's +-100); empty
// when the text is not a patch document.
std::string WithTune(const std::string& documentText, double cents);

// Installs the document (its text) at the job's path with the tunes (a pitched job) and volumes it
// tries, renders and settles the tune, then the volume at that tune. `tuneOnly`: the volume is
// left as the document has it (and reported as `keptVolumeDb`).
CalibrationEntry Calibrate(const RenderJob& job, const std::string& documentText, bool tuneOnly = false,
                           double keptVolumeDb = 0.0);

nlohmann::json CalibrationTable(const std::vector<CalibrationEntry>& entries);
// Writes the table; false with `error` set on failure.
bool WriteCalibrationTable(const std::filesystem::path& file, const std::vector<CalibrationEntry>& entries,
                           std::string& error);

}  // namespace mv7::factorycheck
