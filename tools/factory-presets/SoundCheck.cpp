// What the render check expects of a recipe, worked out from its document: the note its key note
// sounds as, and the arpeggiator's step.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "dsp/effects/EffectParamMap.h"
#include "dsp/voice/VoiceCurves.h"
#include "params/ParamId.h"
#include "params/ParamKeyTables.h"
#include "params/ParamSpec.h"
#include "tools/factory-check/Phrases.h"
#include "tools/factory-presets/FactoryRecipes.h"
#include "tools/factory-presets/ToneValues.h"

namespace mv7::factory {
namespace {

using nlohmann::json;

// An oscillator below this gain against the other does not move the period the pitch reader
// finds (about -10 dB: the louder one's period wins the difference function).
constexpr double kAudibleGainRatio = 0.3;
constexpr int kVco2Low = 0, kVco2High = 6;
constexpr int kSyncOneToTwo = 1, kSyncTwoToOne = 2;
constexpr int kFollowVco1 = 0, kFollowVco2 = 2;

int PatchChoice(const json& patch, const char* key, int index) {
  return static_cast<int>(std::lround(params::NormalizedToReal(index, patch.at(key))));
}

// The lowest note one part sounds for `played`: each oscillator with a real level, moved by its
// range, the part's octave shift and the key follow; a synced slave runs at its master's period,
// noise and the free-running LOW and HI ranges have none.
std::optional<double> LowestNote(const json& tone, int played, int octaveShift) {
  const double t = played + 12.0 * octaveShift - 60.0;
  const double follow = ToneReal(tone, "keyFollow.vco");
  const int followSel = ToneChoice(tone, "keyFollow.vcoTarget");
  const double a = std::clamp(dsp::curves::MixPosition(ToneReal(tone, "vco.mix") * 100.0), 0.0, 1.0);
  const bool vco1Heard = 1.0 - a >= kAudibleGainRatio * a;
  const bool vco2Heard = a >= kAudibleGainRatio * (1.0 - a);
  const int sync = ToneChoice(tone, "sync.mode");

  const std::optional<double> vco1 =
      60.0 + (followSel == kFollowVco1 ? follow : 1.0) * t + 12.0 * (ToneChoice(tone, "vco1.range") - 2);
  std::optional<double> vco2;
  const int range2 = ToneChoice(tone, "vco2.range");
  if (range2 != kVco2Low && range2 != kVco2High)
    vco2 = 60.0 + (followSel == kFollowVco2 ? follow : 1.0) * t + 12.0 * (range2 - 3);
  const bool vco2Noise = ToneChoice(tone, "vco2.wave") == 3;
  if (vco2Noise) vco2.reset();

  if (sync == kSyncOneToTwo && (vco1Heard || vco2Heard)) return vco1;
  if (sync == kSyncTwoToOne && (vco1Heard || vco2Heard) && vco2) return vco2;
  std::optional<double> lowest;
  if (vco1Heard) lowest = vco1;
  if (vco2Heard && vco2 && (!lowest || *vco2 < *lowest)) lowest = vco2;
  if (!lowest) lowest = vco1;  // only noise: the check reads what there is
  return lowest;
}

// 4 / N quarter notes for "1/N", two thirds of that for a triplet ("T"), half again dotted (".").
double DivisionBeats(const std::string& text) {
  if (text.size() < 3 || text.compare(0, 2, "1/") != 0) return 0.0;
  std::size_t used = 0;
  const int n = std::stoi(text.substr(2), &used);
  double beats = 4.0 / n;
  const std::string rest = text.substr(2 + used);
  if (rest == "T") beats *= 2.0 / 3.0;
  if (rest == ".") beats *= 1.5;
  return beats;
}

}  // namespace

int ExpectedKeyNote(const Recipe& recipe) {
  const mv7::factorycheck::Phrase* phrase = mv7::factorycheck::FindPhrase(recipe.check.phrase);
  const int key = phrase ? phrase->keyNote : 60;
  const json doc = BuildFactoryDocument(recipe);
  const json& patch = doc.at("patch").at("params");
  const json& upper = doc.at("patch").at("toneA");
  const json& lower = doc.at("patch").at("toneB");
  const int mode = PatchChoice(patch, "patch.keyMode", params::KeyMode);
  const int split = PatchChoice(patch, "patch.splitPoint", params::SplitPoint);
  const int upperShift = PatchChoice(patch, "patch.octaveShift", params::OctaveShift) - 2;
  const int lowerShift = PatchChoice(patch, "patch.lower.octaveShift", params::LowerOctaveShift) - 2;
  // The key note alone on channel 1 reaches: Whole and Split-2 the upper part, Split-1 the side
  // of the split it falls on, Dual both.
  const bool upperPlays = mode != mv7::factorycheck::kSplit1 || key >= split;
  const bool lowerPlays =
      mode == mv7::factorycheck::kDual || (mode == mv7::factorycheck::kSplit1 && key < split);
  std::optional<double> note;
  if (upperPlays) note = LowestNote(upper, key, upperShift);
  if (lowerPlays) {
    const std::optional<double> l = LowestNote(lower, key, lowerShift);
    if (l && (!note || *l < *note)) note = l;
  }
  return std::clamp(static_cast<int>(std::lround(note.value_or(key))), 0, 127);
}

double ArpStepBeats(const Recipe& recipe) {
  std::map<std::string, const Setting*> last;
  for (const Setting& s : recipe.settings) last[s.key] = &s;
  for (int slot = 1; slot <= 5; ++slot) {
    const std::string fx = "fx" + std::to_string(slot);
    const auto type = last.find(fx);
    if (type == last.end() || type->second->text != "Arpeggiator") continue;
    const auto rate = last.find(fx + ".Rate");
    // An unset choice is the first in the document.
    return DivisionBeats(rate != last.end() ? rate->second->text : dsp::kNoteDivisionTexts[0]);
  }
  return 0.0;
}

std::vector<SoundCheckEntry> SoundCheckList() {
  std::vector<SoundCheckEntry> out;
  for (const Recipe& r : FactoryRecipes()) {
    SoundCheckEntry e = r.check;
    if (e.expectedNote < 0) e.expectedNote = ExpectedKeyNote(r);
    e.arpStepBeats = ArpStepBeats(r);
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace mv7::factory
