// The calibration table: the "patch.volume" in dB that levels each factory patch for browsing,
// measured by `mv7-factory-check calibrate --factory` (tools/factory-check/Calibration.h writes
// the format) and checked in as calibration.json beside the recipes; the build embeds it, so the
// generator and its tests read the same table. A patch the table does not list keeps 0 dB; its
// "tunes" ("patch.tune", cents) centre the pitch heard at A3 and C4 (or a bell's strike), read by
// ear; a patch the table does not list gets the centre of its oscillators, worked out by the
// generator itself where its detune is static (PitchCentre.h).
// Any thread. Tests: tests/tools/factory-presets/SoundCheck_test.cpp.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace mv7::factory {

extern const std::string_view kEmbeddedCalibration;

// The table's volumes by library path. Throws std::invalid_argument for a table that is not of
// the calibration format or holds a volume outside -12..+12 dB.
std::map<std::string, double> ParseCalibration(std::string_view text);

// The table's tunes by library path (none when it has no "tunes"). Throws std::invalid_argument
// for a tune outside -50..+50 cents.
std::map<std::string, double> ParseTunes(std::string_view text);

// The embedded table's volume for the patch, if it lists it.
std::optional<double> CalibratedVolume(const std::string& path);
// The embedded table's tune for the patch, if it lists it.
std::optional<double> CalibratedTune(const std::string& path);

}  // namespace mv7::factory
