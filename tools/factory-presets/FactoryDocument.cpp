// Recipe -> patch document: every value goes through its parameter's own conversion
// (RealToNormalized, the choice texts of the catalog) or its effect's value map.
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>

#include "dsp/effects/EffectParamMap.h"
#include "params/ParamCatalog.h"
#include "params/ParamDeclarations.h"
#include "params/ParamKeyTables.h"
#include "params/ParamSpec.h"
#include "presets/FactoryPresets.h"
#include "presets/PatchDocument.h"
#include "support/FileIo.h"
#include "tools/factory-check/Phrases.h"
#include "tools/factory-presets/FactoryCalibration.h"
#include "tools/factory-presets/FactoryRecipes.h"
#include "tools/factory-presets/PitchCentre.h"

namespace mv7::factory {
namespace {

using nlohmann::json;

// A value in [0, 1) from the path and the key.
double Unit(const std::string& path, const std::string& key) {
  std::uint64_t h = Fnv1a(path + '\n' + key);
  // One splitmix64 round spreads the low bits of nearby inputs.
  h += 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
  h ^= h >> 31;
  return static_cast<double>(h >> 11) * 0x1.0p-53;
}

double Pick(const std::string& path, const Setting& s) {
  if (s.lo == s.hi) return s.lo;
  return s.lo + (s.hi - s.lo) * Unit(path, s.key);
}

int ChoiceOf(int index, const std::string& text, const std::string& key) {
  const auto& texts = params::GetParamDescriptor(index).texts;
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (text == texts[i]) return static_cast<int>(i);
  throw std::invalid_argument("no choice \"" + text + "\" for " + key);
}

// The parameter of a patch or tone key (tone keys of the upper part).
int IndexOf(const std::string& key) {
  for (const auto& e : params::kPatchParamKeys)
    if (key == e.key) return e.paramIndex;
  for (const auto& e : params::kToneParamKeys)
    if (key == e.key) return e.paramIndex;
  for (const auto& e : params::kToneSyncKeys)
    if (key == e.key) return e.paramIndex;
  throw std::invalid_argument("unknown key " + key);
}

double Normalized(int index, const std::string& path, const Setting& s) {
  const double real = s.text.empty() ? Pick(path, s) : ChoiceOf(index, s.text, s.key);
  return params::RealToNormalized(index, real);
}

// "fxN..." -> N - 1, or -1.
int SlotOf(const std::string& key) {
  if (key.size() < 3 || key.compare(0, 2, "fx") != 0 || key[2] < '1' || key[2] > '5') return -1;
  if (key.size() > 3 && key[3] != '.') return -1;
  return key[2] - '1';
}

void SetEffect(json& patch, const std::string& path, int slot, dsp::EffectType type,
               const std::map<std::string, const Setting*>& values) {
  const dsp::EffectParamMap& map = *dsp::EffectParamMapOf(type);
  const std::string prefix = "patch.fx" + std::to_string(slot + 1);
  patch[prefix + ".type"] = params::RealToNormalized(params::SlotTypeIndex(slot), static_cast<double>(type));
  for (int p = 0; p < dsp::kEffectParamCount; ++p) {
    const dsp::EffectParamInfo& info = map[static_cast<std::size_t>(p)];
    double v = 0.0;  // unused values stay 0
    if (info.curve != dsp::EffectParamInfo::Curve::Unused) {
      v = info.curve == dsp::EffectParamInfo::Curve::Choice ? 0.0 : 0.5;
      for (const auto& [name, s] : values) {
        if (name != info.name) continue;
        const bool choice = info.curve == dsp::EffectParamInfo::Curve::Choice;
        if (choice != !s->text.empty()) continue;  // "Time" is a division (text) or milliseconds
        if (choice) {
          const int i = info.ChoiceIndex(s->text);
          if (i < 0) throw std::invalid_argument(path + ": no choice \"" + s->text + "\" for " + s->key);
          v = info.ToNormalized(i);
        } else {
          v = info.ToNormalized(Pick(path, *s));
        }
      }
    }
    patch[prefix + ".p" + std::to_string(p)] = v;
  }
}

}  // namespace

std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

json BuildFactoryDocument(const Recipe& recipe) {
  const std::string& path = recipe.path;
  // A renamed patch draws its values from its first path: it keeps its sound, and its document
  // stays the one a library installed under the old name holds.
  std::string drawn = path;
  for (const presets::FactoryRename& rename : presets::kFactoryRenames)
    if (rename.to == path) drawn = std::string(rename.from);
  // The last setting of each key wins.
  std::map<std::string, const Setting*> last;
  for (const Setting& s : recipe.settings) last[s.key] = &s;

  json patch = json::object();
  for (int e = 0; e < params::kPatchKeysWithoutEffects; ++e) {
    const auto& entry = params::kPatchParamKeys[static_cast<std::size_t>(e)];
    const std::string key = entry.key;
    const bool syncKey = key.find("lfo2Sync") != std::string::npos;
    if (syncKey && !recipe.tempoSynced) continue;
    auto it = last.find(key);
    // The lower part's performance block follows the upper's unless set itself.
    if (it == last.end() && key.compare(0, 12, "patch.lower.") == 0)
      it = last.find("patch." + key.substr(12));
    patch[key] =
        it != last.end()
            ? Normalized(entry.paramIndex, drawn, *it->second)
            : params::RealToNormalized(entry.paramIndex, params::GetParamSpec(entry.paramIndex).defaultValue);
  }
  // The measured level for browsing wins over the recipe's.
  if (const std::optional<double> db = CalibratedVolume(path))
    patch["patch.volume"] = params::RealToNormalized(params::PatchVolume, *db);
  // The effect chain: Off with zero values unless a slot is named.
  std::map<std::string, const Setting*> fxValues[5];
  for (const auto& [key, s] : last) {
    const int slot = SlotOf(key);
    if (slot >= 0 && key.size() > 4) fxValues[slot][key.substr(4)] = s;
  }
  for (int slot = 0; slot < 5; ++slot) {
    const std::string prefix = "patch.fx" + std::to_string(slot + 1);
    const auto it = last.find("fx" + std::to_string(slot + 1));
    if (it == last.end()) {
      patch[prefix + ".type"] = 0.0;
      for (int p = 0; p < 8; ++p) patch[prefix + ".p" + std::to_string(p)] = 0.0;
      continue;
    }
    int type = -1;
    for (int t = 1; t < dsp::kEffectTypeCount; ++t)
      if (it->second->text == params::kEffectTypeTexts[t]) type = t;
    if (type < 0) throw std::invalid_argument(path + ": no effect " + it->second->text);
    SetEffect(patch, drawn, slot, static_cast<dsp::EffectType>(type), fxValues[slot]);
  }
  for (const auto& [key, s] : last) {
    if (SlotOf(key) >= 0 || key.compare(0, 6, "patch.") == 0 || key.compare(0, 6, "lower.") == 0) continue;
    IndexOf(key);  // an unknown tone key is an error, not a silent default
  }

  json tones[2];
  for (int part = 0; part < 2; ++part) {
    json params = json::object();
    auto tone = [&](const std::string& key, int index) {
      const auto lower = last.find("lower." + key);
      const auto both = last.find(key);
      const Setting* s = part == 1 && lower != last.end() ? lower->second
                         : both != last.end()             ? both->second
                                                          : nullptr;
      // A lower-only value is picked with the lower key, so the two tones vary apart.
      params[key] = s ? Normalized(index, drawn, *s)
                      : params::RealToNormalized(index, params::GetParamSpec(index).defaultValue);
    };
    for (const auto& e : params::kToneParamKeys) tone(e.key, e.paramIndex);
    if (recipe.tempoSynced)
      for (const auto& e : params::kToneSyncKeys) tone(e.key, e.paramIndex);
    tones[part] = {{"modelRevision", presets::kToneModelRevision}, {"params", params}};
  }
  for (const auto& [key, s] : last)
    if (key.compare(0, 6, "lower.") == 0) IndexOf(key.substr(6));

  json doc = {{"createdWith", {{"name", presets::kCreatedWithName}, {"version", recipe.version}}},
              {"format", presets::kPatchFormat},
              {"formatVersion", 1},
              {"kind", presets::kPatchKind},
              {"patch", {{"params", patch}, {"toneA", tones[0]}, {"toneB", tones[1]}}}};
  // The pitch as heard centred on the grid, as the calibration measured it by ear (the louder of
  // a detuned pair pulls it); a patch the table does not list yet gets the centre of its
  // oscillators, worked out from its values where its detune is static.
  const factorycheck::Phrase* phrase = factorycheck::FindPhrase(recipe.check.phrase);
  std::optional<double> tune = CalibratedTune(path);
  if (!tune) tune = CentringTune(doc, phrase ? phrase->keyNote : 60);
  if (tune && *tune != 0.0)
    doc["patch"]["params"]["patch.tune"] = params::RealToNormalized(params::MasterTune, *tune);
  return doc;
}

bool WriteFactoryPresets(const std::filesystem::path& folder, std::string& error) {
  for (const Recipe& r : FactoryRecipes())
    if (!WriteJsonFile(folder / PathFromUtf8(r.path), BuildFactoryDocument(r), error)) return false;
  return true;
}

}  // namespace mv7::factory
