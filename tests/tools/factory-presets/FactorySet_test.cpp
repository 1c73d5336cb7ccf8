// The factory set: the checked-in documents are exactly what the recipes make and what the
// program embeds; each keeps the stored layout, reads and saves back through the plug-in, never
// latches; together they cover the engine, and no two in a folder sound alike.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/TestEnv.h"
#include "dsp/effects/EffectParamMap.h"
#include "params/ParamCatalog.h"
#include "params/ParamDeclarations.h"
#include "params/ParamKeyTables.h"
#include "params/ParamSpec.h"
#include "plugin/Morva7Fixture.h"
#include "presets/FactoryPresetTable.h"
#include "presets/PatchDocument.h"
#include "presets/PresetTestSupport.h"
#include "tools/factory-presets/FactoryRecipes.h"

namespace mv7::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Every embedded factory patch parsed and paired with its path, in the table's order, which the
// first test requires to be bytewise sorted.
std::vector<std::pair<std::string, json>> Documents() {
  std::vector<std::pair<std::string, json>> out;
  for (const auto& p : presets::FactoryPresetTable())
    out.emplace_back(std::string(p.path), json::parse(p.json));
  return out;
}

// The text before the first '/'; a path with no '/' comes back whole, because find gives npos and
// substr then takes the rest.
std::string FolderOf(const std::string& path) { return path.substr(0, path.find('/')); }

// Real value of a patch key or a tone key (upper offsets).
double Real(const json& params, const char* key, int index) {
  // at() throws on a missing key. The index is the caller's parameter index; the call sites pass
  // fixed indexes such as 3 for the key mode.
  return params::NormalizedToReal(index, params.at(key));
}

// Regenerates the set into a temporary folder, then compares it with the checked-in folder (names
// and bytes), with the embedded table and with the render check's recipe list.
TEST(FactorySet, CheckedInFilesAreTheGeneratorsOutputAndTheEmbeddedTable) {
  const fs::path out = MakeTempDir("factory");
  std::string error;
  ASSERT_TRUE(factory::WriteFactoryPresets(out, error)) << error;
  std::set<std::string> generated, checkedIn;
  for (const auto& e : fs::recursive_directory_iterator(out))
    if (e.is_regular_file()) generated.insert(fs::relative(e.path(), out).generic_string());
  for (const auto& e : fs::recursive_directory_iterator(MV7_FACTORY_DIR))
    if (e.is_regular_file()) checkedIn.insert(fs::relative(e.path(), MV7_FACTORY_DIR).generic_string());
  // Same file names first, so a file added or dropped on one side shows up as a set difference
  // before any contents are compared.
  EXPECT_EQ(generated, checkedIn);
  for (const std::string& p : generated)
    EXPECT_EQ(ReadText(out / p), ReadText(fs::path(MV7_FACTORY_DIR) / p)) << p << ": regenerate the set";

  const auto table = presets::FactoryPresetTable();
  ASSERT_EQ(table.size(), generated.size());
  std::string previous;
  for (const auto& p : table) {
    // Strictly increasing, so no path appears twice; previous starts empty, so the first path must
    // not be empty.
    EXPECT_LT(previous, std::string(p.path)) << "sorted bytewise";
    previous = p.path;
    EXPECT_EQ(std::string(p.json), ReadText(fs::path(MV7_FACTORY_DIR) / std::string(p.path))) << p.path;
  }
  // The recipe list of the later render check names the same patches.
  const auto checks = factory::SoundCheckList();
  ASSERT_EQ(checks.size(), table.size());
  const std::set<std::string> phrases = {"heldChord", "bassLine",      "leadLine",
                                         "oneNote",   "repeatedNotes", "arpChord"};
  // The check list must name the same patches in the table's order, index by index, each with one
  // of the known phrases and kinds.
  for (std::size_t i = 0; i < checks.size(); ++i) {
    EXPECT_EQ(checks[i].path, std::string(table[i].path));
    EXPECT_TRUE(phrases.count(checks[i].phrase)) << checks[i].path;
    EXPECT_TRUE(checks[i].kind == "sustained" || checks[i].kind == "percussive") << checks[i].path;
  }
}

