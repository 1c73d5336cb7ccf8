#include "tools/factory-check/Calibration.h"

#include <algorithm>
#include <cmath>

#include "params/ParamId.h"
#include "params/ParamSpec.h"
#include "support/FileIo.h"
#include "tools/factory-check/Bounds.h"
#include "tools/factory-check/Loudness.h"

namespace mv7::factorycheck {

namespace {

constexpr int kMaxRenders = 4;
constexpr double kSettledLu = 0.25;

double RoundToStep(double db) { return std::round(db / kVolumeStepDb) * kVolumeStepDb; }

struct Level {
  double lkfs = kSilentLkfs;
  double chordPeakDb = -200.0;
};

Level Measure(const RenderJob& job, std::string& error) {
  Level l;
  const Render note = RenderPatch(job.path, LevelNote(), error, 0, false, false);
  if (!error.empty()) return l;
  const Render chord = RenderPatch(job.path, FullChord(), error, 0, false, false);
  if (!error.empty()) return l;
  const double a = IntegratedLoudness(note.left, note.right, note.rate);
  const double b = IntegratedLoudness(chord.left, chord.right, chord.rate);
  l.lkfs = a <= kSilentLkfs || b <= kSilentLkfs ? kSilentLkfs : 0.5 * (a + b);
  l.chordPeakDb = Db(std::max(Peak(chord.left), Peak(chord.right)));
  return l;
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

std::string WithTune(const std::string& documentText, double cents) {
  nlohmann::json doc = nlohmann::json::parse(documentText, nullptr, false);
  if (!doc.is_object() || !doc["patch"].is_object() || !doc["patch"]["params"].is_object()) return {};
  doc["patch"]["params"]["patch.tune"] = params::RealToNormalized(params::MasterTune, cents);
  return doc.dump(2) + "\n";
}

namespace {

// The pitch error (cents) the check reads at each tune tried; the tune settles where it is within
// a cent, four renders at most (the tune moves the fundamental by exactly itself, but a chorus or
// a beat between oscillators moves the reading a little), keeping the closest tune it heard.
void CentreTune(const RenderJob& job, std::string& text, CalibrationEntry& e) {
  constexpr int kMaxTuneRenders = 4;
  double tune = 0.0;
  double best = 0.0, bestError = 0.0;
  for (int render = 0; render < kMaxTuneRenders; ++render) {
    const std::string tuned = WithTune(text, tune);
    if (tuned.empty() || !InstallDocument(job.path, tuned)) {
      e.error = tuned.empty() ? "not a patch document" : "cannot install " + job.path;
      return;
    }
    bool probe = false;
    const Render r = RenderPitch(job, probe, e.error);
    if (!e.error.empty()) return;
    const double hz = ReadPitchHz(job, r, probe);
    const double error = hz > 0.0 ? CentsBetween(hz, NoteHz(job.expectedNote)) : 0.0;
    // A reading that jumps (to another partial) or drifts keeps the closest tune found.
    if (render == 0 || std::fabs(error) < std::fabs(bestError)) {
      best = tune;
      bestError = error;
    }
    if (hz <= 0.0 || std::fabs(error) <= kTunedCents) break;
    const double next = std::round((tune - error) / kTuneStepCents) / (1.0 / kTuneStepCents);
    if (std::fabs(next) > kTuneLimitCents) {
      e.outOfRange = render == 0;
      break;
    }
    tune = next;
  }
  // A reading that will not follow the tune (two partials near equal, a beat) is searched for
  // around the closest tune, half a cent at a time.
  constexpr double kSearchCents = 6.0, kSearchStep = 0.5;
  const double centre = best;
  for (double t = centre - kSearchCents; std::fabs(bestError) > kTunedCents && t <= centre + kSearchCents;
       t += kSearchStep) {
    if (std::fabs(t) > kTuneLimitCents) continue;
    const std::string tuned = WithTune(text, t);
    bool probe = false;
    if (!InstallDocument(job.path, tuned)) break;
    const Render r = RenderPitch(job, probe, e.error);
    if (!e.error.empty()) return;
    const double hz = ReadPitchHz(job, r, probe);
    const double error = hz > 0.0 ? CentsBetween(hz, NoteHz(job.expectedNote)) : 0.0;
    if (hz > 0.0 && std::fabs(error) < std::fabs(bestError)) {
      best = std::round(t / kTuneStepCents) / (1.0 / kTuneStepCents);
      bestError = error;
    }
  }
  e.pitchErrorCents = bestError;
  if (best != 0.0) e.tuneCents = best;
  if (e.tuneCents) text = WithTune(text, *e.tuneCents);
}

}  // namespace

CalibrationEntry Calibrate(const RenderJob& job, const std::string& originalText) {
  CalibrationEntry e;
  e.path = job.path;
  e.kind = job.kind;
  std::string documentText = originalText;
  if (job.pitched) {
    CentreTune(job, documentText, e);
    if (!e.error.empty() || e.outOfRange) {
      InstallDocument(job.path, originalText);
      return e;
    }
  }
  const double target = TargetLkfs(job.kind);
  double volume = 0.0;
  for (int render = 0; render < kMaxRenders; ++render) {
    const std::string text = WithVolume(documentText, volume);
    if (text.empty() || !InstallDocument(job.path, text)) {
      e.error = text.empty() ? "not a patch document" : "cannot install " + job.path;
      return e;
    }
    e.volumeDb = volume;
    const Level level = Measure(job, e.error);
    if (!e.error.empty()) return e;
    e.loudness = level.lkfs;
    e.chordPeakDb = level.chordPeakDb;
    if (e.loudness <= kSilentLkfs) {
      e.outOfRange = true;  // silent: no volume can reach the target
      return e;
    }
    const double wanted = volume + (target - e.loudness);
    // The highest step that keeps the chord under its ceiling.
    const double ceiling =
        std::floor((volume + kChordPeakAimDb - e.chordPeakDb) / kVolumeStepDb) * kVolumeStepDb;
    e.headroomBound = RoundToStep(wanted) > ceiling;
    e.outOfRange = std::fabs(wanted) > kVolumeLimitDb && !(e.headroomBound && ceiling >= -kVolumeLimitDb);
    const double next = std::clamp(std::min(RoundToStep(wanted), ceiling), -kVolumeLimitDb, kVolumeLimitDb);
    // Held by the headroom, the volume settles where the ceiling is the volume itself.
    if ((!e.headroomBound && std::fabs(target - e.loudness) <= kSettledLu) || next == volume) break;
    volume = next;
  }
  // At the end of the range and still within what the check accepts, the recipe is not faulty.
  if (e.outOfRange && std::fabs(e.volumeDb) == kVolumeLimitDb &&
      std::fabs(target - e.loudness) <= kCalibrationToleranceLu)
    e.outOfRange = false;
  InstallDocument(job.path, originalText);  // the document as it came
  return e;
}

nlohmann::json CalibrationTable(const std::vector<CalibrationEntry>& entries) {
  nlohmann::json volumes = nlohmann::json::object();
  nlohmann::json tunes = nlohmann::json::object();
  for (const CalibrationEntry& e : entries) {
    if (!e.error.empty()) continue;
    volumes[e.path] = e.volumeDb;
    if (e.tuneCents) tunes[e.path] = *e.tuneCents;
  }
  return {{"format", kCalibrationFormat},
          {"targets", {{"percussive", kPercussiveTargetLkfs}, {"sustained", kSustainedTargetLkfs}}},
          {"volumes", volumes},
          {"tunes", tunes}};
}

bool WriteCalibrationTable(const std::filesystem::path& file, const std::vector<CalibrationEntry>& entries,
                           std::string& error) {
  return WriteJsonFile(file, CalibrationTable(entries), error);
}

}  // namespace mv7::factorycheck
