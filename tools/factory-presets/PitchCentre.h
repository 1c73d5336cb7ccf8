// The pitch a player hears from a held key: the centre of the oscillators that sound it. A
// detuned pair (or a detuned layer of a Dual patch) is heard at the middle of its copies, not at
// whichever one is louder at the moment, so the centre is the mean offset, in cents, of every
// pitched oscillator with a real level (within about 10 dB of the other of its part) in each part
// the key reaches, from the nearest note of the equal-tempered grid. Where the patch's detune is
// static (the oscillators' ranges, VCO-2's fine tune, the key follow and the master tune, nothing
// moving the pitch while the key is held), it is worked out here through the engine's own pitch
// curve; a patch whose pitch moves at rest (LFO or ENV-1 on a heard oscillator's pitch, sync,
// cross-modulation, VCO-2's HI range, a pitch chorus) gets no figure and the reason, and is read
// by ear instead (each oscillator alone, tools/factory-check). Noise and VCO-2's LOW range are no
// pitch. Any thread. Tests: tests/tools/factory-presets/PitchCentre_test.cpp.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace mv7::factory {

struct PitchCentre {
  std::optional<double> cents;  // the centre's offset from the note grid; empty: not static
  int pitches = 0;              // static: how many distinct pitches (a cent apart or more) sound
  std::string why;              // when empty: what moves the pitch ("sync", ...) or "no pitch"
  bool vco1Heard = false;       // in some part the key reaches, a pitched VCO-1 with a real level
  bool vco2Heard = false;       // the same for VCO-2
  bool pitchEnvelope = false;   // ENV-1 moves a heard oscillator's pitch in a part the key reaches
};

// The centre of the key note played alone on channel 1 (as the sound check plays it) of a patch
// document. Throws nlohmann::json::exception for a document without the patch's keys.
PitchCentre StaticPitchCentre(const nlohmann::json& document, int keyNote);

// The "patch.tune" (cents, on the parameter's 0.1 steps) that puts a static centre on the grid:
// the document's own tune less the centre.
std::optional<double> CentringTune(const nlohmann::json& document, int keyNote);

}  // namespace mv7::factory