TEST(FactorySet, LayoutOfTheStoredSet) {
  const auto docs = Documents();
  // The total and the per-folder counts below pin the stored layout; the folder counts add up to
  // 298.
  ASSERT_EQ(docs.size(), 298u);
  const std::map<std::string, int> expected = {
      {"- Velmora", 32},        {"- brindlewave", 110}, {"Bass", 28},          {"Brass & Poly", 16},
      {"Keyboard", 16},         {"Lead", 21},           {"Mallet & Bell", 16}, {"Pad & Strings", 29},
      {"SE & Percussions", 24}, {"Woodwinds", 6}};
  std::map<std::string, int> counts;
  std::set<std::string> paths, versions;
  int with78 = 0;
  for (const auto& [path, doc] : docs) {
    ++counts[FolderOf(path)];
    paths.insert(path);
    // Exactly one '/': a second search starting after the first must find nothing, so there are no
    // nested folders.
    EXPECT_EQ(path.find('/', path.find('/') + 1), std::string::npos) << path;
    const std::string name = path.substr(path.find('/') + 1);
    // Names in the two vendor folders keep their prefix shapes: a space at index 3 (as in "BAS
    // Presence") or an underscore at index 2 (as in "BS_Fat01").
    if (FolderOf(path) == "- Velmora") EXPECT_TRUE(name.size() > 4 && name[3] == ' ') << path;
    if (FolderOf(path) == "- brindlewave") EXPECT_TRUE(name.size() > 3 && name[2] == '_') << path;
    EXPECT_TRUE(presets::IsPatchDocument(doc)) << path;
    EXPECT_EQ(doc.at("formatVersion"), 1);
    EXPECT_FALSE(doc.contains("metadata")) << path;
    versions.insert(doc.at("createdWith").at("version").get<std::string>());
    const json& patch = doc.at("patch");
    const std::size_t keys = patch.at("params").size();
    // 78 patch keys marks a document that carries the sync keys, and its tones then hold 51 keys
    // instead of 49; exactly four documents do.
    const bool synced = keys == 78;
    with78 += synced;
    if (!synced) EXPECT_EQ(keys, 74u) << path;
    for (const char* tone : {"toneA", "toneB"}) {
      EXPECT_EQ(patch.at(tone).at("params").size(), synced ? 51u : 49u) << path;
      EXPECT_EQ(patch.at(tone).at("modelRevision"), "rev4");
      EXPECT_FALSE(patch.at(tone).contains("metadata"));
    }
    if (synced) {
      const json& pp = patch.at("params");
      // A document that carries the sync keys must switch at least one of them on.
      const bool any = pp.at("patch.lfo2Sync") == 1.0 || pp.at("patch.lower.lfo2Sync") == 1.0 ||
                       patch.at("toneA").at("params").at("lfo1.sync") == 1.0;
      EXPECT_TRUE(any) << path << " carries the sync keys without syncing";
    }
  }
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(with78, 4);
  // Both creator versions must occur in the set.
  EXPECT_TRUE(versions.count("0.0.1") && versions.count("1.0.13"));
  for (const char* p : {"- Velmora/BAS Presence.mvp",
                        "- Velmora/PAD Lurker.mvp",
                        "- Velmora/ORG Duorg.mvp",
                        "- brindlewave/BS_Fat01.mvp",
                        "- brindlewave/PD_Calm01.mvp",
                        "- brindlewave/KY_EP01.mvp",
                        "Bass/Acid Bass.mvp",
                        "Bass/Sub Punch.mvp",
                        "Brass & Poly/Fat Brass.mvp",
                        "Brass & Poly/Poly Saw.mvp",
                        "Keyboard/Harpsichord.mvp",
                        "Keyboard/Round EP.mvp",
                        "Lead/Acid Sync.mvp",
                        "Lead/Solid Lead.mvp",
                        "Mallet & Bell/Kalimba.mvp",
                        "Mallet & Bell/Tubular Bells.mvp",
                        "Mallet & Bell/Marimba.mvp",
                        "Pad & Strings/Analog Pad.mvp",
                        "Pad & Strings/Glass Bloom.mvp",
                        "SE & Percussions/Kick.mvp",
                        "SE & Percussions/Thunder.mvp",
                        "Woodwinds/Clarinet.mvp",
                        "Woodwinds/Flute.mvp"})
    EXPECT_TRUE(paths.count(p)) << p;
  for (const auto& p : presets::FactoryPresetTable()) {
    // The stored text format: a final newline, no carriage returns, and the createdWith key first,
    // indented by two spaces.
    EXPECT_EQ(p.json.back(), '\n');
    EXPECT_EQ(p.json.find('\r'), std::string_view::npos);
    EXPECT_EQ(p.json.substr(0, 16), "{\n  \"createdWith");
    // A name shows as its file's name: no space at either end of it (nor of its folder).
    const std::string_view name = p.path.substr(p.path.rfind('/') + 1);
    // Checks the folder and the name without its four-character ".mvp"; for "Bass/Acid Bass.mvp"
    // that is "Bass" and "Acid Bass".
    for (const std::string_view part : {p.path.substr(0, p.path.find('/')), name.substr(0, name.size() - 4)})
      EXPECT_TRUE(!part.empty() && part.front() != ' ' && part.back() != ' ') << p.path;
  }
}

