#include "tools/factory-check/Calibration.h"

#include <algorithm>
#include <cmath>

#include "params/ParamId.h"
#include "params/ParamSpec.h"
#include "support/FileIo.h"
#include "tools/factory-check/Bounds.h"
#include "tools/factory-check/HeardPitch.h"
#include "tools/factory-check/Loudness.h"
#include "tools/factory-check/Measures.h"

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
  const double a = LevelLoudness(job.kind, note);
  const double b = LevelLoudness(job.kind, chord);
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

constexpr int kMaxHeardReads = 3;           // the tune read back, and at most two corrections
constexpr double kHeardSettledCents = 2.5;  // within the check's 3 cents with room

double OnSteps(double tune) {
  tune = std::round(tune / kTuneStepCents) / (1.0 / kTuneStepCents);  // on the parameter's steps
  return tune == 0.0 ? 0.0 : tune;                                    // never "-0.0" in the table
}

// The pitch heard at A3 and C4 (cents, kHeardKeys' order) of the document installed at the job's
// path, read as the check reads them; empty where either key shows no harmonic pitch (a bell's
// strike, or nothing).
std::vector<double> HeardNow(const RenderJob& job, std::string& error) {
  std::vector<double> heard;
  for (int key : kHeardKeys) {
    const Render r = RenderPitchAt(job, key, kHeardProbeSeconds, error);
    if (!error.empty()) return {};
    const HeardPitch h = ReadHeard(job, key, r);
    if (!h.read || h.strike) return {};
    // Readings either side of a quarter tone are one offset, not opposite ones.
    heard.push_back(heard.empty() ? h.cents : heard.front() + std::remainder(h.cents - heard.front(), 100.0));
  }
  return heard;
}

double Mean(const std::vector<double>& v) {
  double sum = 0.0;
  for (double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

double Worst(const std::vector<double>& v) {
  double worst = 0.0;
  for (double x : v) worst = std::max(worst, std::fabs(x));
  return worst;
}

// The tune that centres the pitch heard: A3 and C4 read at tune 0 as the check reads them
// (HeardPitch.h), the tune the opposite of their mean (which holds both nearest the grid), moving
// every oscillator by exactly itself; the table keeps it. A slowly beating pair read over 3 s, or
// a cross-modulated tone, need not move by exactly the tune: where either key is still more than
// kHeardSettledCents off, the tune is corrected by the mean left over (at most twice) and the
// tune that held both keys nearest is kept. Where either key shows no harmonic pitch (a bell's
// strike partial, kept by hand, or nothing), the centre of the oscillators: worked out from the
// document where the detune is static (not written to the table: the generator works it out the
// same way), else each heard oscillator read alone. The whole patch is read at the tune found,
// for the entry's report.
void CentreTune(const RenderJob& job, std::string& text, CalibrationEntry& e) {
  const std::string untuned = WithTune(text, 0.0);
  if (untuned.empty() || !InstallDocument(job.path, untuned)) {
    e.error = untuned.empty() ? "not a patch document" : "cannot install " + job.path;
    return;
  }
  const std::vector<double> heard = HeardNow(job, e.error);
  if (!e.error.empty()) return;
  e.heardCents = heard;
  double heardTune = 0.0;
  if (!heard.empty()) {
    // The tune read back, and corrected while either key is off by more than kHeardSettledCents.
    double tried = OnSteps(-Mean(heard)), worst = 0.0;
    heardTune = tried;
    std::vector<double> now;
    for (int read = 0; read < kMaxHeardReads; ++read) {
      if (read > 0) tried = OnSteps(tried - Mean(now));
      if (std::fabs(tried) > kTuneLimitCents || !InstallDocument(job.path, WithTune(text, tried))) break;
      now = HeardNow(job, e.error);
      if (!e.error.empty()) return;
      if (now.empty()) break;
      if (read == 0 || Worst(now) < worst) worst = Worst(now), heardTune = tried;
      if (Worst(now) <= kHeardSettledCents) break;
    }
    if (!InstallDocument(job.path, untuned)) {
      e.error = "cannot install " + job.path;
      return;
    }
  }
  const factory::PitchCentre centre = DocumentCentre(job);
  double tune = 0.0;
  if (!heard.empty()) {
    tune = heardTune;
    e.tuneMeasured = true;
  } else if (centre.cents) {
    tune = -*centre.cents;
  } else {
    std::vector<double> alone;
    for (int vco : {1, 2}) {
      if (!(vco == 1 ? centre.vco1Heard : centre.vco2Heard)) continue;
      const Render r = RenderPitch(job, e.error, vco);
      if (!e.error.empty()) return;
      const double hz = ReadPitchHz(job, r);
      if (hz <= 0.0) {
        alone.clear();
        break;
      }
      alone.push_back(CentsBetween(hz, NoteHz(job.expectedNote)));
    }
    if (alone.empty()) {
      e.unread = centre.why;
      text = untuned;
      return;
    }
    double sum = 0.0;
    for (double v : alone) sum += v;
    tune = -sum / static_cast<double>(alone.size());
    e.tuneMeasured = true;
  }
  tune = OnSteps(tune);
  if (std::fabs(tune) > kTuneLimitCents) {
    e.outOfRange = true;
    return;
  }
  text = WithTune(text, tune);
  if (tune != 0.0 || !heard.empty()) e.tuneCents = tune;  // a heard 0 stands over the worked-out centre
  if (!InstallDocument(job.path, text)) {
    e.error = "cannot install " + job.path;
    return;
  }
  const Render r = RenderPitch(job, e.error);
  if (!e.error.empty()) return;
  const double hz = ReadPitchHz(job, r);
  e.pitchErrorCents = hz > 0.0 ? CentsBetween(hz, NoteHz(job.expectedNote)) : 0.0;
}

}  // namespace

CalibrationEntry Calibrate(const RenderJob& job, const std::string& originalText, bool tuneOnly,
                           double keptVolumeDb) {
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
  if (tuneOnly) {
    e.volumeDb = keptVolumeDb;
    InstallDocument(job.path, originalText);
    return e;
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
    if (e.tuneCents && e.tuneMeasured) tunes[e.path] = *e.tuneCents;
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
