/*
 * Measures one patch job's renders into a PatchFigures record, checks those figures against fixed
 * bounds, and compares levels across a folder of patches. Measure takes its level, DC, tail,
 * spectral and stereo figures from the main render. It then has MeasurePitch read the heard pitch
 * at each probe key, the whole key note's pitch and the oscillator centre, and then takes the
 * velocity, part, load-order and loudness figures. CheckBounds uses only the job and those
 * figures, so Measure must run first, and a load error cuts both short. A pitch reading that
 * cannot be taken is appended to `notRead`, joined with "; ", and is not treated as a failure.
 */
#include "tools/factory-check/Bounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/factory-check/Calibration.h"
#include "tools/factory-check/CentreReader.h"
#include "tools/factory-check/HeardPitch.h"
#include "tools/factory-check/Loudness.h"
#include "tools/factory-check/PitchOverTime.h"

namespace mv7::factorycheck {

namespace {

// CheckBounds fails any peak strictly above this.
constexpr double kPeakCeilingDb = -0.3;
constexpr double kDcLimit = 1e-3;
constexpr double kHeldRmsLowDb = -40.0, kHeldRmsHighDb = -10.0;
constexpr double kPercussivePeakDb = -24.0;
constexpr double kPartGainDb = 6.0;
constexpr double kChordPeakDb = -1.0;
constexpr double kStepPeriodicity = 0.3;
// A velocity check fails only when the gain and the brightening both fall short of these.
constexpr double kVelocityDb = 3.0, kVelocityOctaves = 1.0 / 3.0;
constexpr double kMonoLossDb = 6.0;
constexpr double kLoadDeltaDb = 0.5;
constexpr double kProbeFrom = 0.02, kProbeTo = 0.5;  // seconds of a probe note that are compared

// `format` must take exactly one double; snprintf truncates any output longer than 63 characters.
std::string Fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Combines the two channels' RMS as a power mean, sqrt((a²+b²)/2). For example, a = 0.2 and b = 0
// give about 0.141, not the plain average of 0.1.
double ProbeRmsDb(const Render& r) {
  const double a = Rms(r.left, r.Seconds(kProbeFrom), r.Seconds(kProbeTo));
  const double b = Rms(r.right, r.Seconds(kProbeFrom), r.Seconds(kProbeTo));
  return Db(std::sqrt(0.5 * (a * a + b * b)));
}

// Indexes both channels up to Frames(), so both channels must hold at least that many samples.
Samples MonoOf(const Render& r) {
  Samples m(r.Frames());
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = 0.5 * (r.left[i] + r.right[i]);
  return m;
}

}  // namespace

// Reads the pitch over the span from the kPitchReadFrom frame to the render's last frame,
// searching near the expected note. `copies` is passed straight through to CentreHz.
double ReadPitchHz(const RenderJob& job, const Render& p, int* copies) {
  return CentreHz(MonoOf(p), p.Seconds(kPitchReadFrom), p.Frames(), p.rate, NoteHz(job.expectedNote), copies);
}

double LevelLoudness(Kind kind, const Render& r) {
  if (kind == Kind::Sustained) return IntegratedLoudness(r.left, r.right, r.rate);
  // Counts from frame 0, and the min clamps the span so that a render shorter than
  // kStrikeLevelSeconds is read whole.
  const auto end = static_cast<std::ptrdiff_t>(std::min(r.Frames(), r.Seconds(kStrikeLevelSeconds)));
  return IntegratedLoudness(Samples(r.left.begin(), r.left.begin() + end),
                            Samples(r.right.begin(), r.right.begin() + end), r.rate);
}

// Returns a static reason string on an exact, case-sensitive path match, and nullptr for every
// other path.
const char* HeardException(const std::string& path) {
  struct Exception {
    const char* path;
    const char* why;
  };
  static constexpr Exception kExceptions[] = {
      {"SE & Percussions/UFO.mvp",
       "a siren: a fast triangle LFO and a pitch chorus swing its pitch, no steady note is heard"},
      {"- Velmora/STR Chamber Split.mvp",
       "a split at C4: A3 sounds the lower part (an octave down, darker), C4 the upper, heard about 7 "
       "cents apart; one \"patch.tune\" serves both parts, set between them"},
      {"Mallet & Bell/Bell Pad.mvp",
       "a bell tuned by hand at its strike at C4; at A3 its strongest partial is the other of a pair 18 "
       "cents apart"},
  };
  for (const Exception& e : kExceptions)
    if (path == e.path) return e.why;
  return nullptr;
}

// Searches near the key's sounding frequency, from kPitchReadFrom to the render's end.
HeardPitch ReadHeard(const RenderJob& job, int key, const Render& p) {
  return HeardPitchOf(MonoOf(p), p.Seconds(kPitchReadFrom), p.Frames(), p.rate, SoundingHz(job, key));
}

namespace {

// Where an envelope moves the pitch: how long the level note (C4 held) takes to rest, over the
// whole hold, or a percussive kind's first seconds (its strike and ring).
void MeasurePitchSettle(const RenderJob& job, const Render& note, PatchFigures& f) {
  const Phrase* phrase = FindPhrase(job.phrase);
  // With no phrase or an empty render, nothing is recorded, not even an entry in `notRead`.
  if (!phrase || note.Frames() == 0) return;
  // Moves the expected note by the level note's offset from the phrase key. For example,
  // expectedNote 69, level key 60 and phrase key 69 give NoteHz(60).
  const double near = NoteHz(job.expectedNote + LevelNote().keyNote - phrase->keyNote);
  std::size_t to = note.lastNoteOff;
  // For a percussive kind, the span is cut to kStrikeLevelSeconds after the first note-on.
  if (job.kind == Kind::Percussive) to = std::min(to, note.firstNoteOn + note.Seconds(kStrikeLevelSeconds));
  const PitchSettle s = PitchSettleOf(MonoOf(note), note.firstNoteOn, to, note.rate, near, kHeardCents);
  if (s.read) {
    f.pitchSettleSeconds = s.seconds;
    f.pitchBlipCents = s.startCents;
  } else {
    f.notRead += (f.notRead.empty() ? "" : "; ") + ("pitch over time: " + s.why);
  }
}

void MeasurePitch(const RenderJob& job, const JobRenders& renders, PatchFigures& f) {
  // Overwrites `notRead` rather than appending to it, and leaves every pitch figure unset.
  if (!job.pitched) {
    f.notRead = "checked as unpitched";
    return;
  }
  if (!renders.pitchProbe) return;
  const double note = NoteHz(job.expectedNote);
  // The heard readings are still taken and listed; CheckBounds skips their bound once
  // `heardExcused` is set.
  if (const char* why = HeardException(job.path)) {
    f.heardExcused = why;
    f.notRead += std::string(f.notRead.empty() ? "" : "; ") + "heard, not held: " + why;
  }
  for (const auto& [key, r] : renders.heardProbes) {
    const HeardPitch h = ReadHeard(job, key, r);
    if (h.read)
      f.heard.push_back({key, h});
    else
      f.notRead += std::string(f.notRead.empty() ? "" : "; ") + "heard at note " + std::to_string(key) +
                   ": no pitch shows";
  }
  // Stays 1 unless CentreHz writes a count.
  int copies = 1;
  const double whole = ReadPitchHz(job, *renders.pitchProbe, &copies);
  const factory::PitchCentre& c = renders.centre;
  int pitches = c.cents ? c.pitches : 1;  // by ear: one, unless the oscillators alone read apart
  const auto addNote = [&](const std::string& text) { f.notRead += (f.notRead.empty() ? "" : "; ") + text; };
  if (c.cents) {
    f.centreCents = *c.cents;
    f.centreHow = "worked out";
  } else {
    std::vector<double> alone;
    int heard = 0;
    // Reads each oscillator-alone render that exists and counts it in `heard`, whether or not it
    // shows a pitch.
    for (const std::optional<Render>* r : {&renders.vco1Alone, &renders.vco2Alone}) {
      if (!r->has_value()) continue;
      ++heard;
      const double hz = ReadPitchHz(job, **r);
      if (hz > 0.0) alone.push_back(CentsBetween(hz, note));
    }
    // Two pitches are counted only when both solo readings succeeded and differ by at least 1
    // cent. For example, -2.0 and +1.5 differ by 3.5, which gives 2.
    pitches = alone.size() == 2 && std::fabs(alone[0] - alone[1]) >= 1.0 ? 2 : 1;
    // The mean is taken only when every present solo render was read. One render present but
    // unread gives a size of 0 against 1, so the centre goes to `notRead`.
    if (heard > 0 && alone.size() == static_cast<std::size_t>(heard)) {
      double sum = 0.0;
      for (double v : alone) sum += v;
      f.centreCents = sum / static_cast<double>(heard);
      f.centreHow = "each oscillator alone";
    } else {
      addNote("centre (" + c.why +
              "): " + (heard ? "an oscillator alone shows no pitch" : "no oscillator heard"));
    }
  }
  // The whole patch is held to the bound where its centre was read, it shows a pitch (a resonant
  // sweep or a bell may not) and its harmonics show the oscillators' pitches as copies (a pair 3 s cannot
  // tell apart reads as its louder oscillator; a chorus's or modulation's sidebands stand as copies of their
  // own); else its reading is listed.
  if (whole > 0.0 && !f.centreCents) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "whole: read %+.1f, not held where the centre cannot be read",
                  CentsBetween(whole, note));
    addNote(buf);
  } else if (whole > 0.0 && copies != pitches) {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "whole: %d copies of each harmonic shown for %d pitches sounding (read %+.1f)", copies,
                  pitches, CentsBetween(whole, note));
    addNote(buf);
  } else if (whole > 0.0) {
    // This branch alone sets pitchHz and pitchErrorCents, and CheckBounds applies no bound to
    // either.
    f.pitchHz = whole;
    f.pitchErrorCents = CentsBetween(whole, note);
  } else {
    addNote("whole: no pitch shows");
  }
  // Runs only when the centre reports a pitch envelope, and reads it from the level-note render.
  if (c.pitchEnvelope) MeasurePitchSettle(job, renders.levelNote, f);
}

}  // namespace