// Every document loads through the plug-in and saves back: each key it holds comes back within
// 1e-9, so it holds only values a parameter can take.
TEST(FactorySet, EveryDocumentSurvivesALoadAndASave) {
  // One harness serves every document, each load replacing the previous document's values before
  // the save.
  PluginHarness h = MakeMorvaHarness();
  for (const auto& [path, doc] : Documents()) {
    json changes = json::object();
    presets::ApplyPatchDocument(h.Api(), doc, 78, changes);
    const json saved = presets::BuildPatchDocument(h.Api());
    for (const char* part : {"params"}) {
      // Only the keys the document holds are compared, so keys a 74-key document lacks are not
      // checked against the save.
      for (const auto& [key, value] : doc.at("patch").at(part).items())
        EXPECT_NEAR(saved.at("patch").at(part).at(key).get<double>(), value.get<double>(), 1e-9)
            << path << " " << key;
    }
    for (const char* tone : {"toneA", "toneB"})
      for (const auto& [key, value] : doc.at("patch").at(tone).at("params").items())
        EXPECT_NEAR(saved.at("patch").at(tone).at("params").at(key).get<double>(), value.get<double>(), 1e-9)
            << path << " " << tone << " " << key;
  }
}

// Looks the key up among the tone keys, then the tone sync keys; -1 when neither holds it.
int ToneIndex(const std::string& key) {
  for (const auto& e : params::kToneParamKeys)
    if (key == e.key) return e.paramIndex;
  for (const auto& e : params::kToneSyncKeys)
    if (key == e.key) return e.paramIndex;
  return -1;
}
int PatchIndex(const std::string& key) {
  for (const auto& e : params::kPatchParamKeys)
    if (key == e.key) return e.paramIndex;
  return -1;
}

// The values that shape the sound, by name: choices as their texts' indexes, the rest normalised.
// Left out: the lower tone and lower block in Whole, pulse width without a pulse wave on either
// oscillator, the values of empty effect slots.
struct Sounding {
  std::map<std::string, double> choices;
  std::map<std::string, double> values;
};

// Builds the comparable sound of one document: the patch keys first, then each tone that sounds,
// named with its tone prefix.
Sounding SoundOf(const json& doc) {
  Sounding s;
  const json& patch = doc.at("patch");
  const json& pp = patch.at("params");
  // Key mode real value 0 is Whole, matching index 0 of the names in CoversTheEngine.
  const bool whole = std::lround(Real(pp, "patch.keyMode", 3)) == 0;
  auto add = [&](const std::string& name, int index, double v) {
    // Stepped parameters are kept as their real index, so two patches' choices compare exactly.
    if (params::GetParamSpec(index).stepCount > 0)
      s.choices[name] = params::NormalizedToReal(index, v);
    else
      s.values[name] = v;
  };
  for (const auto& [key, value] : pp.items()) {
    if (whole && key.compare(0, 12, "patch.lower.") == 0) continue;
    // Effect parameter keys look like "patch.fx1.p3": index 8 holds the slot digit, 10 the 'p' and
    // 11 the parameter digit; a slot whose type is 0 is skipped.
    if (key.compare(0, 8, "patch.fx") == 0 && key.size() > 10 && key[10] == 'p') {
      const std::string type = "patch.fx" + key.substr(8, 1) + ".type";
      if (pp.at(type) == 0.0) continue;
      // An effect's choice (a mode, a division) counts as a choice.
      const int slot = key[8] - '1';
      const auto t =
          static_cast<dsp::EffectType>(std::lround(Real(pp, type.c_str(), params::SlotTypeIndex(slot))));
      // The effect type selects its parameter map, and the single parameter digit picks the entry.
      const dsp::EffectParamInfo& info = (*dsp::EffectParamMapOf(t))[static_cast<std::size_t>(key[11] - '0')];
      if (info.curve == dsp::EffectParamInfo::Curve::Choice) {
        s.choices[key] = info.ToReal(value);
        continue;
      }
    }
    // Every patch key that is not an effect choice and not a skipped key goes through add with its
    // patch index.
    add(key, PatchIndex(key), value);
  }
  for (const char* tone : {"toneA", "toneB"}) {
    // In Whole only toneA counts.
    if (whole && std::string(tone) == "toneB") continue;
    const json& tp = patch.at(tone).at("params");
    // Pulse width counts when either VCO's wave is index 2, or vco1's wave is index 3.
    const bool pulse =
        Real(tp, "vco1.wave", 22) == 2 || Real(tp, "vco2.wave", 25) == 2 || Real(tp, "vco1.wave", 22) == 3;
    for (const auto& [key, value] : tp.items()) {
      if (!pulse && key == "pwm.pulseWidth") continue;
      if (key == "rev.select") continue;
      add(std::string(tone) + "." + key, ToneIndex(key), value);
    }
  }
  return s;
}

