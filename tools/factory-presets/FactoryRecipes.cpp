// The recipes per folder. Each line is a patch: its family (Archetypes.h), its own changes, and
// what the render check plays. The artist folders have their signatures: "- Velmora" layers two
// tones with several effects; "- brindlewave" steps numbered variations through choices that
// differ audibly (wave, footage, filter envelope), with the family's ranges for the rest.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "params/ParamKeyTables.h"
#include "tools/factory-presets/Archetypes.h"

namespace mv7::factory {
namespace {

// A patch as a folder function lists it. The name becomes the file name, the settings become the
// patch, and the other fields feed the render check through Check. Lines are written as braced
// aggregates, so the flags after the phrase fill percussive, pitched, velocity and synced in that
// order. {"X", s, "heldChord", false, true, false} is a sustained, pitched line with velocity
// false.
struct Line {
  // The file name without folder or extension. AddFolder builds folder + "/" + name + ".mvp" from
  // it.
  std::string name;
  // Moved into the Recipe by AddFolder, so the Line does not keep it afterwards.
  Settings settings;
  // The phrase the render check plays, passed through unchanged. The folders here use "bassLine",
  // "heldChord", "leadLine", "repeatedNotes", "oneNote" and "arpChord".
  const char* phrase;
  // Check turns this into the word "percussive" or "sustained".
  bool percussive = false;
  // True unless a line passes false or kClang in this place, as the clanging bells and most hits
  // and effects do.
  bool pitched = true;
  // Passed to the check unchanged. The pad, organ and several effect lines set it false.
  bool velocity = true;
  // Not part of the check entry: AddFolder stores it in the Recipe beside the entry. The lines
  // that set it are those whose LFO follows a tempo division, such as "Wobble Bass" and
  // "Helicopter".
  bool synced = false;
  // Stays -1 unless the line is wrapped in SoundsAs.
  int soundsAs = -1;  // the key note's expected pitch where ExpectedKeyNote cannot know it
};

// A bell whose clang has no one pitch: moved by a few cents as a whole, its pitch reads as another
// partial (an octave or more away, or tens of cents off), so it is checked unpitched (as Metal Hit).
constexpr bool kClang = false;

// A line whose key note sounds as `note` (a pitch envelope or cross-modulation the rule does not
// follow).
Line SoundsAs(int note, Line line) {
  // Takes the Line by value and returns the changed copy. It can therefore wrap a braced Line
  // inside a folder list, or replace a named Line as Brindlewave does with std::move for
  // BL_Bell03.
  line.soundsAs = note;
  return line;
}

// Builds the render check's entry from a Line: the path, the phrase, "percussive" or "sustained",
// pitched, velocity and soundsAs, in that order. The settings and synced are not in the entry;
// AddFolder puts those into the Recipe itself.
SoundCheckEntry Check(const std::string& path, const Line& l) {
  return {path, l.phrase, l.percussive ? "percussive" : "sustained", l.pitched, l.velocity, l.soundsAs};
}

// Turns each Line of one folder into a Recipe carrying the folder's version string. lines is taken
// by value, so a braced list or a moved vector from the caller can have its settings moved out
// here. Example: folder "Lead" and name "Echo Lead" give the path "Lead/Echo Lead.mvp".
void AddFolder(std::vector<Recipe>& out, const char* folder, const char* version, std::vector<Line> lines) {
  // Iterates by non-const reference so each Line's settings can be moved rather than copied.
  for (Line& l : lines) {
    // Built once and used both as the Recipe's path and inside its check entry, so the two always
    // agree. FactoryRecipes later sorts on this string.
    const std::string path = std::string(folder) + "/" + l.name + ".mvp";
    // Elements of a braced list are evaluated left to right, so l.settings is moved before Check
    // runs. Check reads only the path and the Line's flags, phrase and soundsAs, none of which the
    // move touches.
    out.push_back({path, version, std::move(l.settings), Check(path, l), l.synced});
  }
}

// The common performance settings of a layered patch: both tones sound, each with its own tone.
Settings Layer(const char* keyMode, Settings lower) {
  // Builds the lower part of a layered patch from a complete recipe. keyMode selects how the two
  // parts share the keyboard; the lists pass "Dual", "Split-1" or "Split-2". The lower settings
  // are renamed into the lower part's keys. Each caller joins the result after the upper recipe in
  // Of, followed by any settings that adjust the lower part further.
  Settings s = {T("patch.keyMode", keyMode)};
  // lower arrives by value, so renaming x in place leaves the caller's Settings unchanged, even
  // when it is a shared const such as b in Bass.
  for (Setting& x : lower) {
    if (x.key.compare(0, 2, "fx") == 0) continue;  // the effect chain is the upper recipe's
    // A patch-level key moves into the lower block: "patch.assignMode" becomes
    // "patch.lower.assignMode".
    if (x.key.compare(0, 6, "patch.") == 0) {
      // The lower part's own performance block, where it has one.
      x.key = "patch.lower." + x.key.substr(6);
      // Searches params::kPatchParamKeys linearly for the renamed key.
      const bool known = std::any_of(params::kPatchParamKeys.begin(), params::kPatchParamKeys.end(),
                                     [&](const params::ParamKeyEntry& e) { return x.key == e.key; });
      // A patch setting with no lower counterpart in that table is dropped; continue skips the
      // push.
      if (!known) continue;
    } else {
      // Every other key gets the "lower." prefix: "vcf.cutoff" becomes "lower.vcf.cutoff". The
      // lists use the same form when they set a lower value directly, as V("lower.vcf.cutoff",
      // 1000) does in "Bowed Pad".
      x.key = "lower." + x.key;
    }
    // Kept settings stay in lower's own order, after the keyMode setting that opens the result.
    s.push_back(x);
  }
  return s;
}

// The lower part's performance block follows the upper's unless set: copy the upper's choice.
Settings LowerAssign(const char* mode) { return {T("patch.lower.assignMode", mode)}; }

// One piece of a recipe: a family, a list of settings or a single setting.
struct Part {
  // The settings this piece contributes, in the order given.
  Settings settings;
  // None of the three constructors is explicit. A brace list passed to Of can therefore mix a
  // family's Settings, a single T or V setting and a nested brace list of settings without naming
  // Part.
  Part(Settings s) : settings(std::move(s)) {}
  Part(Setting s) : settings{std::move(s)} {}
  Part(std::initializer_list<Setting> s) : settings(s) {}
};

// Joins the parts left to right, starting from an empty Settings. Of({MonoBass(), {T("vco1.wave",
// "Square")}, Chorus(2, "I", 0.35)}) is the family, then the change, then the effect, in that
// order. An empty list yields an empty Settings.
Settings Of(std::initializer_list<Part> parts) {
  Settings s;
  // Each step hands the accumulated list to Join by move and joins the next part's settings after
  // it.
  for (const Part& p : parts) s = Join(std::move(s), p.settings);
  return s;
}

// Writes an arpeggiator into effect slot `slot`. The slot key names the type, and each parameter
// key is the slot key, a dot and a name. Arp(1, "Up", "2 Oct", "1/16", 0.5, 0.0) yields "fx1" =
// Arpeggiator, "fx1.Mode" = Up, "fx1.Range" = 2 Oct, "fx1.Rate" = 1/16, "fx1.Gate" = 0.5,
// "fx1.Swing" = 0.0 and "fx1.Hold" = Off. Hold is Off in every call; only gate and swing are
// numbers.
Settings Arp(int slot, const char* mode, const char* range, const char* rate, double gate, double swing) {
  // Slot 1 gives "fx1". The same prefix form is used by Fx and by lists that set an fx key
  // directly, such as T("fx1.Mode", "I").
  const std::string fx = "fx" + std::to_string(slot);
  return {T(fx, "Arpeggiator"),  T(fx + ".Mode", mode),   T(fx + ".Range", range), T(fx + ".Rate", rate),
          V(fx + ".Gate", gate), V(fx + ".Swing", swing), T(fx + ".Hold", "Off")};
}

// Puts any effect type into slot `slot`, with its parameters given under short keys and prefixed
// here. Fx(2, "EQ", {V("Low Gain", 3)}) gives "fx2" = EQ, then "fx2.Low Gain" = 3. The slot is set
// by the key, not by position in the recipe: "Choir Pad" lists Fx(3, "EQ", ...) before the shared
// hall.
Settings Fx(int slot, const char* type, Settings values) {
  const std::string fx = "fx" + std::to_string(slot);
  // The type setting comes first, ahead of its parameters.
  Settings s = {T(fx, type)};
  // values is a by-value copy, so prefixing its keys in place edits no caller's list.
  for (Setting& v : values) {
    v.key = fx + "." + v.key;
    s.push_back(v);
  }
  return s;
}

// Builds the first artist folder from hand-written lines. Layered patches pass a complete second
// recipe through Layer, then set the lower part's assignment with LowerAssign or a "patch.lower."
// setting. Effects sit in numbered slots. Two lines carry a known pitch of 72 through SoundsAs,
// and "BEL Crystal Tower" is also checked unpitched through kClang. The PAD and ORG lines pass
// velocity false, and "SEQ Pulse Engine", whose LFO syncs to 1/8, is the one synced line.
void Velmora(std::vector<Recipe>& r) {
  // One reverb setting shared by "PAD Lurker", "PAD Aurora Field" and "BRS Citadel". Each joins it
  // last, after its other settings.
  const Settings dualHall = Reverb(3, "Hall", 3.2, 0.3);
  // The braced list becomes AddFolder's by-value lines argument. Each element is a braced Line, or
  // a Line returned by SoundsAs.
  AddFolder(
      r, "- Velmora", "1.0.11",
      {
          {"BAS Presence",
           Of({MonoBass(),
               Layer("Dual", Of({MonoBass(), {T("vco1.range", "32'"), T("vco2.wave", "Triangle")}})),
               LowerAssign("Solo"),
               Fx(1, "Compressor",
                  {V("Thresh", -18), V("Ratio", 4), V("Attack", 5), V("Release", 120), V("Mix", 1.0),
                   T("Mode", "FET"), V("Knee", 6)}),
               Fx(2, "EQ",
                  {V("Low Gain", 3), V("Low Freq", 90), V("Mid Gain", -2), V("Mid Freq", 500),
                   V("High Gain", 2), V("High Freq", 5000)})}),
           "bassLine"},
          {"BAS Undertow",
           Of({MonoBass(),
               {T("vco1.wave", "Square"), V("vcf.cutoff", 220), V("vcf.resonance", 0.55)},
               Fx(1, "Distortion", {T("Algo", "Tube"), V("Drive", 10), V("Output", -6), V("Mix", 0.6)}),
               Chorus(2, "I", 0.35)}),
           "bassLine"},
          {"BAS Velvet Hammer",
           Of({MonoBass(),
               {T("vco1.wave", "Triangle"), T("vco2.range", "8'"), V("env1.decay", 140)},
               Reverb(2, "Room", 0.8, 0.12)}),
           "bassLine"},
          {"BAS Rubber Band",
           Of({MonoBass(),
               {T("sync.mode", "1->2"), T("vco2.wave", "Sawtooth"), T("vco2.range", "8'"),
                V("vcoMod.env1Amount", 7), T("vco1.modMode", "Off"), T("vco2.modMode", "NRM")},
               Fx(1, "Phaser",
                  {V("Rate", 0.3), V("Depth", 0.7), V("Feedback", 0.4), T("Stages", "6"), V("Center", 600),
                   T("Stereo", "Stereo"), V("Mix", 0.5), V("Sharp", 1.0)})}),
           "bassLine"},
          {"PAD Lurker",
           Of({Pad(),
               Layer("Dual", Of({Strings(), {T("vco1.range", "16'"), V("vcf.cutoff", 900)}})),
               {V("patch.balance", 0.55), T("patch.stereoMode", "Separate")},
               dualHall}),
           "heldChord", false, true, false},
          {"PAD Nightglass",
           Of({Pad(),
               {T("vco2.range", "4'"), V("vcf.resonance", 0.35), T("lfo1.wave", "Saw Down")},
               Reverb(2, "Plate", 4.5, 0.35),
               Delay(3, "1/4.", 0.35, 0.2)}),
           "heldChord", false, true, false},
          {"PAD Slow Tide",
           Of({Pad(),
               {V("env2.attack", 2500), V("vcf.lfoAmount", 0.6), T("lfo1.wave", "Triangle"),
                V("lfo1.rate", 0.2)},
               Fx(2, "Flanger",
                  {V("Rate", 0.15), V("Depth", 0.5), V("Feedback", 0.5), V("Manual", 2.5),
                   T("Stereo", "Stereo"), V("Mix", 0.4), T("Color", "Normal"), T("TZF", "Off")}),
               Reverb(3, "Hall", 5.0, 0.3)}),
           "heldChord", false, true, false},
          {"PAD Aurora Field",
           Of({Pad(),
               Layer("Dual", Of({Pad(), {T("vco1.range", "4'"), V("vcf.cutoff", 3000)}})),
               {T("patch.stereoMode", "Separate")},
               Fx(2, "Pitch Chorus",
                  {V("Pitch A", 8), V("Pitch B", -8), V("Delay A", 12), V("Delay B", 18), V("Mod Depth", 0.3),
                   V("Mod Rate", 0.4), V("Feedback", 0.1), V("Mix", 0.4)}),
               dualHall}),
           "heldChord", false, true, false},
          {"PAD Ember Veil",
           Of({Pad(),
               {T("vco2.wave", "Noise"), V("vco.mix", 0.2), V("hpf.cutoff", 300)},
               Reverb(2, "Hall", 6.0, 0.35)}),
           "heldChord", false, true, false},
          {"ORG Duorg",
           Of({Organ(), Layer("Dual", Of({Organ(), {T("vco1.range", "16'"), T("vco2.range", "8'")}})),
               V("vca.level", 0.35), Fx(1, "Studio Chorus", {T("Mode", "3"), V("Width", 1.4)}),
               Reverb(2, "Room", 1.2, 0.15)}),
           "heldChord", false, true, false},
          {"ORG Chapel Drift",
           Of({Organ(),
               {T("vco1.range", "16'"), V("env2.attack", 60), V("vca.level", 0.5)},
               Reverb(1, "Hall", 4.0, 0.35)}),
           "heldChord", false, true, false},
          {"ORG Percolator",
           Of({Organ(),
               {V("env2.decay", 450), V("env2.sustain", 0.6), V("vcf.envAmount", 1.0)},
               Fx(1, "Distortion", {T("Algo", "Overdrive"), V("Drive", 8), V("Output", -4), V("Mix", 0.5)}),
               Fx(2, "Phaser",
                  {V("Rate", 0.8), V("Depth", 0.6), V("Feedback", 0.3), T("Stages", "4"), V("Center", 900),
                   T("Stereo", "Stereo"), V("Mix", 0.4), V("Sharp", 1.2)})}),
           "heldChord", false, true, false},
          {"LEA Solar Wire",
           Of({MonoLead(),
               {T("sync.mode", "1->2"), T("vco2.wave", "Sawtooth"), T("vco2.range", "4'"),
                V("vcoMod.env1Amount", 10), T("vco1.modMode", "Off"), V("env1.decay", 900)},
               Delay(2, "1/8.", 0.4, 0.25),
               Reverb(3, "Plate", 2.0, 0.2)}),
           "leadLine"},
          {"LEA Glass Whistle",
           Of({MonoLead(),
               {T("vco1.wave", "Triangle"), T("vco2.wave", "Triangle"), T("vco2.range", "4'"),
                V("vcf.resonance", 0.1)},
               Fx(2, "Digital Chorus",
                  {V("Rate", 0.8), V("Depth", 0.3), V("Width", 1.5), V("Feedback", 0.2), V("Mix", 0.35),
                   T("Voices", "3"), V("Detune", 0.3)}),
               Reverb(3, "Hall", 2.5, 0.25)}),
           "leadLine"},
          {"LEA Torch",
           Of({MonoLead(),
               {V("patch.bendRange", 12), V("vcf.resonance", 0.5)},
               Fx(1, "Distortion", {T("Algo", "Clip"), V("Drive", 18), V("Output", -12), V("Mix", 0.7)}),
               Delay(2, "1/4", 0.3, 0.2)}),
           "leadLine"},
          // Brass with a bite over a wall of strings an octave down.
          {"BRS Citadel",
           Of({PolyBrass(),
               {V("vcf.envAmount", 5.0), V("vcf.resonance", 0.3)},
               Layer("Dual", Of({Strings(), {T("vco1.range", "16'"), T("vco2.range", "16'")}})),
               V("patch.balance", 0.45),
               V("vca.level", 0.45),
               dualHall}),
           "heldChord"},
          {"BRS Brass Cloud",
           Of({PolyBrass(),
               {T("patch.assignMode", "Poly-2"), V("vca.level", 0.75)},
               Chorus(1, "I+II", 0.4),
               Reverb(2, "Plate", 2.2, 0.2)}),
           "heldChord"},
          {"BRS Fanfare Split",
           Of({PolyBrass(),
               Layer("Split-1", Of({MonoBass(), {T("vco1.range", "16'")}})),
               {V("patch.splitPoint", 55), T("patch.lower.assignMode", "Solo"), V("vca.level", 0.7)},
               Reverb(2, "Hall", 2.0, 0.2)}),
           "heldChord"},
          {"KEY Silk Tines",
           Of({ElectricPiano(), Chorus(1, "I", 0.5),
               Fx(2, "EQ",
                  {V("Low Gain", 0), V("Low Freq", 120), V("Mid Gain", -3), V("Mid Freq", 800),
                   V("High Gain", 3), V("High Freq", 6000)}),
               Reverb(3, "Room", 1.0, 0.15)}),
           "heldChord", true},
          {"KEY Stage Duo",
           Of({ElectricPiano(), Layer("Dual", Pad()), V("patch.balance", 0.35),
               V("lower.env2.keyFollow", 0.0), Reverb(2, "Hall", 2.5, 0.2)}),
           "heldChord", true},
          SoundsAs(72, {"KEY Chime Piano",
                        Of({ElectricPiano(), Layer("Dual", Bell()), V("patch.balance", 0.4),
                            V("lower.env2.release", 1600), V("lower.vco2.fineTune", 0),
                            Delay(2, "1/8", 0.3, 0.15), Reverb(3, "Plate", 1.8, 0.2)}),
                        "heldChord", true}),
          {"STR Ensemble Hall",
           Of({Strings(), V("vca.level", 0.75), Fx(1, "Studio Chorus", {T("Mode", "2"), V("Width", 1.5)}),
               Reverb(2, "Hall", 3.5, 0.3)}),
           "heldChord"},
          {"STR Octave Strings",
           Of({Strings(),
               Layer("Dual", Of({Strings(), {T("vco1.range", "16'"), T("vco2.range", "16'")}})),
               {T("patch.stereoMode", "Separate"), V("vca.level", 0.9)},
               Reverb(2, "Hall", 3.0, 0.25)}),
           "heldChord"},
          {"STR Chamber Split",
           Of({Strings(), Layer("Split-1", Of({Strings(), {T("vco1.range", "16'"), V("vcf.cutoff", 1500)}})),
               V("patch.splitPoint", 60), V("vca.level", 0.8), Reverb(2, "Room", 1.5, 0.2)}),
           "heldChord"},
          {"SEQ Pulse Engine",
           Of({Pluck(),
               {V("vcf.lfoAmount", 0.8), T("lfo1.sync", "On"), T("lfo1.syncDiv", "1/8"),
                T("lfo1.wave", "Square"), V("env2.decay", 300), V("env2.release", 120)},
               Arp(1, "Up", "2 Oct", "1/16", 0.5, 0.0),
               Delay(2, "1/8.", 0.35, 0.2)}),
           "arpChord", true, true, true, true},
          {"SEQ Night Runner",
           Of({MonoBass(),
               {T("patch.assignMode", "Poly-1"), V("patch.portamentoTime", 0)},
               Arp(1, "Up-Down", "1 Oct", "1/16", 0.4, 0.2),
               Reverb(2, "Room", 0.9, 0.15)}),
           "arpChord", true},
          {"SEQ Swing Steps",
           Of({Pluck(),
               {T("vco1.wave", "Square"), V("env2.decay", 400), V("env2.release", 150)},
               Arp(1, "Played", "2 Oct", "1/8", 0.6, 0.6),
               Delay(2, "1/4", 0.25, 0.15)}),
           "arpChord", true},
          SoundsAs(72,
                   {"BEL Crystal Tower", Of({Bell(), Layer("Dual", Mallet()), Reverb(2, "Hall", 4.0, 0.3)}),
                    "oneNote", true, kClang}),
          {"BEL Metal Garden",
           Of({Bell(),
               {T("sync.mode", "2->1"), V("xmod.manual", 0.6)},
               Delay(2, "1/4.", 0.3, 0.2),
               Reverb(3, "Plate", 3.0, 0.25)}),
           "oneNote", true},
          {"PLK Harp Rain",
           Of({Pluck(),
               {T("vco1.wave", "Triangle"), V("vcf.cutoff", 1500)},
               Delay(1, "1/8", 0.4, 0.25),
               Reverb(2, "Hall", 3.0, 0.3)}),
           "heldChord", true},
          {"PLK Koto Mist",
           Of({Pluck(),
               {T("vco1.wave", "Pulse"), V("pwm.pulseWidth", 15), V("hpf.cutoff", 250)},
               Reverb(2, "Plate", 2.0, 0.25)}),
           "leadLine", true},
          {"SFX Star Sweep",
           Of({Effect(),
               {T("sync.mode", "1->2"), V("vcoMod.env1Amount", 18)},
               Delay(2, "1/4", 0.5, 0.3),
               Reverb(3, "Hall", 6.0, 0.4)}),
           "oneNote", false, false, false},
      });
}

// Numbered variations: member i takes bit 0, 1 and 2 of i from three choices, so any two
// members of a family differ in a choice. A choice may change several keys, so that each one
// alone is heard (a wave with its width, a footage with its mix). Members that differ in one
// choice only would still sit close together, so each member also takes its own step of a
// spread (a cutoff, say): the steps are ordered so that members one choice apart lie at least
// two of the eight steps apart, and four apart for the last choice, where the subtlest goes.
using Choice = std::array<Part, 2>;
// A stepped value for each family member, appended by Family before the member's choices are
// joined.
struct Spread {
  const char* key = nullptr;  // none: the family's own range
  double lo = 0.0, hi = 0.0;  // geometric steps from lo to hi
};
// Member i's place on the spread, from 0 (lo) to 7 (hi); each step appears exactly once. Members 0
// and 1 sit on steps 3 and 5, members 0 and 2 on 3 and 6, and members 0 and 4 on 3 and 7. Every
// pair that differs only in bit 2 (0–4, 1–5, 2–6, 3–7) is exactly four steps apart. There are only
// eight entries, so a family with a spread has at most eight members.
constexpr std::array<int, 8> kSpreadStep = {3, 5, 6, 0, 7, 1, 2, 4};

// Appends count members of one family to lines. Each member is a copy of base, then its spread
// value if any, then one side of each of the three choices, selected by bits of its index and
// joined in that order. Only name, settings, phrase and percussive are set here; pitched,
// velocity, synced and soundsAs keep their defaults unless the caller edits the Line afterwards.
void Family(std::vector<Line>& lines, const char* prefix, int count, const Settings& base, const Choice& bit0,
            const Choice& bit1, const Choice& bit2, const char* phrase, bool percussive = false,
            Spread spread = {}) {
  // With count 6, indices 6 and 7 are never made, so the third choice's second side only ever
  // appears with the second choice's first side.
  for (int i = 0; i < count; ++i) {
    char name[32];
    // Numbers start at 01: "PD_Calm" with i = 0 gives "PD_Calm01". The 32-byte buffer holds a
    // prefix and two digits; snprintf truncates anything longer.
    std::snprintf(name, sizeof name, "%s%02d", prefix, i + 1);
    // A fresh copy per member, so one member's additions never reach the next.
    Settings s = base;
    // A default Spread has a null key, and the family then adds no stepped value.
    if (spread.key) {
      // Worked example for BS_Fat (lo 260, hi 620). Member 0 takes step 3, so t = 3/7 and the
      // value is 260 × (620/260)^(3/7) ≈ 377. Member 3 takes step 0 and gets 260; member 4 takes
      // step 7 and gets 620. Neighbouring steps differ by a constant factor of about 1.13. lo must
      // be non-zero and share hi's sign for the ratio and pow to give a finite value.
      const double t = kSpreadStep[static_cast<std::size_t>(i)] / 7.0;
      s.push_back(V(spread.key, spread.lo * std::pow(spread.hi / spread.lo, t)));
    }
    // Bit 0 of i selects side 0 or 1 of bit0, bit 1 selects from bit1 and bit 2 from bit2. For
    // BS_Fat, index 5 (binary 101, named BS_Fat06) takes Pulse from saw, 16' from v2low and ENV-2
    // from env.
    s = Join(std::move(s), bit0[static_cast<std::size_t>(i & 1)].settings);
    s = Join(std::move(s), bit1[static_cast<std::size_t>((i >> 1) & 1)].settings);
    s = Join(std::move(s), bit2[static_cast<std::size_t>((i >> 2) & 1)].settings);
    // The char buffer converts to the Line's std::string. Braced initialization leaves the
    // remaining fields at their defaults.
    lines.push_back({name, std::move(s), phrase, percussive});
  }
}

// Builds the numbered-variation folder. Sixteen Family calls fill one vector of Lines in call
// order. A loop then edits the SQ members and three single members by name, and the vector is
// moved into AddFolder. The Choice constants are shared by several families; side 0 is taken when
// the member's bit is clear, side 1 when it is set.
void Brindlewave(std::vector<Recipe>& r) {
  // Collects every family's members. The vector's order is only the call order; FactoryRecipes
  // re-sorts by path.
  std::vector<Line> l;
  // The first choice of BS_Fat, BS_Acid, KY_Clav, LD_Saw, PL_Pluck and SQ_Arp.
  const Choice saw = {T("vco1.wave", "Sawtooth"), T("vco1.wave", "Pulse")};
  const Choice tri = {T("vco1.wave", "Triangle"), T("vco1.wave", "Square")};
  // The footage choice of PD_Sweep, KY_Clav, LD_Saw, LD_Sq, PL_Pluck and BL_Bell as their second
  // choice, and of BR_Soft as its third.
  const Choice v2 = {T("vco2.range", "8'"), T("vco2.range", "4'")};
  // The second choice of both sub-register bass families, BS_Fat and BS_Sub.
  const Choice v2low = {T("vco2.range", "16'"), T("vco2.range", "32'")};
  // Third in BS_Fat, BS_Sub and SQ_Arp; second in BS_Acid.
  const Choice env = {T("vcf.envSelect", "ENV-1"), T("vcf.envSelect", "ENV-2")};
  // The third choice of LD_Sq.
  const Choice v2wave = {T("vco2.wave", "Sawtooth"), T("vco2.wave", "Triangle")};
  // An empty Settings: the side of a choice that adds nothing, paired with an effect or a setting
  // on the other side.
  const Settings dry;
  // Pads answer velocity on the level, as a player leaning into the keys expects.
  const Settings pad = Of({Pad(), {T("env2.dynamics", "On")}});
  // Eight members, so each combination of Sawtooth/Pulse, 16'/32' and ENV-1/ENV-2 occurs exactly
  // once, with cutoffs stepped from 260 to 620.
  Family(l, "BS_Fat", 8, MonoBass(), saw, v2low, env, "bassLine", false, {"vcf.cutoff", 260, 620});
  // The base adds a triangle second oscillator, and tri picks Triangle or Square for vco1. Six
  // members with cutoffs from 180 to 340; member index 4 (BS_Sub05) gets further settings joined
  // in the name loop.
  Family(l, "BS_Sub", 6, Of({MonoBass(), {T("vco2.wave", "Triangle")}}), tri, v2low, env, "bassLine", false,
         {"vcf.cutoff", 180, 340});
  // No Spread is passed, so these six members carry no stepped cutoff. The third choice here is
  // vco1's footage (16' or 8'), and env sits second.
  Family(l, "BS_Acid", 6,
         Of({MonoBass(), {V("vcf.resonance", 0.6, 0.7), V("vcf.envAmount", 4.5, 5.5), V("vco.mix", 0.0)}}),
         saw, env, {T("vco1.range", "16'"), T("vco1.range", "8'")}, "bassLine");
  // Calm: a still filter, set back (a hall's tail would otherwise need the volume's floor), dry or
  // in a large hall; a shimmering pulse or a saw an octave up; the last choice is how slowly it
  // blooms and fades.
  Family(
      l, "PD_Calm", 8, Of({pad, {V("vca.level", 0.5)}}), {dry, Reverb(2, "Hall", 4.0, 0.5)},
      {Settings{T("vco1.wave", "Pulse"), T("vco2.range", "8'"), V("pwm.amount", 0.8), V("lfo1.rate", 2.0)},
       Settings{T("vco1.wave", "Sawtooth"), T("vco2.range", "4'")}},
      {Settings{V("env2.attack", 500), V("env2.release", 1100), V("env1.attack", 600)},
       Settings{V("env2.attack", 1700), V("env2.release", 2300), V("env1.attack", 1800), T("fx1.Mode", "I")}},
      "heldChord", false, {"vcf.cutoff", 900, 2600});
  // Warm: dark, with a 16' body or not, a plate or none; the filter rests or breathes.
  Family(l, "PD_Warm", 8, Of({pad, {T("vcf.envSelect", "ENV-2"), V("vcf.envAmount", 0.6)}}),
         {T("vco2.range", "8'"), T("vco2.range", "16'")}, {dry, Reverb(2, "Plate", 2.5, 0.45)},
         {Settings{V("vcf.lfoAmount", 0.0)},
          Settings{V("vcf.lfoAmount", 2.0), V("lfo1.rate", 0.9), T("pwm.source", "ENV-1")}},
         "heldChord", false, {"vcf.cutoff", 500, 1200});
  // Sweep: the filter opens over the held chord, fast or slow, on a saw or a resonant pulse.
  Family(
      l, "PD_Sweep", 6,
      Of({pad, {T("vco2.wave", "Pulse"), V("vcf.envAmount", 3.0, 4.0), V("env1.sustain", 0.4)}}),
      {Settings{V("env1.attack", 1200), V("env1.decay", 1500), V("env2.attack", 700)},
       Settings{V("env1.attack", 3500), V("env1.decay", 4000), V("env2.attack", 1500), T("fx1.Mode", "I")}},
      v2, {T("vco1.wave", "Sawtooth"), Settings{T("vco1.wave", "Pulse"), V("vcf.resonance", 0.55)}},
      "heldChord", false, {"vcf.cutoff", 300, 800});
  // Electric pianos: the hammer's tone (triangle or square), a chorus or none, a tremolo or none.
  Family(l, "KY_EP", 8, Of({ElectricPiano(), {V("vca.level", 0.8)}}), {dry, Chorus(1, "I", 0.7)},
         {Settings{V("vca.lfoAmount", 0.0), V("lfo1.rate", 2.0), V("lfo1.delay", 500)},
          Settings{V("vca.lfoAmount", 0.7), T("lfo1.wave", "Triangle"), V("lfo1.rate", 5.0),
                   V("lfo1.delay", 0)}},
         {T("vco1.wave", "Triangle"),
          Settings{T("vco1.wave", "Square"), T("vco2.range", "2'"), V("vco.mix", 0.45)}},
         "heldChord", true, {"vcf.cutoff", 1100, 3200});
  // Percussive and checked on repeated notes. The third choice is dry or an eighth-note delay in
  // slot 2; cutoffs run from 1800 to 4200.
  Family(l, "KY_Clav", 6, Of({Harpsi(), {V("env2.decay", 600, 800), V("vcf.resonance", 0.35)}}), saw, v2,
         {dry, Delay(2, "1/8", 0.3, 0.25)}, "repeatedNotes", true, {"vcf.cutoff", 1800, 4200});
  // Eight members over saw/pulse, 8'/4' and dry/eighth-note delay, with cutoffs from 900 to 2800.
  Family(l, "LD_Saw", 8, MonoLead(), saw, v2, {dry, Delay(2, "1/8", 0.35, 0.25)}, "leadLine", false,
         {"vcf.cutoff", 900, 2800});
  // The unison variants stack every voice on the note: each voice is set lower to match.
  Family(l, "LD_Sq", 6, Of({MonoLead(), {T("vco1.wave", "Square")}}),
         {T("patch.assignMode", "Solo"), Settings{T("patch.assignMode", "Unison-1"), V("vca.level", 0.72)}},
         v2, v2wave, "leadLine", false, {"vcf.cutoff", 650, 1700});
  // Stabs: short or long; dry at 8' or an ensemble with a 4' edge; a saw that swells in or a thin
  // pulse whose filter snaps shut.
  Family(l, "BR_Stab", 8, Of({PolyBrass(), {V("env2.decay", 500), V("env2.sustain", 0.5)}}),
         {Settings{V("env2.release", 180), V("env1.release", 150)},
          Settings{V("env2.release", 600), V("vcf.envAmount", 5.0), V("env1.release", 500),
                   T("patch.assignMode", "Poly-2")}},
         {T("vco2.range", "8'"), Of({{T("vco2.range", "4'")}, Chorus(1, "II", 0.6)})},
         {T("vco1.wave", "Sawtooth"),
          Settings{T("vco1.wave", "Pulse"), V("pwm.pulseWidth", 15), V("hpf.cutoff", 400),
                   V("env2.attack", 2), V("env1.attack", 5), V("env1.decay", 180), V("env1.sustain", 0.2)}},
         "repeatedNotes", false, {"vcf.cutoff", 450, 1300});
  // Soft brass: a darker filter with less envelope, an ensemble or none, a slow or slower swell.
  Family(
      l, "BR_Soft", 6,
      Of({PolyBrass(),
          {V("env1.attack", 250), V("env2.attack", 120), V("vcf.envAmount", 2.0, 2.4), V("vca.level", 0.8)}}),
      {dry, Chorus(1, "I", 0.5)},
      {Settings{V("env1.attack", 250)}, Settings{V("env1.attack", 1200), V("env2.attack", 900),
                                                 V("env2.release", 900), V("env1.release", 800)}},
      v2, "heldChord", false, {"vcf.cutoff", 320, 800});
  // Ensembles: saws, or pulses in a deeper chorus; an octave above or a slower bow; violins at
  // 8' or with a cello line at 16'.
  Family(l, "ST_Ens", 8, Of({Strings(), Chorus(1, "I", 0.5), {V("vca.level", 0.85)}}),
         {Settings{T("vco1.wave", "Sawtooth")},
          Settings{T("vco1.wave", "Pulse"), T("fx1.Mode", "II"), V("fx1.Amount", 0.95)}},
         {Settings{T("vco2.range", "8'")}, Settings{T("vco2.range", "4'"), V("env2.attack", 900)}},
         {T("vco1.range", "8'"), Settings{T("vco1.range", "16'"), V("hpf.cutoff", 90)}}, "heldChord", false,
         {"vcf.cutoff", 1500, 4200});
  // Percussive and checked on repeated notes. The third choice is dry or a chorus in slot 1;
  // cutoffs run from 500 to 1400.
  Family(l, "PL_Pluck", 8, Pluck(), saw, v2, {dry, Chorus(1, "II", 0.6)}, "repeatedNotes", true,
         {"vcf.cutoff", 500, 1400});
  // Bells ring on through their decay; the release after the key is shorter so that a voice ends.
  Family(l, "BL_Bell", 6, Of({Bell(), {V("env2.release", 1600, 2000)}}),
         {T("vco1.wave", "Triangle"), Settings{T("vco1.wave", "Square"), V("xmod.manual", 0.7)}}, v2,
         {T("sync.mode", "Off"), T("sync.mode", "2->1")}, "oneNote", true, {"vcf.cutoff", 2500, 7000});
  // Sequences: short plucks, so that each step starts clear of the one before; the random ones
  // play staccato into an echo.
  Family(l, "SQ_Arp", 4, Of({Pluck(), {V("env2.decay", 400), V("env2.release", 140)}}), saw,
         {T("fx1.Mode", "Up"), Of({{T("fx1.Mode", "Random"), T("fx1.Range", "1 Oct"), V("fx1.Gate", 0.25)},
                                   Delay(2, "1/8", 0.35, 0.25)})},
         env, "arpChord", true, {"vcf.cutoff", 600, 1600});
  // Runs after every Family call, since Family cannot set a member's flags or give a single member
  // extra settings. Each test matches one exact name, except the first, which matches a prefix.
  for (Line& x : l) {
    // Matches SQ_Arp01 to SQ_Arp04. Arp's fx1 settings are joined ahead of the member's own. The
    // member's fx1.Mode, and on the random side its fx1.Range and fx1.Gate, therefore come after
    // Arp's Up, 2 Oct and 0.5 in the list.
    if (x.name.compare(0, 2, "SQ") == 0)
      x.settings = Join(Arp(1, "Up", "2 Oct", "1/16", 0.5, 0.5), x.settings);
    // A triangle bell with its second oscillator at 4' rings loudest there, an octave up.
    if (x.name == "BL_Bell03") x = SoundsAs(72, std::move(x));
    // A square bell with its second oscillator at 4' clangs: its cross-modulation makes a
    // difference tone as loud as the note, so it has no one pitch to read (as Metal Hit).
    if (x.name == "BL_Bell04") x.pitched = false;
    // With only its filter envelope's source apart from BS_Sub01 (a steady ENV-2 on a filter this
    // far shut), it sounded as BS_Sub01 does: it is the family's open one, a sawtooth under a
    // resonance singing over the sub (detuned less, so that the louder sawtooth does not pull it).
    if (x.name == "BS_Sub05")
      x.settings = Join(std::move(x.settings), {T("vco2.wave", "Sawtooth"), V("vco2.fineTune", 4),
                                                V("vcf.cutoff", 700), V("vcf.resonance", 0.55)});
  }
  // l is moved into AddFolder's by-value parameter and not used again.
  AddFolder(r, "- brindlewave", "1.0.13", std::move(l));
}

// Every line starts from one copy of MonoBass() plus its own changes and effects, and all are
// checked with "bassLine". The plucked, slap, click and noise-snap lines are percussive. "Mellow
// Bass" has velocity false, and "Wobble Bass" is the one synced line. "Split Bass Lead" and
// "Detuned Bass" also pass b to Layer, so the same family becomes their lower part, adjusted
// afterwards.
void Bass(std::vector<Recipe>& r) {
  // The family is built once; each Of and Layer call works on its own copy.
  const Settings b = MonoBass();
  AddFolder(
      r, "Bass", "0.0.1",
      {
          {"Acid Bass",
           Of({b,
               {V("vco.mix", 0.0), V("vcf.cutoff", 350), V("vcf.resonance", 0.7), V("vcf.envAmount", 5.0),
                V("env1.decay", 260), V("env1.sustain", 0.05)}}),
           "bassLine"},
          {"Sub Punch",
           Of({b,
               {T("vco1.wave", "Triangle"), T("vco2.wave", "Triangle"), T("vco1.range", "32'"),
                V("vcf.cutoff", 180), V("env1.decay", 90), V("vcf.resonance", 0.0)}}),
           "bassLine"},
          {"Rubber Bass",
           Of({b,
               {T("vco2.wave", "Sawtooth"), T("vco1.wave", "Square"), V("vcf.resonance", 0.45),
                V("env1.decay", 180)}}),
           "bassLine"},
          {"Round Bass", Of({b, {T("vco1.wave", "Triangle"), V("vcf.cutoff", 400), V("vcf.envAmount", 1.5)}}),
           "bassLine"},
          {"Pluck Bass", Of({b, {V("env2.sustain", 0.0), V("env2.decay", 500), V("env2.release", 120)}}),
           "bassLine", true},
          {"Fat Saw Bass",
           Of({b, {T("vco2.wave", "Sawtooth"), V("vco2.fineTune", 14), V("vcf.cutoff", 600)}}), "bassLine"},
          {"Square Bass",
           Of({b,
               {T("vco1.wave", "Square"), T("vco2.wave", "Pulse"), V("pwm.pulseWidth", 50),
                V("vcf.cutoff", 700)}}),
           "bassLine"},
          {"Reso Bass", Of({b, {V("vcf.resonance", 0.8), V("vcf.cutoff", 250), V("vcf.envAmount", 4.0)}}),
           "bassLine"},
          {"Sync Bass",
           Of({b,
               {T("sync.mode", "1->2"), T("vco2.range", "8'"), T("vco2.wave", "Sawtooth"),
                V("vcoMod.env1Amount", 8), T("vco1.modMode", "Off")}}),
           "bassLine"},
          {"Slap Synth Bass", Of({b, {V("env1.decay", 120), V("vcf.envAmount", 5.5), V("hpf.cutoff", 120)}}),
           "bassLine", true},
          {"Deep Sine",
           Of({b,
               {T("vco1.wave", "Triangle"), V("vco.mix", 0.0), V("vcf.cutoff", 160), V("vcf.envAmount", 0.0),
                T("vco1.range", "32'")}}),
           "bassLine"},
          {"Growl Bass",
           Of({b,
               {V("vcf.lfoAmount", 1.2), V("lfo1.rate", 7), T("lfo1.wave", "Triangle")},
               Fx(1, "Distortion",
                  {T("Algo", "Overdrive"), V("Drive", 12), V("Output", -8), V("Mix", 0.7)})}),
           "bassLine"},
          {"Fretless Synth",
           Of({b,
               {V("patch.portamentoTime", 120), T("vco1.wave", "Triangle"), V("vcf.cutoff", 500),
                V("patch.aftertouchSensitivity", 0.5)}}),
           "bassLine"},
          {"Octave Bass", Of({b, {T("vco2.range", "8'"), V("vco.mix", 0.4)}}), "bassLine"},
          {"Unison Bass",
           Of({b, {T("patch.assignMode", "Unison-2"), V("patch.unisonDetune", 0.3), V("vca.level", 0.5)}}),
           "bassLine"},
          {"Wobble Bass",
           Of({b,
               {V("vcf.lfoAmount", 3.0), T("lfo1.wave", "Triangle"), T("lfo1.sync", "On"),
                T("lfo1.syncDiv", "1/8"), V("vcf.cutoff", 300), V("vcf.resonance", 0.55)}}),
           "bassLine", false, true, true, true},
          {"Funk Bass",
           Of({b,
               {V("env1.decay", 200), V("vcf.resonance", 0.5), V("patch.portamentoTime", 0),
                V("dynamics.level", 1.0)},
               Fx(1, "Compressor",
                  {V("Thresh", -20), V("Ratio", 3), V("Attack", 1), V("Release", 150), V("Mix", 1.0),
                   T("Mode", "Opto"), V("Knee", 6)})}),
           "bassLine"},
          {"Dark Pulse", Of({b, {T("vco1.wave", "Pulse"), V("pwm.pulseWidth", 20), V("vcf.cutoff", 220)}}),
           "bassLine"},
          {"Bounce Bass",
           Of({b,
               {T("vcf.envPolarity", "NRM"), V("env1.decay", 150), V("env1.sustain", 0.4)},
               Delay(1, "1/8", 0.2, 0.15)}),
           "bassLine"},
          {"Hollow Bass",
           Of({b,
               {T("vco2.range", "8'"), T("vco1.wave", "Square"), V("hpf.cutoff", 200),
                V("vcf.resonance", 0.3)}}),
           "bassLine"},
          {"Click Bass", Of({b, {T("vco2.wave", "Noise"), V("vco.mix", 0.15), V("env1.decay", 60)}}),
           "bassLine", true},
          {"Mellow Bass", Of({b, {V("vcf.cutoff", 250), V("vcf.envAmount", 1.0), T("env1.dynamics", "Off")}}),
           "bassLine", false, true, false},
          {"Rumble", Of({b, {T("vco1.range", "32'"), T("vco2.range", "32'"), V("vcf.cutoff", 140)}}),
           "bassLine"},
          {"Split Bass Lead",
           Of({b,
               Layer("Split-1", b),
               V("patch.splitPoint", 53),
               T("patch.lower.assignMode", "Solo"),
               T("patch.assignMode", "Solo"),
               {T("vco1.range", "8'"), T("vco2.range", "8'"), V("vcf.cutoff", 1800), V("lfo1.delay", 600),
                V("vcoMod.lfoAmount", 0.25)}}),
           "bassLine"},
          {"Detuned Bass",
           Of({b, Layer("Dual", Of({b, {V("vco2.fineTune", -12)}})), T("patch.stereoMode", "Separate"),
               T("patch.lower.assignMode", "Solo"), V("vco2.fineTune", 12)}),
           "bassLine"},
          {"Glide Bass", Of({b, {V("patch.portamentoTime", 250), T("vco2.wave", "Triangle")}}), "bassLine"},
          {"Noise Snap Bass",
           Of({b,
               {T("vco2.wave", "Noise"), V("vco.mix", 0.3), V("env1.decay", 90), V("vcf.envAmount", 6.0)}}),
           "bassLine", true},
          {"PWM Bass", Of({b, {T("vco1.wave", "Pulse"), T("pwm.source", "KBD"), V("pwm.amount", 0.6)}}),
           "bassLine"},
      });
}

// Lines build on br, which is PolyBrass with vca.level 0.7 joined after, or on ps, plain PolySaw.
// Most are checked on held chords. "Stab Brass" and "Poly Pluck" are percussive on repeated notes,
// and "Unison Brass" is checked as a lead line. "Strings Over Brass" and "Split Brass Pad" add a
// lower part through Layer; the first then joins vca.level 0.45 after br's 0.7.
void BrassAndPoly(std::vector<Recipe>& r) {
  // Two sawtooths at full level in a four-note chord are hot: the section plays a little lower.
  const Settings br = Of({PolyBrass(), V("vca.level", 0.7)});
  // Used unchanged except for the changes each line joins after it.
  const Settings ps = PolySaw();
  AddFolder(
      r, "Brass & Poly", "0.1.2",
      {
          {"Fat Brass", Of({br, {V("vco2.fineTune", 12)}, Reverb(1, "Hall", 1.8, 0.15)}), "heldChord"},
          {"Poly Saw", Of({ps, Chorus(1, "I", 0.4)}), "heldChord"},
          {"Brass Section",
           Of({br,
               {T("vco2.range", "16'"), V("env1.attack", 90), V("vcf.cutoff", 700)},
               Reverb(1, "Hall", 2.2, 0.2)}),
           "heldChord"},
          {"Soft Horns", Of({br, {V("env1.attack", 250), V("env2.attack", 150), V("vcf.cutoff", 500)}}),
           "heldChord"},
          {"Stab Brass", Of({br, {V("env2.decay", 400), V("env2.sustain", 0.4), V("env1.attack", 20)}}),
           "repeatedNotes", true},
          {"Strings Over Brass",
           Of({br, Layer("Dual", Strings()), V("patch.balance", 0.5), V("vca.level", 0.45),
               Chorus(1, "I", 0.8), Reverb(2, "Hall", 2.5, 0.2)}),
           "heldChord"},
          {"Poly Sync",
           Of({ps,
               {T("sync.mode", "1->2"), T("vco2.range", "4'"), V("vcoMod.env1Amount", 6),
                T("vco1.modMode", "Off"), V("env1.decay", 600)}}),
           "heldChord"},
          {"Poly Square", Of({ps, {T("vco1.wave", "Square"), T("vco2.wave", "Pulse"), V("vca.level", 0.65)}}),
           "heldChord"},
          {"Bright Poly",
           Of({ps,
               {T("vco2.range", "4'"), V("vcf.cutoff", 6000), V("vcf.resonance", 0.3), V("hpf.cutoff", 300)},
               Chorus(1, "II", 0.75)}),
           "heldChord"},
          // A quick blat: the pitch blip settles within the first half second, so the held note
          // stays where it is tuned (ENV-1's tail at 250 ms kept it sharp for a second).
          {"Fanfare",
           Of({br,
               {V("vcoMod.env1Amount", 0.5), V("env1.decay", 70), V("env1.sustain", 0.15),
                T("vco2.range", "4'")},
               Reverb(1, "Plate", 1.8, 0.2)}),
           "heldChord"},
          {"Brass Swell",
           Of({br,
               {V("env2.attack", 1400), V("env1.attack", 1600), V("env2.release", 600),
                V("env1.release", 500)}}),
           "heldChord"},
          {"Poly-2 Chords",
           Of({ps, {V("env2.decay", 900), V("env2.sustain", 0.5)}, Delay(1, "1/8.", 0.3, 0.2)}), "heldChord"},
          {"Warm Poly",
           Of({ps,
               {V("vcf.cutoff", 1200), T("vco1.wave", "Pulse"), T("pwm.source", "LFO-1"),
                V("pwm.amount", 0.3), V("vca.level", 0.6)}}),
           "heldChord"},
          {"Unison Brass",
           Of({br, {T("patch.assignMode", "Unison-2"), V("patch.unisonDetune", 0.25), V("vca.level", 0.55)}}),
           "leadLine"},
          {"Split Brass Pad",
           Of({br, Layer("Split-1", Pad()), V("patch.splitPoint", 60), Reverb(2, "Hall", 2.5, 0.2)}),
           "heldChord"},
          {"Poly Pluck", Of({ps, {V("env2.sustain", 0.0), V("env2.decay", 700), V("env1.sustain", 0.0)}}),
           "repeatedNotes", true},
      });
}

// Bases are ep (ElectricPiano), hp (Harpsi) and org (Organ with vca.level 0.55). Every ep and hp
// line is percussive. The three org lines, "Drawbar Organ", "Perc Organ" and "Stage Organ", are
// sustained with velocity false. "Honky Keys" layers a harpsichord under itself with the lower's
// vco2.fineTune at 18 and a Separate stereo mode. "EP Pad Layer" puts a pad under the piano at
// balance 0.4.
void Keyboard(std::vector<Recipe>& r) {
  // Shared by every ep line; each Of works on its own copy.
  const Settings ep = ElectricPiano();
  const Settings hp = Harpsi();
  // An organ holds every voice at full level without dynamics: its VCA sits lower.
  const Settings org = Of({Organ(), V("vca.level", 0.55)});
  AddFolder(
      r, "Keyboard", "0.2.0",
      {
          {"Harpsichord", Of({hp, Reverb(1, "Room", 1.0, 0.12)}), "repeatedNotes", true},
          {"Round EP", Of({ep, Chorus(1, "I", 0.4)}), "heldChord", true},
          {"Clav", Of({hp, {V("env2.decay", 600), V("vcf.resonance", 0.4), T("vco2.range", "8'")}}),
           "repeatedNotes", true},
          {"Bright EP",
           Of({ep,
               {V("vcf.cutoff", 5000), V("vco.mix", 0.45), V("hpf.cutoff", 250), V("vcf.resonance", 0.2),
                V("env2.decay", 2000)}}),
           "heldChord", true},
          {"Tine EP", Of({ep, {T("vco2.range", "2'"), V("xmod.manual", 0.1), V("vco.mix", 0.4)}}),
           "heldChord", true},
          {"Drawbar Organ", Of({org, Fx(1, "Studio Chorus", {T("Mode", "2"), V("Width", 1.2)})}), "heldChord",
           false, true, false},
          {"Perc Organ",
           Of({org,
               {T("vco2.range", "2'"), V("vcf.envAmount", 1.5), V("env1.decay", 250),
                V("env1.sustain", 0.2)}}),
           "heldChord", false, true, false},
          {"Synth Piano",
           Of({ep,
               {T("vco1.wave", "Sawtooth"), V("vcf.cutoff", 1200), V("vcf.envAmount", 4.0),
                V("env1.decay", 450), V("env2.decay", 1800)},
               Reverb(1, "Room", 1.2, 0.2)}),
           "heldChord", true},
          {"Toy Piano", Of({ep, {T("vco1.range", "4'"), T("vco2.range", "2'"), V("env2.decay", 900)}}),
           "repeatedNotes", true},
          {"Reed EP",
           Of({ep,
               {T("vco1.wave", "Pulse"), V("pwm.pulseWidth", 30)},
               Fx(1, "Distortion", {T("Algo", "Tape"), V("Drive", 6), V("Output", -3), V("Mix", 0.4)})}),
           "heldChord", true},
          {"Honky Keys",
           Of({hp, Layer("Dual", Of({hp, {V("vco2.fineTune", 18)}})), T("patch.stereoMode", "Separate")}),
           "repeatedNotes", true},
          {"Chorus EP",
           Of({ep, Fx(1, "Digital Chorus",
                      {V("Rate", 0.6), V("Depth", 0.4), V("Width", 1.6), V("Feedback", 0.1), V("Mix", 0.4),
                       T("Voices", "2"), V("Detune", 0.2)})}),
           "heldChord", true},
          {"EP Pad Layer", Of({ep, Layer("Dual", Pad()), V("patch.balance", 0.4)}), "heldChord", true},
          {"Stage Organ",
           Of({org,
               {T("vco1.range", "16'")},
               Fx(1, "Distortion", {T("Algo", "Overdrive"), V("Drive", 6), V("Output", -3), V("Mix", 0.5)})}),
           "heldChord", false, true, false},
          {"Funky Clav",
           Of({hp,
               {V("vcf.resonance", 0.55), V("vcf.cutoff", 1200)},
               Fx(1, "Phaser",
                  {V("Rate", 0.5), V("Depth", 0.6), V("Feedback", 0.4), T("Stages", "4"), V("Center", 1200),
                   T("Stereo", "Mono"), V("Mix", 0.5), V("Sharp", 1.0)})}),
           "repeatedNotes", true},
          {"Celeste Keys",
           Of({ep, {T("vco1.range", "4'"), V("env2.decay", 2000)}, Reverb(1, "Plate", 1.5, 0.2)}),
           "heldChord", true},
      });
}

// Every line starts from ld (MonoLead) and is checked as "leadLine" with the default flags. "Split
// Lead" puts a pad below a split point of 60 with the lower assignment Poly-2. "Wide Lead" layers
// a second lead with vco2.fineTune -9 under a Separate stereo mode, with the lower assignment
// Solo.
void Lead(std::vector<Recipe>& r) {
  // Built once and copied into each line, including the lower part of "Wide Lead".
  const Settings ld = MonoLead();
  AddFolder(
      r, "Lead", "0.9.3",
      {
          {"Acid Sync",
           Of({ld,
               {T("sync.mode", "1->2"), V("vcoMod.env1Amount", 12), T("vco1.modMode", "Off"),
                V("vcf.resonance", 0.6), V("dynamics.level", 1.0)}}),
           "leadLine"},
          {"Solid Lead", Of({ld, Delay(1, "1/8.", 0.3, 0.15)}), "leadLine"},
          {"Sync Lead",
           Of({ld,
               {T("sync.mode", "1->2"), T("vco2.range", "4'"), V("vcoMod.env1Amount", 9),
                T("vco1.modMode", "Off"), V("env1.decay", 1200)}}),
           "leadLine"},
          {"Square Lead",
           Of({ld, {T("vco1.wave", "Square"), T("vco2.wave", "Pulse"), V("pwm.pulseWidth", 45)}}),
           "leadLine"},
          {"Whistle Lead",
           Of({ld,
               {T("vco1.wave", "Triangle"), V("vco.mix", 0.0), V("vcf.cutoff", 3000),
                T("vco1.range", "4'")}}),
           "leadLine"},
          {"Soft Sine Lead", Of({ld, {T("vco1.wave", "Triangle"), V("vcf.cutoff", 1200)}}), "leadLine"},
          {"Screamer",
           Of({ld,
               {V("vcf.resonance", 0.75), V("patch.bendRange", 12)},
               Fx(1, "Distortion",
                  {T("Algo", "Waveshaper"), V("Drive", 20), V("Output", -14), V("Mix", 0.8)})}),
           "leadLine"},
          {"Unison Lead",
           Of({ld, {T("patch.assignMode", "Unison-1"), V("patch.unisonDetune", 0.35), V("vca.level", 0.5)}}),
           "leadLine"},
          {"Octave Lead", Of({ld, {T("vco2.range", "16'")}}), "leadLine"},
          {"Portamento Lead", Of({ld, {V("patch.portamentoTime", 300), T("vco2.wave", "Sawtooth")}}),
           "leadLine"},
          {"Fifth Lead", Of({ld, {V("vco2.fineTune", 0), T("vco2.range", "4'"), V("vco.mix", 0.35)}}),
           "leadLine"},
          {"Bend Lead", Of({ld, {V("patch.bendRange", 12), T("patch.vco2BendMode", "Wide")}}), "leadLine"},
          {"Chiptune Lead",
           Of({ld,
               {T("vco1.wave", "Pulse"), V("pwm.pulseWidth", 12), V("vcf.cutoff", 8000),
                V("patch.portamentoTime", 0), V("vcf.resonance", 0.0)}}),
           "leadLine"},
          {"Brassy Lead",
           Of({ld,
               {V("env1.attack", 150), V("vcf.envAmount", 4.5), V("env1.decay", 700), V("env1.sustain", 0.3),
                V("env2.attack", 50), T("patch.lfo2Mode", "VCF")}}),
           "leadLine"},
          {"Reso Lead",
           Of({ld, {T("vcf.envSelect", "ENV-2"), V("vcf.resonance", 0.7), V("vcf.cutoff", 900)}}),
           "leadLine"},
          {"Vintage Mono",
           Of({ld, {T("vco1.range", "16'"), T("lfo1.wave", "Triangle"), V("lfo1.delay", 1200)}}), "leadLine"},
          {"Pulse Lead",
           Of({ld,
               {T("vco1.wave", "Pulse"), T("pwm.source", "LFO-1"), V("pwm.amount", 0.5),
                V("lfo1.rate", 3.0)}}),
           "leadLine"},
          {"Dist Lead",
           Of({ld, Fx(1, "Distortion", {T("Algo", "Tube"), V("Drive", 15), V("Output", -10), V("Mix", 0.8)}),
               Reverb(2, "Room", 1.0, 0.15)}),
           "leadLine"},
          {"Echo Lead", Of({ld, Delay(1, "1/4.", 0.45, 0.3), Reverb(2, "Hall", 2.0, 0.2)}), "leadLine"},
          {"Split Lead",
           Of({ld, Layer("Split-1", Pad()), V("patch.splitPoint", 60),
               T("patch.lower.assignMode", "Poly-2")}),
           "leadLine"},
          {"Wide Lead",
           Of({ld, Layer("Dual", Of({ld, {V("vco2.fineTune", -9)}})), T("patch.stereoMode", "Separate"),
               T("patch.lower.assignMode", "Solo")}),
           "leadLine"},
      });
}

// Lines build on m (Mallet) or b (Bell), and every line is percussive. "Church Bell", "Cross Bell"
// and "Crystal" are checked unpitched through kClang, and "Wind Chimes" through an explicit false.
// "Church Bell", "Cross Bell" and "Bell Pad" carry a known pitch of 72 through SoundsAs. "Wind
// Chimes" plays a random arpeggio in slot 1 over three octaves, checked as "arpChord".
void MalletAndBell(std::vector<Recipe>& r) {
  const Settings m = Mallet();
  const Settings b = Bell();
  // The folder's lines are checked with "oneNote", "repeatedNotes", "heldChord" or "arpChord",
  // chosen per sound.
  AddFolder(
      r, "Mallet & Bell", "1.0.0",
      {
          {"Kalimba", Of({m, {T("vco2.range", "4'"), V("env2.decay", 600)}}), "repeatedNotes", true},
          {"Tubular Bells",
           Of({b,
               {T("vco2.range", "8'"), V("vco2.fineTune", 40), V("env2.decay", 6000)},
               Reverb(1, "Hall", 3.5, 0.25)}),
           "oneNote", true},
          {"Marimba", Of({m, {T("vco1.range", "8'"), V("env2.decay", 450)}, Reverb(1, "Room", 0.9, 0.12)}),
           "repeatedNotes", true},
          {"Vibraphone", Of({m, {V("vca.lfoAmount", 0.3), V("lfo1.rate", 5.0), V("env2.decay", 2500)}}),
           "heldChord", true},
          {"Glockenspiel", Of({m, {T("vco1.range", "2'"), T("vco2.range", "HI"), V("env2.decay", 1500)}}),
           "repeatedNotes", true},
          {"Xylophone", Of({m, {T("vco1.range", "4'"), V("env2.decay", 300), V("hpf.cutoff", 300)}}),
           "repeatedNotes", true},
          {"Music Box", Of({m, {T("vco1.range", "2'"), V("env2.decay", 1200)}, Reverb(1, "Plate", 1.5, 0.2)}),
           "repeatedNotes", true},
          SoundsAs(72, {"Church Bell",
                        Of({b, {T("vco1.range", "16'"), V("env2.decay", 7000)}, Reverb(1, "Hall", 5.0, 0.3)}),
                        "oneNote", true, kClang}),
          SoundsAs(72, {"Cross Bell",
                        Of({b,
                            {V("xmod.manual", 0.7), T("xmod.polarity", "INV"), V("env2.release", 2000),
                             V("vco2.fineTune", 10)}}),
                        "oneNote", true, kClang}),
          {"Metal Bell", Of({b, {T("sync.mode", "2->1"), V("vco2.fineTune", 45), V("env2.release", 2000)}}),
           "oneNote", true},
          {"Steel Drum",
           Of({m,
               {T("vco2.wave", "Sawtooth"), T("vco2.range", "4'"), V("vco2.fineTune", 30),
                V("xmod.manual", 0.1), V("env2.decay", 700)}}),
           "repeatedNotes", true},
          {"Celesta", Of({m, {T("vco1.range", "4'"), T("vco1.wave", "Sawtooth"), V("vcf.cutoff", 1800)}}),
           "repeatedNotes", true},
          {"Crystal", Of({b, {T("vco1.range", "4'"), V("hpf.cutoff", 500)}, Delay(1, "1/8", 0.35, 0.2)}),
           "oneNote", true, kClang},
          // The cross-modulation lifts VCO-1 about 8 cents; its octave a few cents sharp still
          // shimmers against the sidebands, and the tune centres the two, so it is checked as
          // pitched. 30 cents flat, VCO-2 sounded as a second pitch as strong as the note, and no
          // tune put both in tune.
          {"Gamelan",
           Of({b,
               {V("vco2.fineTune", 3), V("xmod.manual", 0.1), V("xmod.env1Amount", 0.0),
                V("env2.decay", 3000)}}),
           "repeatedNotes", true},
          {"Wind Chimes",
           Of({b,
               {T("vco1.range", "2'"), T("vco2.range", "HI"), V("env2.decay", 900), V("env2.release", 1000)},
               Arp(1, "Random", "3 Oct", "1/16", 0.3, 0.0),
               Reverb(2, "Hall", 4.0, 0.25)}),
           "arpChord", true, false},
          SoundsAs(72, {"Bell Pad",
                        Of({b, Layer("Dual", Pad()), V("patch.balance", 0.5), V("env2.release", 2000),
                            V("lower.env2.release", 1800)}),
                        "heldChord", true}),
      });
}
// Lines build on pd (Pad) or st (Strings). Every line whose base is pd passes velocity false, and
// lines on st keep the default flags. "Motion Pad", whose second LFO syncs to 1/2, is the one
// synced line. "Violin Solo" is checked as a lead line and "Pizzicato" as percussive repeated
// notes. "Split Pad" and "Bowed Pad" use Layer to put the other base below.
void PadAndStrings(std::vector<Recipe>& r) {
  const Settings pd = Pad();
  const Settings st = Strings();
  // Shared by most lines here, each of which joins it last. "Space Pad", "Ice Pad", "Halo Pad",
  // "Glass Bloom" and the room-reverb lines use their own reverb instead.
  const Settings hall = Reverb(2, "Hall", 3.5, 0.25);
  // Lines that add effects choose slots so that none collides with the shared hall's slot; "Choir
  // Pad" and "Evolving Pad" put theirs in slot 3.
  AddFolder(
      r, "Pad & Strings", "1.0.2",
      {
          {"Analog Pad",
           Of({pd, {T("vco1.wave", "Sawtooth"), V("vcf.cutoff", 2800), V("vcf.resonance", 0.3)}, hall}),
           "heldChord", false, true, false},
          {"Glass Bloom",
           Of({pd,
               {T("vco1.wave", "Triangle"), T("vco2.range", "4'"), V("xmod.manual", 0.15)},
               Reverb(2, "Plate", 4.0, 0.3)}),
           "heldChord", false, true, false},
          {"String Ensemble", Of({st, Chorus(1, "I+II", 0.85), hall}), "heldChord"},
          {"Slow Strings", Of({st, {V("env2.attack", 1500), V("env1.attack", 1200)}, hall}), "heldChord"},
          {"Octave Pad",
           Of({pd, Layer("Dual", Of({pd, {T("vco1.range", "16'"), T("vco2.range", "16'")}})), hall}),
           "heldChord", false, true, false},
          {"Warm Pad",
           Of({pd, {T("vco2.range", "16'"), V("vcf.cutoff", 900), V("vcf.resonance", 0.05)}, hall}),
           "heldChord", false, true, false},
          {"Sweep Pad",
           Of({pd,
               {V("vcf.lfoAmount", 1.5), T("lfo1.wave", "Triangle"), V("lfo1.rate", 0.12),
                V("vcf.cutoff", 700)},
               hall}),
           "heldChord", false, true, false},
          {"Choir Pad",
           Of({pd,
               {T("vco1.wave", "Sawtooth"), V("vcf.cutoff", 1000), V("vcf.resonance", 0.45),
                V("vcf.keyFollow", 0.8)},
               Fx(3, "EQ",
                  {V("Low Gain", -4), V("Low Freq", 150), V("Mid Gain", 4), V("Mid Freq", 1000),
                   V("High Gain", -3), V("High Freq", 6000)}),
               hall}),
           "heldChord", false, true, false},
          {"Dark Pad", Of({pd, {V("vcf.cutoff", 500), T("vco1.range", "16'")}, hall}), "heldChord", false,
           true, false},
          {"PWM Strings",
           Of({st,
               {T("vco1.wave", "Pulse"), T("pwm.source", "LFO-1"), V("pwm.amount", 0.5), V("lfo1.rate", 4.0),
                V("vca.level", 0.65)}}),
           "heldChord"},
          {"Space Pad", Of({pd, Delay(3, "1/4.", 0.45, 0.3), Reverb(4, "Hall", 7.0, 0.35)}), "heldChord",
           false, true, false},
          {"Motion Pad",
           Of({pd,
               {T("patch.lfo2Sync", "On"), T("patch.lfo2SyncDiv", "1/2"), T("patch.lfo2Mode", "VCF"),
                V("patch.aftertouchSensitivity", 0.6), T("lfo1.wave", "Saw Up"), V("vcf.lfoAmount", 1.1),
                T("pwm.source", "KBD")},
               hall}),
           "heldChord", false, true, false, true},
          {"Bright Strings",
           Of({st,
               {V("vcf.cutoff", 6500), V("hpf.cutoff", 500), V("env2.attack", 120), V("env1.attack", 150)},
               hall}),
           "heldChord"},
          {"Chamber Strings", Of({st, {V("vcf.cutoff", 1800)}, Reverb(2, "Room", 1.4, 0.2)}), "heldChord"},
          {"Sync Pad",
           Of({pd,
               {T("sync.mode", "2->1"), V("vcoMod.env1Amount", 5), T("vco2.modMode", "Off"),
                V("vcf.cutoff", 3200), V("vcf.resonance", 0.3), V("env1.attack", 300), V("env1.decay", 2500),
                V("env1.sustain", 0.35)},
               hall}),
           "heldChord", false, true, false},
          {"Noise Pad",
           Of({pd, {T("vco2.wave", "Noise"), V("vco.mix", 0.35), V("vcf.resonance", 0.5)}, hall}),
           "heldChord", false, true, false},
          {"Evolving Pad",
           Of({pd,
               // The random steps move a mild resonance that follows the key: at 0.45 it rang on
               // where the steps left the cutoff, a whistle over the pad. Its pair is detuned less
               // than the other pads': the pulse, louder at the fundamental, would pull it flat.
               {T("lfo1.wave", "Random"), V("vcf.lfoAmount", 0.9), V("lfo1.rate", 0.8),
                V("vcf.resonance", 0.25), V("vcf.keyFollow", 0.7), V("vco2.fineTune", 6)},
               Fx(3, "Phaser",
                  {V("Rate", 0.1), V("Depth", 0.8), V("Feedback", 0.5), T("Stages", "8"), V("Center", 800),
                   T("Stereo", "Stereo"), V("Mix", 0.5), V("Sharp", 1.0)}),
               hall}),
           "heldChord", false, true, false},
          {"Halo Pad", Of({pd, {T("vco2.range", "4'"), V("hpf.cutoff", 400)}, Reverb(2, "Hall", 8.0, 0.4)}),
           "heldChord", false, true, false},
          {"Cello Section", Of({st, {T("vco1.range", "16'"), T("vco2.range", "16'"), V("vcf.cutoff", 1500)}}),
           "heldChord"},
          {"Violin Solo",
           Of({st,
               {T("patch.assignMode", "Solo"), V("patch.portamentoTime", 30), T("vco1.range", "4'"),
                V("vcoMod.lfoAmount", 0.25)},
               Reverb(2, "Room", 1.2, 0.2)}),
           "leadLine"},
          {"Pizzicato",
           Of({st,
               {V("env2.attack", 2), V("env2.decay", 350), V("env2.sustain", 0.0), V("env2.release", 250),
                V("env1.attack", 2)},
               Reverb(2, "Room", 1.0, 0.15)}),
           "repeatedNotes", true},
          {"Dual Strings",
           Of({st, Layer("Dual", Of({st, {V("vco2.fineTune", -14)}})), T("patch.stereoMode", "Separate"),
               V("vca.level", 0.8), hall}),
           "heldChord"},
          {"Phaser Strings",
           Of({st, Fx(1, "Phaser",
                      {V("Rate", 1.2), V("Depth", 1.0), V("Feedback", 0.65), T("Stages", "12"),
                       V("Center", 700), T("Stereo", "Stereo"), V("Mix", 0.6), V("Sharp", 1.5)})}),
           "heldChord"},
          {"Airy Pad", Of({pd, {T("vco2.wave", "Noise"), V("vco.mix", 0.5), V("hpf.cutoff", 600)}, hall}),
           "heldChord", false, true, false},
          {"Bowed Pad",
           Of({st,
               {V("vcf.cutoff", 1300), V("env2.release", 2200), V("env1.release", 2000)},
               Layer("Dual", pd),
               V("lower.vcf.cutoff", 1000),
               V("patch.balance", 0.5),
               V("vca.level", 0.7),
               hall}),
           "heldChord"},
          {"Ice Pad",
           Of({pd,
               {T("vco1.range", "4'"), V("vcf.cutoff", 4000)},
               Fx(2, "Flanger",
                  {V("Rate", 0.2), V("Depth", 0.6), V("Feedback", 0.6), V("Manual", 1.5),
                   T("Stereo", "Stereo"), V("Mix", 0.5), T("Color", "Inv"), T("TZF", "On")}),
               Reverb(3, "Plate", 4.0, 0.3)}),
           "heldChord", false, true, false},
          {"Soft Cloud",
           Of({pd, {T("vco1.wave", "Triangle"), V("vcf.cutoff", 700), V("env2.attack", 2000)}, hall}),
           "heldChord", false, true, false},
          {"Split Pad", Of({pd, Layer("Split-2", st), hall}), "heldChord", false, true, false},
          {"Sunrise Pad",
           Of({pd, {T("pwm.source", "ENV-1"), V("vcf.envAmount", 3.0), V("env1.attack", 4000)}, hall}),
           "heldChord", false, true, false},
      });
}

// Lines build on d (Drum) for hits or e (Effect) for sound effects. All but three are checked
// unpitched; "Tom", "Robot Voice" and "UFO" stay pitched. "Helicopter", whose LFO syncs to 1/16,
// is the one synced line. "Heartbeat" plays its drum through an arpeggiator in Chord mode, checked
// as "arpChord".
void SeAndPercussions(std::vector<Recipe>& r) {
  const Settings d = Drum();
  // Every effect line starts from this base, then sets its own mixes, envelopes and LFO amounts.
  const Settings e = Effect();
  AddFolder(
      r, "SE & Percussions", "1.0.5",
      {
          {"Kick",
           Of({d,
               {V("vco.mix", 0.05), V("vcf.cutoff", 800), V("vcoMod.env1Amount", 14), V("env1.decay", 60),
                T("vco1.range", "32'")}}),
           "repeatedNotes", true, false},
          {"Thunder",
           Of({e,
               {V("vco.mix", 1.0), V("vcf.cutoff", 300), V("env2.attack", 20), V("env2.decay", 6000),
                V("env2.sustain", 0.0), V("env2.release", 1800), V("vcf.lfoAmount", 2.0),
                T("lfo1.wave", "Random"), V("lfo1.rate", 8.0)},
               Reverb(1, "Hall", 6.0, 0.4)}),
           "oneNote", true, false, false},
          {"Snare",
           Of({d,
               {T("vco1.range", "8'"), V("vco.mix", 0.55), V("vcf.cutoff", 5000), V("env2.decay", 200),
                V("hpf.cutoff", 200)}}),
           "repeatedNotes", true, false},
          {"Hi-Hat",
           Of({d,
               {T("vcf.envSelect", "ENV-2"), T("vco1.wave", "Square"), T("vco1.range", "2'"),
                V("xmod.manual", 1.0), V("vco.mix", 0.0), V("hpf.cutoff", 1500), V("vcf.cutoff", 12000),
                V("env2.decay", 80)}}),
           "repeatedNotes", true, false},
          {"Clap",
           Of({d,
               {T("vco1.wave", "Square"), T("vco1.range", "4'"), V("xmod.manual", 0.9), V("vco.mix", 0.0),
                V("hpf.cutoff", 800), V("vcf.cutoff", 3000), V("env2.decay", 160)},
               Reverb(1, "Room", 0.6, 0.2)}),
           "repeatedNotes", true, false},
          {"Tom",
           Of({d,
               {V("vco.mix", 0.15), V("vcoMod.env1Amount", 2), V("env1.decay", 15), V("env2.decay", 450),
                V("keyFollow.vco", 1.0)}}),
           "repeatedNotes", true},
          {"Cowbell",
           Of({d,
               {T("vco1.wave", "Square"), T("vco2.wave", "Pulse"), T("vco2.range", "4'"),
                V("vco2.fineTune", 35), V("vco.mix", 0.5), V("vcoMod.env1Amount", 0.0), V("vcf.cutoff", 2500),
                V("vcf.resonance", 0.4), V("env2.decay", 300)}}),
           "repeatedNotes", true, false},
          {"Rim Shot",
           Of({d,
               {T("vco1.wave", "Square"), T("vco1.range", "4'"), V("vco.mix", 0.3), V("hpf.cutoff", 300),
                V("env2.decay", 60)}}),
           "repeatedNotes", true, false},
          {"Zap",
           Of({d,
               {V("vco.mix", 0.0), T("vco1.wave", "Sawtooth"), V("vcoMod.env1Amount", 24),
                V("env1.decay", 200), V("env2.decay", 250), V("keyFollow.vco", 1.0)}}),
           "repeatedNotes", true, false},
          {"Laser",
           Of({e,
               {V("vco.mix", 0.0), V("vcoMod.env1Amount", 20), V("env1.attack", 2), V("env1.decay", 400),
                V("env1.sustain", 0.0), V("env2.decay", 500), V("env2.sustain", 0.0), V("env2.release", 300),
                V("vcf.lfoAmount", 0.0)},
               Delay(1, "1/8", 0.4, 0.3)}),
           "oneNote", true, false},
          {"Wind",
           Of({e,
               {V("vco.mix", 0.0), T("vco1.wave", "Triangle"), T("vco1.range", "4'"), V("xmod.manual", 1.0),
                V("vcf.cutoff", 1200), V("vcf.resonance", 0.5), V("vcf.lfoAmount", 1.5),
                T("lfo1.wave", "Random"), V("lfo1.rate", 0.8), V("env2.attack", 500),
                V("env2.release", 2000)},
               Reverb(1, "Hall", 4.0, 0.3)}),
           "oneNote", false, false, false},
          {"Surf",
           Of({e,
               {V("vco.mix", 1.0), V("vcf.lfoAmount", 2.0), T("lfo1.wave", "Triangle"), V("lfo1.rate", 0.15),
                V("env2.attack", 500), V("env2.release", 1800)},
               Reverb(1, "Hall", 3.0, 0.3)}),
           "oneNote", false, false, false},
          {"Siren",
           Of({e,
               {V("vco.mix", 0.0), T("vco1.wave", "Triangle"), V("vcoMod.lfoAmount", 7),
                T("lfo1.wave", "Saw Up"), V("lfo1.rate", 0.5), V("vcf.lfoAmount", 0.0),
                V("vcf.cutoff", 4000)}}),
           "oneNote", false, false, false},
          {"Helicopter",
           Of({e,
               {V("vco.mix", 0.0), T("vco1.wave", "Square"), T("vco1.range", "32'"), V("xmod.manual", 0.6),
                V("vca.lfoAmount", 0.9), T("lfo1.wave", "Square"), T("lfo1.sync", "On"),
                T("lfo1.syncDiv", "1/16"), V("vcf.cutoff", 900), V("vcf.envAmount", 0.0)}}),
           "oneNote", false, false, false, true},
          {"Bubbles",
           Of({e,
               {V("vco.mix", 0.0), T("vco1.wave", "Triangle"), V("vcoMod.lfoAmount", 12),
                T("lfo1.wave", "Random"), V("lfo1.rate", 9.0), V("vcf.lfoAmount", 0.0)},
               Reverb(1, "Room", 1.5, 0.3)}),
           "oneNote", false, false, false},
          {"Rain",
           Of({e,
               {T("vco1.wave", "Square"), T("vco1.range", "2'"), V("xmod.manual", 1.0), V("vco.mix", 0.0),
                V("hpf.cutoff", 1000), V("vcf.cutoff", 6000), V("vcf.lfoAmount", 0.3)},
               Reverb(1, "Plate", 2.0, 0.3)}),
           "oneNote", false, false, false},
          {"Explosion",
           Of({e,
               {V("vco.mix", 1.0), V("vcf.cutoff", 400), V("env1.attack", 2), V("env1.decay", 3000),
                V("env1.sustain", 0.0), V("env2.attack", 2), V("env2.decay", 5000), V("env2.sustain", 0.0),
                V("env2.release", 2000), V("vcf.lfoAmount", 0.0)},
               Fx(1, "Distortion", {T("Algo", "Clip"), V("Drive", 18), V("Output", 0), V("Mix", 0.6)}),
               Reverb(2, "Hall", 4.0, 0.3)}),
           "oneNote", true, false},
          {"Sweep Up",
           Of({e,
               {V("vco.mix", 1.0), V("env1.attack", 1000), V("vcf.cutoff", 200), V("vcf.envAmount", 6.0),
                V("vcf.lfoAmount", 0.0)},
               Reverb(1, "Hall", 3.0, 0.3)}),
           "oneNote", false, false, false},
          {"Sci-Fi Alarm",
           Of({e,
               {V("vco.mix", 0.0), T("vco1.wave", "Square"), V("vcoMod.lfoAmount", 5),
                T("lfo1.wave", "Square"), V("lfo1.rate", 4.0), V("vcf.lfoAmount", 0.0),
                V("vcf.cutoff", 3000)}}),
           "oneNote", false, false, false},
          {"Robot Voice",
           Of({e,
               {V("vco.mix", 0.2), V("vcf.resonance", 0.7), T("lfo1.wave", "Random"), V("lfo1.rate", 12.0),
                V("vcf.lfoAmount", 1.5)},
               Fx(1, "Flanger",
                  {V("Rate", 0.5), V("Depth", 0.4), V("Feedback", 0.7), V("Manual", 4.0), T("Stereo", "Mono"),
                   V("Mix", 0.5), T("Color", "Normal"), T("TZF", "Off")})}),
           "leadLine", false, true, false},
          {"Metal Hit",
           Of({d,
               {T("vco1.wave", "Square"), T("vco2.wave", "Pulse"), V("xmod.manual", 0.8), V("vco.mix", 0.5),
                V("env2.decay", 1200), V("vcoMod.env1Amount", 0.0)},
               Reverb(1, "Plate", 2.0, 0.25)}),
           "oneNote", true, false},
          {"Noise Burst",
           Of({d,
               {T("vcf.envPolarity", "INV"), T("vco1.wave", "Square"), T("vco1.range", "4'"),
                V("xmod.manual", 1.0), V("vco.mix", 0.0), V("vcf.cutoff", 8000), V("env2.decay", 400)}}),
           "repeatedNotes", true, false},
          {"UFO",
           Of({e,
               {V("vco.mix", 0.0), T("vco1.wave", "Triangle"), V("vcoMod.lfoAmount", 3),
                T("lfo1.wave", "Triangle"), V("lfo1.rate", 6.0), V("vcf.lfoAmount", 0.0)},
               Fx(1, "Pitch Chorus",
                  {V("Pitch A", 20), V("Pitch B", -20), V("Delay A", 30), V("Delay B", 50),
                   V("Mod Depth", 0.5), V("Mod Rate", 1.0), V("Feedback", 0.3), V("Mix", 0.5)})}),
           "oneNote", false, true, false},
          {"Heartbeat",
           Of({d,
               {V("vco.mix", 0.0), T("vco1.range", "32'"), V("vcoMod.env1Amount", 4), V("vcf.cutoff", 300)},
               Arp(1, "Chord", "1 Oct", "1/8", 0.2, 0.7)}),
           "arpChord", true, false},
      });
}

// w (Wind) is the base for all six lines. Five are checked as lead lines; "Pan Flute" runs a
// descending arpeggio in slot 1 and is checked as "arpChord". "Saxophone" uses a compressor in
// slot 1 and a room reverb in slot 2.
void Woodwinds(std::vector<Recipe>& r) {
  // Built once and copied into each line.
  const Settings w = Wind();
  AddFolder(r, "Woodwinds", "1.0.8",
            {
                {"Clarinet",
                 Of({w, {T("vco1.wave", "Square"), V("vcf.cutoff", 1400)}, Reverb(1, "Room", 1.0, 0.15)}),
                 "leadLine"},
                {"Flute", Of({w, {V("vco.mix", 0.2), V("hpf.cutoff", 250)}, Reverb(1, "Hall", 2.0, 0.2)}),
                 "leadLine"},
                {"Oboe",
                 Of({w,
                     {T("vco1.wave", "Pulse"), V("pwm.pulseWidth", 18), V("vcf.resonance", 0.35),
                      V("vcf.cutoff", 1800)}}),
                 "leadLine"},
                {"Bassoon",
                 Of({w,
                     {T("vco1.wave", "Pulse"), V("pwm.pulseWidth", 25), T("vco1.range", "16'"),
                      V("vcf.cutoff", 900)}}),
                 "leadLine"},
                {"Pan Flute",
                 Of({w,
                     {V("vco.mix", 0.35), V("env2.attack", 90), T("vco1.range", "4'")},
                     Arp(1, "Down", "1 Oct", "1/8", 0.8, 0.0),
                     Reverb(2, "Hall", 2.5, 0.25)}),
                 "arpChord"},
                {"Saxophone",
                 Of({w,
                     {T("vco1.wave", "Sawtooth"), V("vcf.cutoff", 1300), V("vcf.envAmount", 2.0),
                      T("patch.lfo2Mode", "VCF")},
                     Fx(1, "Compressor",
                        {V("Thresh", -15), V("Ratio", 3), V("Attack", 15), V("Release", 200), V("Mix", 1.0),
                         T("Mode", "Vari-Mu"), V("Knee", 10)}),
                     Reverb(2, "Room", 1.2, 0.15)}),
                 "leadLine"},
            });
}

}  // namespace

// Returns every factory recipe. The list is built on the first call into a function-local static
// by an immediately invoked lambda, and C++ runs that initialization once even under concurrent
// first calls. Each folder function appends its Recipes to one vector. Because the vector is
// sorted by path at the end, the order of the folder calls does not change the result.
const std::vector<Recipe>& FactoryRecipes() {
  // Later calls skip the lambda and return the same vector, which lives until the program ends.
  static const std::vector<Recipe> recipes = [] {
    // Filled by the ten folder calls below, each appending to the end.
    std::vector<Recipe> r;
    Velmora(r);
    Brindlewave(r);
    Bass(r);
    BrassAndPoly(r);
    Keyboard(r);
    Lead(r);
    MalletAndBell(r);
    PadAndStrings(r);
    SeAndPercussions(r);
    Woodwinds(r);
    // std::string's < compares characters in order. The two folder names that begin with "- " sort
    // before every letter, an uppercase initial before a lowercase one, and all of them before
    // "Bass/". std::sort is not stable, so two Recipes with equal paths would land in an
    // unspecified order.
    std::sort(r.begin(), r.end(), [](const Recipe& a, const Recipe& b) { return a.path < b.path; });
    return r;
  }();
  // Callers get a reference to the shared static, not a copy.
  return recipes;
}

}  // namespace mv7::factory
