// Renders a patch the way a user hears it: the real Morva7 in the headless harness (fake UI loop
// and web view, no device), 48 kHz, 64-frame blocks, 120 BPM, default oversampling and polyphony,
// the patch loaded by the page's own request {"operation": "loadPatch", "path": ...} from the
// preset root. Every render starts from a new plug-in object, so renders are deterministic and
// independent. A phrase render runs past its last note-off until the output has stayed below
// -80 dBFS with no voice or arpeggiator note sounding for a quiet window (0.5 s, or 2.6 s while a
// delay slot is active, longer than its line), or 12 s after the last note-off at most.
// The job's other renders, each ending at its note-off (they are measured while the note is held):
// for a pitched job the key note held 3.3 s for its pitch (read over its last 3 s; where the key
// note is C4, the opening of the level note, which is that note held longer), and where
// the patch's pitch centre cannot be worked out from its values (PitchCentre.h), the same note
// with each heard oscillator alone (the other muted through the mixer, "vco.mix" at 0 or 1 in
// both parts), and A3 and C4 held 3 s for the pitch heard (C4 the opening of the level note, the
// key note the opening of its own probe); a soft and a hard note for velocity, each part the key mode reaches
// on its own (the other part's "vca.level" at 0) against both at 0, and the key note loaded right after
// another patch against fresh; and for every patch the level note and the full chord (Phrases.h), on channel
// 1 at their own keys. Owner's thread; the process environment (HOME, XDG_*) places the preset root. Tests:
// tests/tools/factory-check/patches/RenderDriver_test.cpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/factory-check/Phrases.h"
#include "tools/factory-check/Render.h"
#include "tools/factory-presets/PitchCentre.h"

namespace mv7::factorycheck {

enum class Kind { Sustained, Percussive };
const char* KindName(Kind kind);                            // "sustained", "percussive"
std::optional<Kind> KindFromName(const std::string& name);  // nothing for another text

struct RenderJob {
  std::string path;    // library path under the preset root, or "builtin:init"
  std::string phrase;  // a name of Phrases.h
  Kind kind = Kind::Sustained;
  bool pitched = false;
  int expectedNote = 60;  // what the phrase's key note should sound as (octave shift and range)
  bool velocitySensitive = false;
  double arpStepBeats = 0.0;  // an arpeggiator patch's step in quarter notes; 0 for none
  std::string previous;       // the patch loaded just before it for the load check; empty: none
  bool levelled = false;      // its "patch.volume" comes from the calibration table
};

inline constexpr double kRate = 48000.0;
inline constexpr int kBlockFrames = 64;
inline constexpr double kTempo = 120.0;
inline constexpr double kSilenceLevel = 1e-4;  // -80 dBFS
inline constexpr double kMaxTailSeconds = 12.0;
inline constexpr int kSoftVelocity = 40, kHardVelocity = 120;

struct PartRender {
  bool upper = true;
  double peak = 0.0;       // the part with the other part at its lowest level
  double reference = 0.0;  // the same note with every reached part at its lowest level
};

struct JobRenders {
  std::string loadError;  // the load's reply message when it was refused; nothing else is rendered
  int keyMode = 0, splitPoint = 60;
  Render main;
  std::optional<Render> pitchProbe;  // the key note held for its pitch, a pitched job's
  // Not static: why (PitchCentre.h), and the key note with VCO-1 alone and with VCO-2 alone
  // (each only when it is heard); static: the centre worked out, in cents.
  factory::PitchCentre centre;
  std::optional<Render> vco1Alone, vco2Alone;
  // A pitched job's A3 and C4 held for the pitch heard (kHeardKeys), by key.
  std::vector<std::pair<int, Render>> heardProbes;
  std::optional<Render> soft, hard;
  std::vector<PartRender> parts;
  std::optional<Render> fresh, afterPrevious;  // the key note, when a previous patch is named
  Render levelNote, fullChord;
  std::string previousError;
};

// Writes `text` as the document at library path `path` under the preset root (folders made).
// False for a path the library would refuse.
bool InstallDocument(const std::string& path, const std::string& text);

// Every render of the job. Throws std::invalid_argument for an unknown phrase.
JobRenders RenderJobAll(const RenderJob& job);

inline constexpr double kPitchProbeSeconds = 3.3;
inline constexpr double kPitchReadFrom = 0.3;  // past the attack and any glide

// The key note held for the job's pitch, as RenderJobAll makes it; with `alone` 1 or 2 that
// oscillator alone.
Render RenderPitch(const RenderJob& job, std::string& error, int alone = 0);

// The keys every pitched patch's heard pitch is read at: A3 and C4, where a player first tries
// it; each held kHeardProbeSeconds and read from kPitchReadFrom to its note-off.
inline constexpr int kHeardKeys[] = {57, 60};
inline constexpr double kHeardProbeSeconds = 3.0;

// `key` held for `seconds` as RenderPitch holds the key note; with `alone` 1 or 2 that
// oscillator alone.
Render RenderPitchAt(const RenderJob& job, int key, double seconds, std::string& error, int alone = 0);

// What `key` should sound as for the job: its expected note moved as far as the key is from the
// phrase's key note.
double SoundingHz(const RenderJob& job, int key);

// The first `seconds` of `held`, a render of `key` held longer at velocity 100 on channel 1, as
// the probe of RenderPitchAt (up to its note-off): one render serves the level note and the key
// note's pitch.
Render HeldOpening(const Render& held, int key, double seconds = kPitchProbeSeconds);

// The pitch centre of the document at the job's path as PitchCentre.h works it out for the key
// note of the job's phrase (Init: the built-in document); "no document" when it cannot be read.
factory::PitchCentre DocumentCentre(const RenderJob& job);

// One render of a loaded patch: the phrase placed for the patch's key mode, stopping at silence.
// `mutePart` 1 sets the upper part's "vca.level" to 0 after the load, 2 the lower part's.
// `untilSilence` false ends the render at the last note-off (a probe measured while held).
// On a refused load the error is returned in `error` and the render is empty.
Render RenderPatch(const std::string& path, const Phrase& phrase, std::string& error, int mutePart = 0,
                   bool placeByKeyMode = true, bool untilSilence = true);

}  // namespace mv7::factorycheck