// Any difference in choices is enough. Otherwise three or more of a's values must be missing from
// b or differ by at least 0.1 normalised; values that appear only in b are not counted.
bool AudiblyDifferent(const Sounding& a, const Sounding& b) {
  if (a.choices != b.choices) return true;
  // For example, with equal choices and only cutoff off by 0.2 and resonance off by 0.15, far is 2
  // and the pair counts as alike.
  int far = 0;
  for (const auto& [key, v] : a.values) {
    const auto it = b.values.find(key);
    if (it == b.values.end() || std::fabs(it->second - v) >= 0.1) ++far;
  }
  return far >= 3;
}

// Within a folder, every pair must differ audibly; across folders, only an exact match of choices
// and values fails.
TEST(FactorySet, PatchesInAFolderDifferAudiblyAndNoTwoSoundAlike) {
  const auto docs = Documents();
  std::vector<Sounding> sounds;
  for (const auto& d : docs) sounds.push_back(SoundOf(d.second));
  for (std::size_t i = 0; i < docs.size(); ++i) {
    for (std::size_t j = i + 1; j < docs.size(); ++j) {
      const bool sameFolder = FolderOf(docs[i].first) == FolderOf(docs[j].first);
      if (sameFolder)
        EXPECT_TRUE(AudiblyDifferent(sounds[i], sounds[j])) << docs[i].first << " and " << docs[j].first;
      else
        EXPECT_FALSE(sounds[i].choices == sounds[j].choices && sounds[i].values == sounds[j].values)
            << docs[i].first << " and " << docs[j].first;
    }
  }
}

TEST(FactorySet, NoPatchLatches) {
  for (const auto& [path, doc] : Documents()) {
    const json& pp = doc.at("patch").at("params");
    // Real value 0 for both hold modes (indexes 9 and 173).
    EXPECT_EQ(Real(pp, "patch.holdMode", 9), 0) << path << ": hold follows MIDI";
    EXPECT_EQ(Real(pp, "patch.lower.holdMode", 173), 0) << path;
    for (int slot = 0; slot < 5; ++slot) {
      const std::string fx = "patch.fx" + std::to_string(slot + 1);
      // In an arpeggiator slot (type 12), p5 must stay under 0.5 normalised.
      if (std::lround(Real(pp, (fx + ".type").c_str(), params::SlotTypeIndex(slot))) == 12)
        EXPECT_LT(pp.at(fx + ".p5").get<double>(), 0.5) << path << ": arpeggiator hold off";
    }
  }
}

