/*
 * Builds the setting lists that the factory recipes start from. There is one function per sound
 * family, and three more that name an effect and its parameters in a chosen slot. A recipe chains
 * these with Join and its own settings, and BuildFactoryDocument keeps only the last setting of
 * each key, so anything that comes later overrides an archetype. Tone keys without a "lower."
 * prefix reach both tones, and a parameter left unset takes its spec default. Where a setting's
 * bounds differ, the value is drawn from a hash of the patch path and the key, so a given path
 * always yields the same document.
 */
#include "tools/factory-presets/Archetypes.h"

#include <string>

namespace mv7::factory {

// Takes a by value and appends b to that copy, so every entry of b comes after the entries of a.
// Because the last setting of a key wins, b overrides a. For example, Join(Pad(), Chorus(1, "II",
// 0.5)) replaces Pad's fx1 Amount of 0.6 with 0.5, and it also sets the Model that Pad leaves
// unset.
Settings Join(Settings a, const Settings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Both oscillators sit at 16' and the filter follows ENV-1. As a worked draw: with cutoff bounds
// of 280 and 520, a hash value of 0.25 for this path and "vcf.cutoff" gives 280 + 240 * 0.25 =
// 340.
Settings MonoBass() {
  // Each text must equal one of its parameter's choice texts exactly (for example "Solo" or
  // "16'"). The index of the matching text becomes the real value; a text with no match makes the
  // document build throw std::invalid_argument naming the key.
  return {T("patch.assignMode", "Solo"), V("patch.portamentoTime", 20, 60),
          V("patch.bendRange", 2),       T("vco1.range", "16'"),
          T("vco1.wave", "Sawtooth"),    T("vco2.range", "16'"),
          T("vco2.wave", "Pulse"),       V("vco2.fineTune", 4, 9),
          V("vco.mix", 0.45, 0.55),      V("vcf.cutoff", 280, 520),
          V("vcf.resonance", 0.2, 0.4),  T("vcf.envSelect", "ENV-1"),
          V("vcf.envAmount", 3.0, 4.2),  V("vcf.keyFollow", 0.5),
          V("env1.attack", 2),           V("env1.decay", 220, 380),
          V("env1.sustain", 0.15, 0.3),  V("env1.release", 120),
          V("env2.attack", 2),           V("env2.decay", 600),
          V("env2.sustain", 0.85),       V("env2.release", 90, 140),
          V("pwm.pulseWidth", 30, 40)};
}

// Aftertouch sensitivity and LFO-2 mode are "patch." keys. A "patch.lower." copy of such a key,
// where the catalog has one, takes this same value unless a recipe sets it itself.
Settings PolyBrass() {
  return {T("patch.assignMode", "Poly-1"),
          V("patch.aftertouchSensitivity", 0.5, 0.7),
          T("patch.lfo2Mode", "VCF"),
          T("vco1.range", "8'"),
          T("vco1.wave", "Sawtooth"),
          T("vco2.range", "8'"),
          T("vco2.wave", "Sawtooth"),
          V("vco2.fineTune", 5, 10),
          V("vcf.cutoff", 600, 900),
          V("vcf.resonance", 0.1, 0.2),
          T("vcf.envSelect", "ENV-1"),
          V("vcf.envAmount", 3.2, 4.2),
          V("vcf.keyFollow", 0.6),
          V("env1.attack", 60, 110),
          V("env1.decay", 500, 800),
          V("env1.sustain", 0.45, 0.6),
          V("env1.release", 250),
          V("env2.attack", 25, 45),
          V("env2.decay", 900),
          V("env2.sustain", 0.9),
          V("env2.release", 260, 360),
          V("vcoMod.lfoAmount", 0.12),
          V("lfo1.rate", 5.2, 5.8),
          V("lfo1.delay", 400, 700)};
}

// Leaves vcf.envSelect unset, so that parameter takes its spec default instead of the ENV-1 that
// MonoBass names.
Settings PolySaw() {
  return {T("patch.assignMode", "Poly-2"),
          T("vco1.range", "8'"),
          T("vco1.wave", "Sawtooth"),
          T("vco2.range", "8'"),
          T("vco2.wave", "Sawtooth"),
          V("vco2.fineTune", 6, 12),
          V("vcf.cutoff", 1800, 2800),
          V("vcf.resonance", 0.15, 0.25),
          V("vcf.envAmount", 1.5, 2.2),
          V("vcf.keyFollow", 0.5),
          V("env1.attack", 5),
          V("env1.decay", 700),
          V("env1.sustain", 0.5),
          V("env1.release", 400),
          V("env2.attack", 5),
          V("env2.decay", 1200),
          V("env2.sustain", 0.8),
          V("env2.release", 450, 650)};
}

// The mix bounds 0.25 to 0.35 with a hash value of 0.5 give a mix of 0.30.
Settings ElectricPiano() {
  return {T("patch.assignMode", "Poly-1"),
          T("vco1.range", "8'"),
          T("vco1.wave", "Triangle"),
          T("vco2.range", "4'"),
          T("vco2.wave", "Pulse"),
          V("vco.mix", 0.25, 0.35),
          V("pwm.pulseWidth", 20, 30),
          V("vcf.cutoff", 1500, 2400),
          V("vcf.resonance", 0.05),
          V("vcf.envAmount", 1.5, 2.2),
          V("vcf.keyFollow", 0.7),
          V("env1.attack", 2),
          V("env1.decay", 900),
          V("env1.sustain", 0.1),
          V("env1.release", 400),
          V("env2.attack", 2),
          V("env2.decay", 2600, 3400),
          V("env2.sustain", 0.0),
          V("env2.release", 500, 700),
          V("env2.keyFollow", 0.4)};
}

// hpf.cutoff is a tone key. Any key that does not start with "patch.", "lower." or an fx slot must
// appear in the tone key tables, or the build throws "unknown key" rather than falling back to a
// default.
Settings Harpsi() {
  return {T("patch.assignMode", "Poly-1"), T("vco1.range", "8'"),      T("vco1.wave", "Pulse"),
          T("vco2.range", "4'"),           T("vco2.wave", "Sawtooth"), V("pwm.pulseWidth", 12, 18),
          V("vcf.cutoff", 2600, 3600),     V("vcf.resonance", 0.15),   V("vcf.envAmount", 2.0),
          V("vcf.keyFollow", 0.8),         V("env1.attack", 2),        V("env1.decay", 350),
          V("env1.sustain", 0.0),          V("env1.release", 250),     V("env2.attack", 2),
          V("env2.decay", 1100, 1500),     V("env2.sustain", 0.0),     V("env2.release", 260, 320),
          V("env2.keyFollow", 0.5),        V("hpf.cutoff", 180)};
}

// The dynamics texts "Off" resolve through the catalog's choice texts in the same way as the wave
// and range names do.
Settings Organ() {
  return {T("patch.assignMode", "Poly-1"),
          T("vco1.range", "8'"),
          T("vco1.wave", "Square"),
          T("vco2.range", "4'"),
          T("vco2.wave", "Pulse"),
          V("pwm.pulseWidth", 45),
          V("vco.mix", 0.45),
          V("vcf.cutoff", 3500, 5000),
          V("vcf.resonance", 0.0),
          V("vcf.envAmount", 0.0),
          T("env1.dynamics", "Off"),
          T("env2.dynamics", "Off"),
          V("env1.attack", 2),
          V("env1.decay", 200),
          V("env1.sustain", 1.0),
          V("env1.release", 60),
          V("env2.attack", 4),
          V("env2.decay", 300),
          V("env2.sustain", 1.0),
          V("env2.release", 70, 110)};
}

// LFO-2 sync keys are written only when the recipe itself is tempo-synced. That flag lives on the
// recipe, so this list can set only the free-running patch.lfo2Rate.
Settings MonoLead() {
  return {T("patch.assignMode", "Solo"),  V("patch.portamentoTime", 40, 90),
          V("patch.bendRange", 2),        V("patch.aftertouchSensitivity", 0.6, 0.8),
          T("patch.lfo2Mode", "VCO"),     V("patch.lfo2Rate", 5.5),
          T("vco1.range", "8'"),          T("vco1.wave", "Sawtooth"),
          T("vco2.range", "8'"),          T("vco2.wave", "Pulse"),
          V("vco2.fineTune", 7, 12),      V("vcf.cutoff", 1400, 2200),
          V("vcf.resonance", 0.25, 0.35), V("vcf.envAmount", 2.0, 2.8),
          V("vcf.keyFollow", 0.6),        V("env1.attack", 5),
          V("env1.decay", 500),           V("env1.sustain", 0.55),
          V("env1.release", 200),         V("env2.attack", 5),
          V("env2.decay", 800),           V("env2.sustain", 0.9),
          V("env2.release", 180, 260),    V("lfo1.rate", 5.5, 6.2),
          V("lfo1.delay", 500, 800),      V("vcoMod.lfoAmount", 0.2, 0.3)};
}

Settings Mallet() {
  return {T("patch.assignMode", "Poly-1"),
          T("vco1.range", "8'"),
          T("vco1.wave", "Triangle"),
          T("vco2.range", "2'"),
          T("vco2.wave", "Triangle"),
          V("vco.mix", 0.2, 0.3),
          V("vcf.cutoff", 2500, 3500),
          V("vcf.envAmount", 1.5),
          V("vcf.keyFollow", 0.8),
          V("env1.attack", 2),
          V("env1.decay", 250),
          V("env1.sustain", 0.0),
          V("env1.release", 200),
          V("env2.attack", 2),
          V("env2.decay", 700, 1000),
          V("env2.sustain", 0.0),
          V("env2.release", 500, 700),
          V("env2.keyFollow", 0.5)};
}

// The fineTune bounds of 20 to 35 with a hash value of 0.4 give 20 + 15 * 0.4 = 26.
Settings Bell() {
  return {T("patch.assignMode", "Poly-1"),
          T("vco1.range", "8'"),
          T("vco1.wave", "Triangle"),
          T("vco2.range", "4'"),
          T("vco2.wave", "Triangle"),
          V("vco2.fineTune", 20, 35),
          V("vco.mix", 0.5),
          V("xmod.manual", 0.35, 0.5),
          V("xmod.env1Amount", 0.2),
          V("vcf.cutoff", 4000, 6000),
          V("vcf.envAmount", 0.8),
          V("vcf.keyFollow", 0.6),
          V("env1.attack", 2),
          V("env1.decay", 1500),
          V("env1.sustain", 0.0),
          V("env1.release", 1500),
          V("env2.attack", 2),
          V("env2.decay", 4000, 5500),
          V("env2.sustain", 0.0),
          V("env2.release", 2500, 3200),
          V("env2.keyFollow", 0.3)};
}

// Names the fx1 chorus directly. Its unset Model is a choice, so it stays at normalized 0.0, while
// any unset continuous chorus parameter gets the midpoint 0.5.
Settings Pad() {
  return {T("patch.assignMode", "Poly-2"),
          T("vco1.range", "8'"),
          T("vco1.wave", "Pulse"),
          T("vco2.range", "8'"),
          T("vco2.wave", "Sawtooth"),
          V("vco2.fineTune", 8, 14),
          V("pwm.pulseWidth", 35),
          V("pwm.amount", 0.4, 0.6),
          T("pwm.source", "LFO-1"),
          V("lfo1.rate", 0.6, 1.2),
          V("vcf.cutoff", 1200, 2000),
          V("vcf.resonance", 0.15),
          V("vcf.envAmount", 1.0, 1.6),
          V("vcf.keyFollow", 0.4),
          T("env1.dynamics", "Off"),
          T("env2.dynamics", "Off"),
          V("env1.attack", 900, 1500),
          V("env1.decay", 2000),
          V("env1.sustain", 0.6),
          V("env1.release", 1800),
          V("env2.attack", 700, 1200),
          V("env2.decay", 2000),
          V("env2.sustain", 1.0),
          V("env2.release", 1600, 2400),
          T("fx1", "Synth Chorus"),
          T("fx1.Mode", "II"),
          V("fx1.Width", 1.2),
          V("fx1.Amount", 0.6)};
}

Settings Strings() {
  return {T("patch.assignMode", "Poly-1"), V("patch.aftertouchSensitivity", 0.4, 0.6),
          T("patch.lfo2Mode", "VCO"),      T("vco1.range", "8'"),
          T("vco1.wave", "Sawtooth"),      T("vco2.range", "8'"),
          T("vco2.wave", "Sawtooth"),      V("vco2.fineTune", 9, 15),
          V("vcf.cutoff", 2200, 3200),     V("vcf.resonance", 0.05),
          V("vcf.envAmount", 0.6),         V("vcf.keyFollow", 0.5),
          V("hpf.cutoff", 150, 250),       V("env1.attack", 400),
          V("env1.decay", 1500),           V("env1.sustain", 0.8),
          V("env1.release", 800),          V("env2.attack", 300, 500),
          V("env2.decay", 1500),           V("env2.sustain", 1.0),
          V("env2.release", 900, 1300),    V("lfo1.rate", 5.0, 5.8),
          V("lfo1.delay", 700, 1000),      V("vcoMod.lfoAmount", 0.1, 0.16)};
}

// vco1.modMode and keyFollow.vco are checked against the tone key tables like every other tone
// key.
Settings Drum() {
  return {T("patch.assignMode", "Poly-1"), T("vco1.range", "16'"),  T("vco1.wave", "Triangle"),
          T("vco2.range", "8'"),           T("vco2.wave", "Noise"), V("vco.mix", 0.5),
          V("vcf.cutoff", 3000),           V("vcf.envAmount", 2.0), T("vco1.modMode", "NRM"),
          V("vcoMod.env1Amount", 6, 10),   V("env1.attack", 2),     V("env1.decay", 80, 120),
          V("env1.sustain", 0.0),          V("env1.release", 80),   V("env2.attack", 2),
          V("env2.decay", 250, 350),       V("env2.sustain", 0.0),  V("env2.release", 200),
          V("keyFollow.vco", 0.0)};
}

Settings Effect() {
  return {T("patch.assignMode", "Poly-1"),
          T("vco1.range", "8'"),
          T("vco1.wave", "Sawtooth"),
          T("vco2.range", "8'"),
          T("vco2.wave", "Noise"),
          V("vco.mix", 0.4),
          V("vcf.cutoff", 1500),
          V("vcf.resonance", 0.5),
          V("vcf.envAmount", 3.0),
          V("vcf.lfoAmount", 1.0),
          V("lfo1.rate", 2.0),
          V("env1.attack", 200),
          V("env1.decay", 1500),
          V("env1.sustain", 0.3),
          V("env1.release", 1200),
          V("env2.attack", 50),
          V("env2.decay", 2000),
          V("env2.sustain", 0.6),
          V("env2.release", 1500)};
}

Settings Wind() {
  return {T("patch.assignMode", "Solo"),
          V("patch.portamentoTime", 15, 30),
          V("patch.aftertouchSensitivity", 0.5, 0.7),
          T("patch.lfo2Mode", "VCO"),
          V("patch.lfo2Rate", 5.0),
          T("vco1.range", "8'"),
          T("vco1.wave", "Triangle"),
          T("vco2.range", "8'"),
          T("vco2.wave", "Noise"),
          V("vco.mix", 0.1, 0.15),
          V("vcf.cutoff", 1600, 2200),
          V("vcf.resonance", 0.1),
          V("vcf.envAmount", 1.2),
          V("vcf.keyFollow", 0.7),
          V("env1.attack", 60),
          V("env1.decay", 500),
          V("env1.sustain", 0.7),
          V("env1.release", 150),
          V("env2.attack", 50, 80),
          V("env2.decay", 600),
          V("env2.sustain", 0.9),
          V("env2.release", 150, 220),
          V("lfo1.rate", 5.0, 5.6),
          V("lfo1.delay", 450, 650),
          V("vcoMod.lfoAmount", 0.12, 0.18)};
}

Settings Pluck() {
  return {T("patch.assignMode", "Poly-1"), T("vco1.range", "8'"),   T("vco1.wave", "Sawtooth"),
          T("vco2.range", "8'"),           T("vco2.wave", "Pulse"), V("vco2.fineTune", 5),
          V("vcf.cutoff", 700, 1000),      V("vcf.resonance", 0.2), V("vcf.envAmount", 3.5),
          V("vcf.keyFollow", 0.8),         V("env1.attack", 2),     V("env1.decay", 250, 350),
          V("env1.sustain", 0.0),          V("env1.release", 250),  V("env2.attack", 2),
          V("env2.decay", 900, 1300),      V("env2.sustain", 0.0),  V("env2.release", 400, 550)};
}

// For slot 3 this yields "fx3" naming the type, plus "fx3.Decay" and so on. The builder strips the
// first four characters, "fx3.", to match "Decay" against the effect's parameter names. The
// builder accepts only slots 1 to 5; other slots fall through to the tone key check and throw.
Settings Reverb(int slot, const char* mode, double decaySeconds, double mix) {
  const std::string fx = "fx" + std::to_string(slot);
  // A text value here, such as mode, only matches a choice parameter of the effect, and a numeric
  // value only matches a continuous one. An entry of the wrong kind for its name is skipped.
  return {T(fx, "Reverb"),          T(fx + ".Mode", mode),
          V(fx + ".Pre-Delay", 20), V(fx + ".Decay", decaySeconds),
          V(fx + ".Damping", 0.4),  V(fx + ".Diffusion", 0.7),
          V(fx + ".Tone", 6000),    V(fx + ".Width", 1.0),
          V(fx + ".Mix", mix)};
}

Settings Chorus(int slot, const char* mode, double amount) {
  const std::string fx = "fx" + std::to_string(slot);
  // Model "60" is a text, so it selects a choice entry of the chorus rather than setting a number.
  return {T(fx, "Synth Chorus"), T(fx + ".Model", "60"), T(fx + ".Mode", mode), V(fx + ".Width", 1.0),
          V(fx + ".Amount", amount)};
}

Settings Delay(int slot, const char* division, double feedback, double mix) {
  const std::string fx = "fx" + std::to_string(slot);
  // Time is given as a division text, so it sets the choice form of Time. A numeric Time would
  // instead match only a continuous Time parameter.
  return {T(fx, "Delay"),
          T(fx + ".Mode", "Sync"),
          T(fx + ".Time", division),
          T(fx + ".Stereo", "Ping-Pong"),
          V(fx + ".Feedback", feedback),
          V(fx + ".Tone", 5000),
          V(fx + ".Width", 1.0),
          V(fx + ".Mix", mix)};
}

}  // namespace mv7::factory
