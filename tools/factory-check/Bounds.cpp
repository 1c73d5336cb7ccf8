#include "tools/factory-check/Bounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/factory-check/Calibration.h"
#include "tools/factory-check/Loudness.h"

namespace mv7::factorycheck {

namespace {

constexpr double kPeakCeilingDb = -0.3;
constexpr double kDcLimit = 1e-3;
constexpr double kHeldRmsLowDb = -40.0, kHeldRmsHighDb = -10.0;
constexpr double kPercussivePeakDb = -24.0;
constexpr double kPartGainDb = 6.0;
constexpr double kChordPeakDb = -1.0;
constexpr double kPitchCents = 3.0;
constexpr double kPitchLowHz = 25.0, kPitchHighHz = 4200.0;
constexpr double kStepPeriodicity = 0.3;
constexpr double kVelocityDb = 3.0, kVelocityOctaves = 1.0 / 3.0;
constexpr double kMonoLossDb = 6.0;
constexpr double kLoadDeltaDb = 0.5;
constexpr double kProbeFrom = 0.02, kProbeTo = 0.5;  // seconds of a probe note that are compared

std::string Fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

double ProbeRmsDb(const Render& r) {
  const double a = Rms(r.left, r.Seconds(kProbeFrom), r.Seconds(kProbeTo));
  const double b = Rms(r.right, r.Seconds(kProbeFrom), r.Seconds(kProbeTo));
  return Db(std::sqrt(0.5 * (a * a + b * b)));
}

Samples MonoOf(const Render& r) {
  Samples m(r.Frames());
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = 0.5 * (r.left[i] + r.right[i]);
  return m;
}

}  // namespace

double ReadPitchHz(const RenderJob& job, const Render& p, bool probe) {
  const Phrase* phrase = FindPhrase(job.phrase);
  const double from = probe || !phrase ? 0.3 : phrase->pitchFrom;
  const double to = probe || !phrase ? 0.8 : phrase->pitchTo;
  // The search reaches half an octave past the expected note either way: a 32' bass note
  // sounds below the reader's usual range.
  const double expectedHz = NoteHz(job.expectedNote);
  return FundamentalHz(MonoOf(p), p.Seconds(from), p.Seconds(to), p.rate,
                       std::min(kPitchLowHz, expectedHz / std::sqrt(2.0)),
                       std::max(kPitchHighHz, expectedHz * std::sqrt(2.0)));
}

PatchFigures Measure(const RenderJob& job, const JobRenders& renders) {
  PatchFigures f;
  f.path = job.path;
  f.kind = KindName(job.kind);
  f.loadError = renders.loadError;
  if (!f.loadError.empty()) return f;
  const Render& r = renders.main;
  f.finite = AllFinite(r.left) && AllFinite(r.right);
  f.peakDb = Db(std::max(Peak(r.left), Peak(r.right)));
  f.dc = std::max(std::fabs(Dc(r.left)), std::fabs(Dc(r.right)));
  const double hl = Rms(r.left, r.heldFrom, r.heldTo), hr = Rms(r.right, r.heldFrom, r.heldTo);
  f.heldRmsDb = Db(std::sqrt(0.5 * (hl * hl + hr * hr)));
  f.loudness = IntegratedLoudness(r.left, r.right, r.rate);
  const std::size_t end = std::max(AudibleEnd(r.left, kSilenceLevel), AudibleEnd(r.right, kSilenceLevel));
  f.tailSeconds = end > r.lastNoteOff ? static_cast<double>(end - r.lastNoteOff) / r.rate : 0.0;
  f.endedSilent = r.endedSilent;
  const Samples mono = MonoOf(r);
  f.centroidHz = CentroidHz(mono, r.heldFrom, r.heldTo, r.rate);
  f.monoLossDb = MonoSumLossDb(r.left, r.right, r.heldFrom, r.heldTo);

  if (job.pitched) {
    f.pitchHz =
        ReadPitchHz(job, renders.pitchProbe ? *renders.pitchProbe : r, renders.pitchProbe.has_value());
    f.pitchErrorCents = CentsBetween(*f.pitchHz, NoteHz(job.expectedNote));
  }
  if (job.arpStepBeats > 0.0)
    f.stepPeriodicity = StepPeriodicity(mono, r.heldFrom, r.heldTo, r.rate, job.arpStepBeats * 60.0 / kTempo);
  if (renders.soft && renders.hard) {
    f.velocityGainDb = ProbeRmsDb(*renders.hard) - ProbeRmsDb(*renders.soft);
    const auto centroid = [](const Render& x) {
      return CentroidHz(MonoOf(x), x.Seconds(kProbeFrom), x.Seconds(kProbeTo), x.rate);
    };
    const double soft = centroid(*renders.soft), hard = centroid(*renders.hard);
    f.velocityBrightOctaves = soft > 0.0 && hard > 0.0 ? std::log2(hard / soft) : 0.0;
  }
  for (const PartRender& p : renders.parts)
    f.partGainsDb.emplace_back(p.upper ? "upper" : "lower", Db(p.peak) - Db(p.reference));
  if (renders.fresh && renders.afterPrevious)
    f.loadDeltaDb = ProbeRmsDb(*renders.afterPrevious) - ProbeRmsDb(*renders.fresh);
  const Render& note = renders.levelNote;
  const Render& chord = renders.fullChord;
  f.noteLkfs = IntegratedLoudness(note.left, note.right, note.rate);
  f.chordLkfs = IntegratedLoudness(chord.left, chord.right, chord.rate);
  f.chordPeakDb = Db(std::max(Peak(chord.left), Peak(chord.right)));
  return f;
}

std::vector<Failure> CheckBounds(const RenderJob& job, const PatchFigures& f) {
  std::vector<Failure> out;
  const auto fail = [&](const std::string& bound, const std::string& figure) {
    out.push_back({job.path, bound, figure});
  };
  if (!f.loadError.empty()) {
    fail("loads", f.loadError);
    return out;
  }
  if (!f.finite) fail("every sample finite", "a sample is not a number or infinite");
  if (f.peakDb > kPeakCeilingDb) fail("peak at most -0.3 dBFS", Fmt("peak %.2f dBFS", f.peakDb));
  if (!(std::fabs(f.dc) < kDcLimit)) fail("|DC| below 1e-3", Fmt("DC %.2e", f.dc));
  if (job.kind == Kind::Sustained && (f.heldRmsDb < kHeldRmsLowDb || f.heldRmsDb > kHeldRmsHighDb))
    fail("held RMS between -40 and -10 dBFS", Fmt("RMS %.2f dBFS", f.heldRmsDb));
  if (job.kind == Kind::Percussive && f.peakDb < kPercussivePeakDb)
    fail("percussive peak at least -24 dBFS", Fmt("peak %.2f dBFS", f.peakDb));
  if (!f.endedSilent)
    fail("silent within 12 s of the last note-off", Fmt("still sounding %.2f s after it", f.tailSeconds));
  for (const auto& [part, db] : f.partGainsDb)
    if (db < kPartGainDb) fail("the " + part + " part contributes", Fmt("%.2f dB over its lowest level", db));
  if (!(f.chordPeakDb <= kChordPeakDb))
    fail("the full chord peaks at most -1 dBFS", Fmt("peak %.2f dBFS", f.chordPeakDb));
  if (f.pitchErrorCents && !(std::fabs(*f.pitchErrorCents) <= kPitchCents))
    fail("fundamental within 3 cents of note " + std::to_string(job.expectedNote),
         *f.pitchHz > 0.0 ? Fmt("%.1f cents off", *f.pitchErrorCents) : std::string("no pitch found"));
  if (f.stepPeriodicity && *f.stepPeriodicity < kStepPeriodicity)
    fail("level peaks at the arpeggiator's step", Fmt("periodicity %.2f", *f.stepPeriodicity));
  if (f.velocityGainDb && *f.velocityGainDb < kVelocityDb && *f.velocityBrightOctaves < kVelocityOctaves)
    fail("a hard note 3 dB louder or a third of an octave brighter",
         Fmt("%.2f dB", *f.velocityGainDb) + Fmt(", %.2f octaves", *f.velocityBrightOctaves));
  if (f.monoLossDb > kMonoLossDb) fail("mono sum at most 6 dB down", Fmt("%.2f dB down", f.monoLossDb));
  if (job.levelled && !(std::fabs(f.Level() - TargetLkfs(job.kind)) <= kCalibrationToleranceLu))
    fail(std::string("level within 1.5 LU of the ") + KindName(job.kind) + " target" +
             Fmt(" %.1f LKFS", TargetLkfs(job.kind)),
         Fmt("%.2f LKFS", f.Level()));
  if (f.loadDeltaDb && !(std::fabs(*f.loadDeltaDb) <= kLoadDeltaDb))
    fail("measures as fresh when loaded after " + job.previous, Fmt("%+.2f dB", *f.loadDeltaDb));
  return out;
}

std::vector<Failure> CheckFolderLevels(const std::string& folder, const std::vector<PatchFigures>& inOrder) {
  std::vector<Failure> out;
  const PatchFigures* quietest = nullptr;
  const PatchFigures* loudest = nullptr;
  const PatchFigures* previous = nullptr;
  for (const PatchFigures& f : inOrder) {
    if (!f.loadError.empty()) continue;
    if (previous && !(std::fabs(f.Level() - previous->Level()) <= kNeighbourStepLu))
      out.push_back(
          {f.path, "level within 4 LU of " + previous->path, Fmt("%+.1f LU", f.Level() - previous->Level())});
    if (!quietest || f.Level() < quietest->Level()) quietest = &f;
    if (!loudest || f.Level() > loudest->Level()) loudest = &f;
    previous = &f;
  }
  if (quietest && !(loudest->Level() - quietest->Level() <= kFolderSpreadLu))
    out.push_back({folder, "level spread at most 8 LU",
                   Fmt("%.1f LU", loudest->Level() - quietest->Level()) + " from " + quietest->path + " to " +
                       loudest->path});
  return out;
}

}  // namespace mv7::factorycheck