PatchFigures Measure(const RenderJob& job, const JobRenders& renders) {
  PatchFigures f;
  f.path = job.path;
  f.kind = KindName(job.kind);
  f.loadError = renders.loadError;
  // A failed load keeps only path, kind and loadError; every other figure stays at its default.
  if (!f.loadError.empty()) return f;
  const Render& r = renders.main;
  f.finite = AllFinite(r.left) && AllFinite(r.right);
  f.peakDb = Db(std::max(Peak(r.left), Peak(r.right)));
  f.dc = std::max(std::fabs(Dc(r.left)), std::fabs(Dc(r.right)));
  const double hl = Rms(r.left, r.heldFrom, r.heldTo), hr = Rms(r.right, r.heldFrom, r.heldTo);
  f.heldRmsDb = Db(std::sqrt(0.5 * (hl * hl + hr * hr)));
  f.loudness = IntegratedLoudness(r.left, r.right, r.rate);
  // Takes the later of the two channels' audible ends.
  const std::size_t end = std::max(AudibleEnd(r.left, kSilenceLevel), AudibleEnd(r.right, kSilenceLevel));
  // A tail ending at or before the last note-off gives 0. For example, end 96000, lastNoteOff
  // 48000 and rate 48000 give 1.0 s. This is reported only, since the bound tests endedSilent.
  f.tailSeconds = end > r.lastNoteOff ? static_cast<double>(end - r.lastNoteOff) / r.rate : 0.0;
  f.endedSilent = r.endedSilent;
  const Samples mono = MonoOf(r);
  f.centroidHz = CentroidHz(mono, r.heldFrom, r.heldTo, r.rate);
  f.monoLossDb = MonoSumLossDb(r.left, r.right, r.heldFrom, r.heldTo);

  MeasurePitch(job, renders, f);
  if (job.arpStepBeats > 0.0)
    f.stepPeriodicity = StepPeriodicity(mono, r.heldFrom, r.heldTo, r.rate, job.arpStepBeats * 60.0 / kTempo);
  // Both velocity figures are set together, so CheckBounds may read the brightness once the gain
  // is present.
  if (renders.soft && renders.hard) {
    f.velocityGainDb = ProbeRmsDb(*renders.hard) - ProbeRmsDb(*renders.soft);
    const auto centroid = [](const Render& x) {
      return CentroidHz(MonoOf(x), x.Seconds(kProbeFrom), x.Seconds(kProbeTo), x.rate);
    };
    const double soft = centroid(*renders.soft), hard = centroid(*renders.hard);
    // A non-positive centroid gives 0 octaves. For example, 1000 Hz soft and 2000 Hz hard give 1
    // octave.
    f.velocityBrightOctaves = soft > 0.0 && hard > 0.0 ? std::log2(hard / soft) : 0.0;
  }
  for (const PartRender& p : renders.parts)
    f.partGainsDb.emplace_back(p.upper ? "upper" : "lower", Db(p.peak) - Db(p.reference));
  if (renders.fresh && renders.afterPrevious)
    f.loadDeltaDb = ProbeRmsDb(*renders.afterPrevious) - ProbeRmsDb(*renders.fresh);
  const Render& note = renders.levelNote;
  const Render& chord = renders.fullChord;
  // Level() averages these two loudness figures.
  f.noteLkfs = LevelLoudness(job.kind, note);
  f.chordLkfs = LevelLoudness(job.kind, chord);
  f.chordPeakDb = Db(std::max(Peak(chord.left), Peak(chord.right)));
  return f;
}

