// Levelling for browsing: the "patch.volume" (-12..+12 dB in 0.5 dB steps) that brings a patch's
// BS.1770 loudness, over its phrase render, to its kind's target. The volume acts before the
// effect rack, where a compressor or distortion bends the relation, so the volume is set, the
// patch rendered again and the step repeated (at most four renders) until the loudness is within
// a quarter LU or the step stops changing. A patch that would need more than the parameter's
// range has a faulty recipe and is reported by path. The table of volumes is a JSON file:
//   {"format": "com.morva7.factory-calibration", "targets": {"percussive": .., "sustained": ..},
//    "volumes": {"<library path>": dB, ...}}
// sorted keys, two-space indentation, final newline; the factory generator reads it.
// Owner's thread. Tests: tests/tools/factory-check/patches/Calibration_test.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/factory-check/RenderDriver.h"

namespace mv7::factorycheck {

inline constexpr double kSustainedTargetLkfs = -20.0;
inline constexpr double kPercussiveTargetLkfs = -18.0;
inline constexpr double kVolumeLimitDb = 12.0;
inline constexpr double kVolumeStepDb = 0.5;
inline constexpr double kCalibrationToleranceLu = 1.5;  // what the render check accepts afterwards
inline constexpr const char* kCalibrationFormat = "com.morva7.factory-calibration";

double TargetLkfs(Kind kind);

struct CalibrationEntry {
  std::string path;
  Kind kind = Kind::Sustained;
  double loudness = 0.0;    // LKFS at the chosen volume
  double volumeDb = 0.0;    // the chosen "patch.volume", within the range
  bool outOfRange = false;  // the target needs more than +-12 dB
  std::string error;        // a load or document failure; no volume then
};

// The document text with "patch.volume" set to `db` (clamped to the range); empty when the
// text is not a patch document.
std::string WithVolume(const std::string& documentText, double db);

// Installs the document (its text) at the job's path with the volumes it tries, renders and
// settles the volume.
CalibrationEntry Calibrate(const RenderJob& job, const std::string& documentText);

nlohmann::json CalibrationTable(const std::vector<CalibrationEntry>& entries);
// Writes the table; false with `error` set on failure.
bool WriteCalibrationTable(const std::filesystem::path& file, const std::vector<CalibrationEntry>& entries,
                           std::string& error);

}  // namespace mv7::factorycheck
