// Renders a patch the way a user hears it: the real Morva7 in the headless harness (fake UI loop
// and web view, no device), 48 kHz, 64-frame blocks, 120 BPM, default oversampling and polyphony,
// the patch loaded by the page's own request {"operation": "loadPatch", "path": ...} from the
// preset root. Every render starts from a new plug-in object, so renders are deterministic and
// independent. A phrase render runs past its last note-off until the output has stayed below
// -80 dBFS with no voice or arpeggiator note sounding for a quiet window (0.5 s, or 2.6 s while a
// delay slot is active, longer than its line), or 12 s after the last note-off at most.
// The job's other renders, each ending at its note-off (they are measured while the note is held):
// a key-note probe for the pitch where the phrase has no solo stretch (or plays on both sides of a split),
// a soft and a hard note for velocity, each part the key mode reaches on its own (the other
// part's "vca.level" at 0) against both at 0, and the key note loaded right after another patch against
// fresh; and for every patch the level note and the full chord (Phrases.h), on channel 1 at their
// own keys. Owner's thread; the process environment (HOME, XDG_*) places the preset root.
// Tests: tests/tools/factory-check/patches/RenderDriver_test.cpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/factory-check/Phrases.h"
#include "tools/factory-check/Render.h"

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
  std::optional<Render> pitchProbe;  // when the phrase names no pitch stretch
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

// The render the job's pitch is read from, as RenderJobAll makes it: the phrase up to its last
// note-off where it holds the key note alone (`probe` false), else the key-note probe (true).
Render RenderPitch(const RenderJob& job, bool& probe, std::string& error);

// One render of a loaded patch: the phrase placed for the patch's key mode, stopping at silence.
// `mutePart` 1 sets the upper part's "vca.level" to 0 after the load, 2 the lower part's.
// `untilSilence` false ends the render at the last note-off (a probe measured while held).
// On a refused load the error is returned in `error` and the render is empty.
Render RenderPatch(const std::string& path, const Phrase& phrase, std::string& error, int mutePart = 0,
                   bool placeByKeyMode = true, bool untilSilence = true);

}  // namespace mv7::factorycheck