// Tests every bound independently and collects all failures; a load error yields that single
// failure instead.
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
  // Written as a negated comparison, so a NaN DC also fails.
  if (!(std::fabs(f.dc) < kDcLimit)) fail("|DC| below 1e-3", Fmt("DC %.2e", f.dc));
  if (job.kind == Kind::Sustained && (f.heldRmsDb < kHeldRmsLowDb || f.heldRmsDb > kHeldRmsHighDb))
    fail("held RMS between -40 and -10 dBFS", Fmt("RMS %.2f dBFS", f.heldRmsDb));
  if (job.kind == Kind::Percussive && f.peakDb < kPercussivePeakDb)
    fail("percussive peak at least -24 dBFS", Fmt("peak %.2f dBFS", f.peakDb));
  if (!f.endedSilent)
    fail("silent within 12 s of the last note-off", Fmt("still sounding %.2f s after it", f.tailSeconds));
  for (const auto& [part, db] : f.partGainsDb)
    if (db < kPartGainDb) fail("the " + part + " part contributes", Fmt("%.2f dB over its lowest level", db));
  // Written as a negated comparison, so a NaN chord peak fails too.
  if (!(f.chordPeakDb <= kChordPeakDb))
    fail("the full chord peaks at most -1 dBFS", Fmt("peak %.2f dBFS", f.chordPeakDb));
  for (const PatchFigures::Heard& h : f.heard) {
    // Any excuse skips the heard bound for every key.
    if (!f.heardExcused.empty()) break;
    // A reading at a strike partial gets the 10-cent bound; any other reading gets 3 cents.
    const double bound = h.pitch.strike ? kStrikeCents : kHeardCents;
    if (!(std::fabs(h.pitch.cents) <= bound))
      fail(std::string("the pitch heard at note ") + std::to_string(h.key) + " within " +
               (h.pitch.strike ? "10 cents of the grid (its strike partial)" : "3 cents of the grid"),
           Fmt("%+.1f cents", h.pitch.cents));
  }
  // Set only by MeasurePitchSettle, which sets the blip together with it.
  if (f.pitchSettleSeconds && !(*f.pitchSettleSeconds <= kPitchSettleSeconds))
    fail("a pitch envelope's blip over within 0.5 s",
         Fmt("within 3 cents of where it rests after %.2f s", *f.pitchSettleSeconds) +
             Fmt(", starting %+.0f cents off", *f.pitchBlipCents));
  if (f.stepPeriodicity && *f.stepPeriodicity < kStepPeriodicity)
    fail("level peaks at the arpeggiator's step", Fmt("periodicity %.2f", *f.stepPeriodicity));
  if (f.velocityGainDb && *f.velocityGainDb < kVelocityDb && *f.velocityBrightOctaves < kVelocityOctaves)
    fail("a hard note 3 dB louder or a third of an octave brighter",
         Fmt("%.2f dB", *f.velocityGainDb) + Fmt(", %.2f octaves", *f.velocityBrightOctaves));
  if (f.monoLossDb > kMonoLossDb) fail("mono sum at most 6 dB down", Fmt("%.2f dB down", f.monoLossDb));
  // For example, a target of -18 with a Level() of -20 is 2 LU off and fails the 1.5 LU tolerance.
  if (job.levelled && !(std::fabs(f.Level() - TargetLkfs(job.kind)) <= kCalibrationToleranceLu))
    fail(std::string("level within 1.5 LU of the ") + KindName(job.kind) + " target" +
             Fmt(" %.1f LKFS", TargetLkfs(job.kind)),
         Fmt("%.2f LKFS", f.Level()));
  if (f.loadDeltaDb && !(std::fabs(*f.loadDeltaDb) <= kLoadDeltaDb))
    fail("measures as fresh when loaded after " + job.previous, Fmt("%+.2f dB", *f.loadDeltaDb));
  return out;
}