// What the set shows of the engine, counted from the documents.
TEST(FactorySet, CoversTheEngine) {
  std::map<std::string, int> seen;
  for (const auto& [path, doc] : Documents()) {
    const json& pp = doc.at("patch").at("params");
    // The real key mode indexes this name list, so its order follows the parameter's choices.
    const int keyMode = static_cast<int>(Real(pp, "patch.keyMode", 3));
    const char* const kKeyModes[] = {"Whole", "Split-2", "Split-1", "Dual"};
    ++seen[std::string("key mode ") + kKeyModes[keyMode]];
    const char* const kAssign[] = {"Solo", "Unison-1", "Unison-2", "Poly-1", "Poly-2"};
    ++seen[std::string("assign ") + kAssign[static_cast<int>(Real(pp, "patch.assignMode", 7))]];
    if (Real(pp, "patch.stereoMode", 169) == 1) ++seen["stereo Separate"];
    // LFO sync is counted from the patch's lfo2Sync here and from toneA's lfo1.sync below, so a
    // document with both adds two.
    if (pp.contains("patch.lfo2Sync") && pp.at("patch.lfo2Sync") == 1.0) ++seen["LFO sync"];
    if (Real(pp, "patch.bendRange", 11) >= 12) ++seen["bend 12"];
    for (int slot = 0; slot < 5; ++slot) {
      const std::string fx = "patch.fx" + std::to_string(slot + 1);
      const int type = static_cast<int>(Real(pp, (fx + ".type").c_str(), params::SlotTypeIndex(slot)));
      if (type == 0) continue;
      ++seen[std::string("effect ") + params::kEffectTypeTexts[type]];
      if (type == 10)
        ++seen["reverb mode " + std::to_string(std::lround(pp.at(fx + ".p0").get<double>() * 2))];
      if (type == 12) ++seen["arp mode " + std::to_string(std::lround(pp.at(fx + ".p0").get<double>() * 5))];
    }
    const json& tp = doc.at("patch").at("toneA").at("params");
    if (tp.contains("lfo1.sync") && tp.at("lfo1.sync") == 1.0) ++seen["LFO sync"];
    // Wave numbers are the real values truncated to int.
    ++seen["vco1 wave " + std::to_string(static_cast<int>(Real(tp, "vco1.wave", 22)))];
    ++seen["vco2 wave " + std::to_string(static_cast<int>(Real(tp, "vco2.wave", 25)))];
    ++seen["lfo wave " + std::to_string(static_cast<int>(Real(tp, "lfo1.wave", 51)))];
    const int sync = static_cast<int>(Real(tp, "sync.mode", 62));
    if (sync > 0) ++seen["sync " + std::to_string(sync)];
    // Cross-mod, PWM, HPF and delayed vibrato count only above these real-value thresholds, so a
    // near-zero setting does not count.
    if (Real(tp, "xmod.manual", 59) > 0.05) ++seen["cross-mod"];
    if (Real(tp, "pwm.amount", 56) > 0.05)
      ++seen["pwm source " + std::to_string(static_cast<int>(Real(tp, "pwm.source", 57)))];
    if (Real(tp, "hpf.cutoff", 28) > 100) ++seen["hpf"];
    if (Real(tp, "lfo1.delay", 52) > 100 && Real(tp, "vcoMod.lfoAmount", 53) > 0) ++seen["delayed vibrato"];
  }
  // Minimum number of documents showing each feature.
  const std::map<std::string, int> minimum = {
      {"key mode Whole", 150}, {"key mode Dual", 15},  {"key mode Split-1", 5}, {"key mode Split-2", 1},
      {"assign Solo", 30},     {"assign Unison-1", 2}, {"assign Unison-2", 2},  {"assign Poly-1", 50},
      {"assign Poly-2", 20},   {"stereo Separate", 6}, {"LFO sync", 4},         {"bend 12", 3},
      {"vco1 wave 0", 10},     {"vco1 wave 1", 50},    {"vco1 wave 2", 10},     {"vco1 wave 3", 10},
      {"vco2 wave 0", 10},     {"vco2 wave 1", 20},    {"vco2 wave 2", 20},     {"vco2 wave 3", 10},
      {"lfo wave 0", 20},      {"lfo wave 1", 2},      {"lfo wave 2", 1},       {"lfo wave 3", 3},
      {"lfo wave 4", 3},       {"sync 1", 6},          {"sync 2", 4},           {"cross-mod", 10},
      {"pwm source 0", 2},     {"pwm source 1", 10},   {"pwm source 2", 1},     {"hpf", 10},
      {"delayed vibrato", 40}, {"reverb mode 0", 20},  {"reverb mode 1", 8},    {"reverb mode 2", 8},
      {"arp mode 0", 2},       {"arp mode 1", 1},      {"arp mode 2", 1},       {"arp mode 3", 2},
      {"arp mode 4", 1},       {"arp mode 5", 1},
  };
  std::map<std::string, int> wanted = minimum;
  // Every effect type from 1 to 12 must appear at least once.
  for (int t = 1; t <= 12; ++t) wanted[std::string("effect ") + params::kEffectTypeTexts[t]] = 1;
  // seen[row] inserts 0 for a feature never seen, so a missing feature fails its check instead of
  // throwing.
  for (const auto& [row, atLeast] : wanted) EXPECT_GE(seen[row], atLeast) << "too few: " << row;
}

}  // namespace
}  // namespace mv7::test
