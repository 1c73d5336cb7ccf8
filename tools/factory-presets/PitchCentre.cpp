/*
 * Works out where a held key's pitch sits against the semitone grid, and the master tune that
 * would put it on the grid. StaticPitchCentre uses the key mode and split point to decide which
 * tones the key reaches. It asks PartPitches, once per reached tone, for the audible pitched
 * oscillators and for any reason the pitch moves, then merges the results; a pitch chorus in any
 * effect slot overrides them. Only when no reason is found does it average the oscillators'
 * offsets from their nearest semitones and count the distinct pitches. CentringTune subtracts that
 * mean from the document's own patch.tune.
 */
#include "tools/factory-presets/PitchCentre.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/voice/VoiceCurves.h"
#include "params/ParamId.h"
#include "params/ParamKeyTables.h"
#include "params/ParamSpec.h"
#include "tools/factory-presets/ToneValues.h"

namespace mv7::factory {
namespace {

using nlohmann::json;

// As the sound check's expected note: an oscillator 10 dB under the other does not pull the pitch.
constexpr double kAudibleGainRatio = 0.3;
constexpr int kVco2Low = 0, kVco2High = 6, kVco2Noise = 3;
constexpr int kModOff = 1;
constexpr int kFollowVco1 = 0, kFollowVco2 = 2;
// Key-mode indices; any mode value other than these two reaches the upper part only.
constexpr int kSplit1 = 2, kDual = 3;
constexpr int kPitchChorus = 11;

// Looks the key up in the patch table and converts its stored normalized value to real units. A
// key missing from the table reads as 0; a listed key missing from the document throws through
// json::at.
double PatchReal(const json& patch, const std::string& key) {
  for (const auto& e : params::kPatchParamKeys)
    if (key == e.key) return params::NormalizedToReal(e.paramIndex, patch.at(key));
  return 0.0;
}

struct Part {
  std::vector<double> semitones;  // each heard pitched oscillator's pitch, 60 = middle C
  // Empty while the part's pitch is static; otherwise the last matching check in PartPitches wins,
  // so the HI range outranks sync, sync outranks cross-modulation, and cross-modulation outranks
  // pitch modulation.
  std::string why;
  bool vco1 = false, vco2 = false;
  bool envelope = false;  // ENV-1 on a heard oscillator's pitch
};

// One part's heard oscillators for the key, as Voice::UpdatePitch places them.
Part PartPitches(const json& tone, int key, int octaveShift, double tuneCents) {
  Part p;
  // Semitones from middle C after the octave shift; this is the distance the key follow scales.
  // Key 48 with a shift of +1 gives t = 0.
  const double t = key + 12.0 * octaveShift - 60.0;
  // The master tune in semitones, added unscaled to each oscillator.
  const double d = tuneCents / 100.0;
  const double follow = ToneReal(tone, "keyFollow.vco");
  const int followSel = ToneChoice(tone, "keyFollow.vcoTarget");
  // The code treats a as VCO-2's gain and 1 - a as VCO-1's, clamped to [0, 1].
  const double a = std::clamp(dsp::curves::MixPosition(ToneReal(tone, "vco.mix") * 100.0), 0.0, 1.0);
  const int range2 = ToneChoice(tone, "vco2.range");
  // An oscillator counts as heard when its gain is at least 0.3 of the other's. With a = 0.8,
  // VCO-1's 0.2 is under 0.24 and drops out, while VCO-2 stays; at a = 0.5 both count.
  p.vco1 = 1.0 - a >= kAudibleGainRatio * a;
  p.vco2 =
      a >= kAudibleGainRatio * (1.0 - a) && ToneChoice(tone, "vco2.wave") != kVco2Noise && range2 != kVco2Low;
  if (p.vco1) {
    const double k1 = followSel == kFollowVco1 ? follow : 1.0;
    // Key follow scales only the targeted oscillator's distance from middle C. VCO-1's range index
    // 2 is unshifted and each step is 12 semitones, so range 3 puts key 60 at 72.
    p.semitones.push_back(k1 * t + 60.0 + d + 12.0 * (ToneChoice(tone, "vco1.range") - 2));
  }
  if (p.vco2) {
    const double k2 = followSel == kFollowVco2 ? follow : 1.0;
    // VCO-2's fine tune is held to ±50 cents and turned into semitones; its unshifted range index
    // is 3, not 2.
    const double fine = std::clamp(ToneReal(tone, "vco2.fineTune"), -50.0, 50.0) / 100.0;
    p.semitones.push_back(k2 * t + 60.0 + d + 12.0 * (range2 - 3) + fine);
  }
  // What moves a heard oscillator's pitch while the key is held.
  const bool lfo = ToneReal(tone, "vcoMod.lfoAmount") > 0.0;
  const bool env = ToneReal(tone, "vcoMod.env1Amount") > 0.0;
  // Modulation counts only through a heard oscillator whose mod mode is not off.
  const bool mod1 = p.vco1 && ToneChoice(tone, "vco1.modMode") != kModOff;
  const bool mod2 = p.vco2 && ToneChoice(tone, "vco2.modMode") != kModOff;
  if ((lfo || env) && (mod1 || mod2)) p.why = "pitch modulation";
  // Set whether or not a later check replaces the reason.
  p.envelope = env && (mod1 || mod2);
  if (ToneReal(tone, "xmod.manual") > 0.0 || ToneReal(tone, "xmod.env1Amount") > 0.0)
    p.why = "cross-modulation";
  // Any non-zero sync mode marks the part, even with neither oscillator heard.
  if (ToneChoice(tone, "sync.mode") != 0) p.why = "sync";
  if (p.vco2 && range2 == kVco2High) p.why = "VCO-2 in its HI range";
  return p;
}

}  // namespace

PitchCentre StaticPitchCentre(const json& document, int keyNote) {
  const json& patch = document.at("patch").at("params");
  // Choice parameters come back in real units and are rounded to their index.
  const int mode = static_cast<int>(std::lround(PatchReal(patch, "patch.keyMode")));
  const int split = static_cast<int>(std::lround(PatchReal(patch, "patch.splitPoint")));
  const double tune = PatchReal(patch, "patch.tune");
  // The key note alone on channel 1 reaches: Whole and Split-2 the upper part, Split-1 the side
  // of the split it falls on, Dual both.
  const bool upperPlays = mode != kSplit1 || keyNote >= split;
  const bool lowerPlays = mode == kDual || (mode == kSplit1 && keyNote < split);
  PitchCentre out;
  std::vector<double> semitones;
  const auto add = [&](const json& tone, const char* shiftKey) {
    // Octave-shift index 2 means no shift, so a stored 3 raises the part one octave.
    const int shift = static_cast<int>(std::lround(PatchReal(patch, shiftKey))) - 2;
    const Part p = PartPitches(tone, keyNote, shift, tune);
    semitones.insert(semitones.end(), p.semitones.begin(), p.semitones.end());
    // The first reason found is kept; the upper part is added first, so its reason wins over the
    // lower part's.
    if (out.why.empty()) out.why = p.why;
    out.vco1Heard = out.vco1Heard || p.vco1;
    out.vco2Heard = out.vco2Heard || p.vco2;
    out.pitchEnvelope = out.pitchEnvelope || p.envelope;
  };
  if (upperPlays) add(document.at("patch").at("toneA"), "patch.octaveShift");
  if (lowerPlays) add(document.at("patch").at("toneB"), "patch.lower.octaveShift");
  // A pitch chorus in any of slots 1 to 5 replaces a part's reason; slots missing from the
  // document are skipped.
  for (int slot = 1; slot <= 5; ++slot) {
    const std::string key = "patch.fx" + std::to_string(slot) + ".type";
    if (patch.contains(key) && std::lround(PatchReal(patch, key)) == kPitchChorus) out.why = "pitch chorus";
  }
  // With no heard pitched oscillator and nothing moving, the result reports "no pitch" before the
  // mean below could divide by zero.
  if (semitones.empty() && out.why.empty()) out.why = "no pitch";
  if (!out.why.empty()) return out;
  // Each oscillator's offset from its own nearest note (a fine tune stays within a quarter tone).
  std::vector<double> offsets;
  double sum = 0.0;
  for (double s : semitones) {
    // Offset in cents from the nearest semitone: 59.85 gives -15 and 60.1 gives +10.
    offsets.push_back(100.0 * (s - std::round(s)));
    sum += offsets.back();
  }
  // Mean offset: a pair at +10 and -15 centres at -2.5 cents.
  out.cents = sum / static_cast<double>(semitones.size());
  std::sort(offsets.begin(), offsets.end());
  // Walks the sorted offsets and starts a new pitch wherever the gap to the previous offset
  // reaches a cent: -15 and +10 count as 2, while 3.0 and 3.4 count as 1.
  for (std::size_t i = 0; i < offsets.size(); ++i)
    if (i == 0 || offsets[i] - offsets[i - 1] >= 1.0) ++out.pitches;
  return out;
}

std::optional<double> CentringTune(const json& document, int keyNote) {
  const PitchCentre c = StaticPitchCentre(document, keyNote);
  // A reason leaves cents empty, and then no tune is offered.
  if (!c.cents) return std::nullopt;
  // A tune of 5.0 with a centre of -2.5 gives 7.5 cents.
  const double tune = PatchReal(document.at("patch").at("params"), "patch.tune") - *c.cents;
  return std::round(tune * 10.0) / 10.0;
}

}  // namespace mv7::factory
