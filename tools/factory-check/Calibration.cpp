#include "tools/factory-check/Calibration.h"

#include <algorithm>
#include <cmath>

#include "support/FileIo.h"
#include "tools/factory-check/Loudness.h"

namespace mv7::factorycheck {

namespace {

constexpr int kMaxRenders = 4;
constexpr double kSettledLu = 0.25;

double RoundToStep(double db) { return std::round(db / kVolumeStepDb) * kVolumeStepDb; }

double Loudness(const RenderJob& job, std::string& error) {
  const Phrase* phrase = FindPhrase(job.phrase);
  if (!phrase) {
    error = "unknown phrase \"" + job.phrase + "\"";
    return kSilentLkfs;
  }
  const Render r = RenderPatch(job.path, *phrase, error);
  return error.empty() ? IntegratedLoudness(r.left, r.right, r.rate) : kSilentLkfs;
}

}  // namespace

double TargetLkfs(Kind kind) {
  return kind == Kind::Sustained ? kSustainedTargetLkfs : kPercussiveTargetLkfs;
}

std::string WithVolume(const std::string& documentText, double db) {
  nlohmann::json doc = nlohmann::json::parse(documentText, nullptr, false);
  if (!doc.is_object() || !doc["patch"].is_object() || !doc["patch"]["params"].is_object()) return {};
  const double clamped = std::clamp(db, -kVolumeLimitDb, kVolumeLimitDb);
  doc["patch"]["params"]["patch.volume"] = (clamped + kVolumeLimitDb) / (2.0 * kVolumeLimitDb);
  return doc.dump(2) + "\n";
}

CalibrationEntry Calibrate(const RenderJob& job, const std::string& documentText) {
  CalibrationEntry e;
  e.path = job.path;
  e.kind = job.kind;
  const double target = TargetLkfs(job.kind);
  double volume = 0.0;
  for (int render = 0; render < kMaxRenders; ++render) {
    const std::string text = WithVolume(documentText, volume);
    if (text.empty() || !InstallDocument(job.path, text)) {
      e.error = text.empty() ? "not a patch document" : "cannot install " + job.path;
      return e;
    }
    e.volumeDb = volume;
    e.loudness = Loudness(job, e.error);
    if (!e.error.empty()) return e;
    if (e.loudness <= kSilentLkfs) {
      e.outOfRange = true;  // silent: no volume can reach the target
      return e;
    }
    const double wanted = volume + (target - e.loudness);
    e.outOfRange = std::fabs(wanted) > kVolumeLimitDb;
    const double next = RoundToStep(std::clamp(wanted, -kVolumeLimitDb, kVolumeLimitDb));
    if (std::fabs(target - e.loudness) <= kSettledLu || next == volume) break;
    volume = next;
  }
  InstallDocument(job.path, documentText);  // the document as it came
  return e;
}

nlohmann::json CalibrationTable(const std::vector<CalibrationEntry>& entries) {
  nlohmann::json volumes = nlohmann::json::object();
  for (const CalibrationEntry& e : entries)
    if (e.error.empty()) volumes[e.path] = e.volumeDb;
  return {{"format", kCalibrationFormat},
          {"targets", {{"percussive", kPercussiveTargetLkfs}, {"sustained", kSustainedTargetLkfs}}},
          {"volumes", volumes}};
}

bool WriteCalibrationTable(const std::filesystem::path& file, const std::vector<CalibrationEntry>& entries,
                           std::string& error) {
  return WriteJsonFile(file, CalibrationTable(entries), error);
}

}  // namespace mv7::factorycheck
