/*
 * Parses calibration JSON into per-path maps of volumes and tunes. It checks the format tag and
 * rejects volumes beyond 12 dB or tunes beyond 50 cents. It also serves lookups from the embedded
 * table, parsing each map once on first use.
 */
#include "tools/factory-presets/FactoryCalibration.h"

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace mv7::factory {

namespace {

constexpr const char* kFormat = "com.morva7.factory-calibration";
constexpr double kVolumeLimitDb = 12.0;
constexpr double kTuneLimitCents = 50.0;

}  // namespace

std::map<std::string, double> ParseCalibration(std::string_view text) {
  // With exceptions off, malformed JSON yields a discarded value, which is not an object, so the
  // check below reports it as the wrong format.
  const nlohmann::json table = nlohmann::json::parse(text, nullptr, false);
  if (!table.is_object() || table.value("format", "") != kFormat || !table.contains("volumes") ||
      !table["volumes"].is_object())
    throw std::invalid_argument("the calibration table is not of format " + std::string(kFormat));
  std::map<std::string, double> out;
  for (const auto& [path, db] : table["volumes"].items()) {
    // The bounds are inclusive, so exactly 12 dB passes and 12.01 dB throws.
    if (!db.is_number() || !(std::fabs(db.get<double>()) <= kVolumeLimitDb))
      throw std::invalid_argument("the calibration table's volume for " + path + " is outside +-12 dB");
    out[path] = db.get<double>();
  }
  return out;
}

std::map<std::string, double> ParseTunes(std::string_view text) {
  // Runs only to validate: a tunes section is accepted only inside a valid calibration table. Its
  // result is dropped.
  ParseCalibration(text);
  const nlohmann::json table = nlohmann::json::parse(text, nullptr, false);
  std::map<std::string, double> out;
  if (!table.contains("tunes")) return out;
  if (!table["tunes"].is_object())
    throw std::invalid_argument("the calibration table's tunes are not an object");
  for (const auto& [path, cents] : table["tunes"].items()) {
    if (!cents.is_number() || !(std::fabs(cents.get<double>()) <= kTuneLimitCents))
      throw std::invalid_argument("the calibration table's tune for " + path + " is outside +-50 cents");
    out[path] = cents.get<double>();
  }
  return out;
}

std::optional<double> CalibratedTune(const std::string& path) {
  // A function-local static is initialized once, thread-safely. If the embedded table is invalid,
  // the first lookup throws and a later lookup tries again.
  static const std::map<std::string, double> table = ParseTunes(kEmbeddedCalibration);
  const auto it = table.find(path);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

std::optional<double> CalibratedVolume(const std::string& path) {
  static const std::map<std::string, double> table = ParseCalibration(kEmbeddedCalibration);
  const auto it = table.find(path);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

}  // namespace mv7::factory
