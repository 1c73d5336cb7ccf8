// The factory-patch generator: recipes per folder in real units under the parameters' keys
// ("vcf.cutoff" 1200 Hz, "env2.release" 1800 ms, "vco1.wave" "Sawtooth", "patch.keyMode"
// "Dual"), effect values by the effect's own names ("fx2" "Reverb", "fx2.Decay" 2.5 s), turned
// into documents through each parameter's own shape and choice texts and each effect's value map.
// A value given as a range is picked inside it by a hash of the patch path and the key (FNV-1a),
// so adding or changing one patch changes no other. The documents are written once by
// mv7-factory-presets and checked in under presets/factory; the build only embeds them. Each
// document carries the calibration's volume and the "patch.tune" that centres its pitch as
// heard at A3 and C4 (the calibration's, or PitchCentre.h for a patch it does not list yet).
// Tests: tests/tools/factory-presets/FactorySet_test.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace mv7::factory {

// One setting. Keys: "patch.*" patch parameters; tone keys for both tones ("vcf.cutoff"),
// "lower." + a tone key for the lower tone only; "fxN" the slot's effect type by name and
// "fxN.<value name>" its values. A text names a choice; else a value in [lo, hi].
struct Setting {
  std::string key;
  double lo = 0.0;
  double hi = 0.0;
  std::string text;
};
using Settings = std::vector<Setting>;

inline Setting V(std::string key, double value) { return {std::move(key), value, value, {}}; }
inline Setting V(std::string key, double lo, double hi) { return {std::move(key), lo, hi, {}}; }
inline Setting T(std::string key, std::string text) { return {std::move(key), 0.0, 0.0, std::move(text)}; }

// What a later render check plays and expects of a patch.
struct SoundCheckEntry {
  std::string path;
  std::string phrase;  // "heldChord", "bassLine", "leadLine", "oneNote", "repeatedNotes", "arpChord"
  std::string kind;    // "sustained" or "percussive"
  bool pitched = true;
  bool velocitySensitive = true;
  // The note the phrase's key note sounds as, alone on channel 1; negative in a recipe: worked
  // out by ExpectedKeyNote.
  int expectedNote = -1;
  double arpStepBeats = 0.0;  // the arpeggiator's step in quarter notes; 0 without one
};

struct Recipe {
  std::string path;     // "<folder>/<name>.mvp"
  std::string version;  // "createdWith" version
  Settings settings;    // later settings of a key replace earlier ones
  SoundCheckEntry check;
  bool tempoSynced = false;  // carries the LFO sync keys (all 78 patch keys)
};

// FNV-1a, 64 bits: stable across builds and platforms.
std::uint64_t Fnv1a(std::string_view text);

// Every recipe, sorted by path in ascending byte order.
const std::vector<Recipe>& FactoryRecipes();
// The render check's list, in the same order, with the expected notes and steps filled in.
std::vector<SoundCheckEntry> SoundCheckList();

// The note the key note of the recipe's phrase sounds as when played alone on channel 1: the
// lowest oscillator with a real level (within about 10 dB of the other) of each part the note
// reaches, after the part's octave shift, the oscillator's range and the key follow; a synced
// oscillator at its master's pitch; noise and the LOW and HI ranges count for none.
// Sound check: SoundCheck.cpp.
int ExpectedKeyNote(const Recipe& recipe);
// The arpeggiator's step in quarter notes from its slot's rate ("1/16" 0.25, "1/8." 0.75,
// "1/8T" a third); 0 when no slot holds one.
double ArpStepBeats(const Recipe& recipe);

// The document of one recipe. Throws std::invalid_argument for an unknown key, text or name.
nlohmann::json BuildFactoryDocument(const Recipe& recipe);

// Writes every document under `folder` (<folder>/<path>). False with `error` on a failed write.
bool WriteFactoryPresets(const std::filesystem::path& folder, std::string& error);

}  // namespace mv7::factory