// Skips patches that failed to load, so each remaining patch is compared with the last loaded one
// before it.
std::vector<Failure> CheckFolderLevels(const std::string& folder, const std::vector<PatchFigures>& inOrder) {
  std::vector<Failure> out;
  const PatchFigures* quietest = nullptr;
  const PatchFigures* loudest = nullptr;
  const PatchFigures* previous = nullptr;
  for (const PatchFigures& f : inOrder) {
    if (!f.loadError.empty()) continue;
    // For example, -20 followed by -25 gives -5.0 LU, which is beyond the 4 LU step and fails.
    if (previous && !(std::fabs(f.Level() - previous->Level()) <= kNeighbourStepLu))
      out.push_back(
          {f.path, "level within 4 LU of " + previous->path, Fmt("%+.1f LU", f.Level() - previous->Level())});
    if (!quietest || f.Level() < quietest->Level()) quietest = &f;
    if (!loudest || f.Level() > loudest->Level()) loudest = &f;
    previous = &f;
  }
  // `quietest` is null only when every patch failed to load, and `loudest` is set whenever
  // `quietest` is. For example, a spread from -23 to -14 is 9 LU and fails.
  if (quietest && !(loudest->Level() - quietest->Level() <= kFolderSpreadLu))
    out.push_back({folder, "level spread at most 8 LU",
                   Fmt("%.1f LU", loudest->Level() - quietest->Level()) + " from " + quietest->path + " to " +
                       loudest->path});
  return out;
}

}  // namespace mv7::factorycheck
