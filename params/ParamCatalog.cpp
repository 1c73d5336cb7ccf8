/*
 * Builds one fixed descriptor per parameter index from a few builder helpers and shared
 * choice-text arrays. ToneRows lists the per-part tone parameters once. BuildCatalog fills the
 * master and patch entries, copies the tone rows into the upper and lower blocks with a part word
 * in front, adds the effect rack, the lower patch copies and the sync entries, and lastly one
 * controller-assignment entry per synth parameter. Each lookup function builds its table in a
 * function-local static on its first call. An index outside that table gets a default-constructed
 * descriptor. Descriptors hold their texts by span, so the text arrays have static storage.
 */
#include "params/ParamCatalog.h"

#include <array>
#include <cstdio>

#include "params/IParam.h"
#include "params/ParamDeclarations.h"
#include "params/ParamId.h"

namespace mv7::params {

// Ordered from the longest division to the shortest, with dotted and triplet entries placed by
// length. DeclareSyncDivParam adds these in order, so value i shows entry i.
const char* const kSyncDivisionTexts[kNumSyncDivisions] = {
    "8/1", "4/1",   "2/1",  "1/1",  "1/2.",  "1/2",   "1/4.", "1/2T",  "1/4",   "1/8.", "1/4T",
    "1/8", "1/16.", "1/8T", "1/16", "1/32.", "1/16T", "1/32", "1/64.", "1/32T", "1/64", "1/64T"};

// Every slot's type enum takes its range from this array's full size. The three "(reserved)"
// entries are therefore inside the range: values 0..kNumEffectTypeTexts-1.
const char* const kEffectTypeTexts[kNumEffectTypeTexts] = {
    "Off",         "Synth Chorus", "Studio Chorus", "Digital Chorus", "Delay",  "Phaser",
    "Flanger",     "EQ",           "Compressor",    "Distortion",     "Reverb", "Pitch Chorus",
    "Arpeggiator", "(reserved)",   "(reserved)",    "(reserved)"};

namespace {

using Texts = std::span<const char* const>;

constexpr const char* kKeyModeTexts[] = {"Whole", "Split-2", "Split-1", "Dual"};
constexpr const char* kOctaveShiftTexts[] = {"-2", "-1", "Norm", "+1", "+2"};
constexpr const char* kAssignModeTexts[] = {"Solo", "Unison-1", "Unison-2", "Poly-1", "Poly-2"};
constexpr const char* kHoldTexts[] = {"MIDI", "On", "Off"};
constexpr const char* kBendModeTexts[] = {"Wide", "Norm", "Off"};
constexpr const char* kAtModeTexts[] = {"VCO", "VCF"};
constexpr const char* kReservedTexts[] = {"Reserved", "Reserved"};
constexpr const char* kKeyFollowSelTexts[] = {"VCO-1", "Off", "VCO-2"};
constexpr const char* kModModeTexts[] = {"NRM", "Off", "INV"};
constexpr const char* kVco1RangeTexts[] = {"32'", "16'", "8'", "4'", "2'"};
constexpr const char* kVco1WaveTexts[] = {"Triangle", "Sawtooth", "Pulse", "Square"};
// Seven entries, so VCO2 Range runs 0..6 while VCO1 Range runs 0..4. Their defaults, 3 and 2, both
// select "8'".
constexpr const char* kVco2RangeTexts[] = {"LOW", "32'", "16'", "8'", "4'", "2'", "HI"};
constexpr const char* kVco2WaveTexts[] = {"Triangle", "Sawtooth", "Pulse", "Noise"};
constexpr const char* kEnvSelectTexts[] = {"ENV-1", "ENV-2"};
constexpr const char* kPolarityTexts[] = {"NRM", "INV"};
constexpr const char* kOnOffTexts[] = {"On", "Off"};  // value 0 is "On" (tone switches)
constexpr const char* kOffOnTexts[] = {"Off", "On"};  // value 0 is "Off" (settings, sync)
constexpr const char* kLfoWaveTexts[] = {"Triangle", "Saw Up", "Saw Down", "Square", "Random"};
constexpr const char* kPwmSourceTexts[] = {"ENV-1", "LFO-1", "KBD"};
constexpr const char* kVcoSyncTexts[] = {"Off", "1->2", "2->1"};
constexpr const char* kOversamplingTexts[] = {"Off", "2x", "4x"};
constexpr const char* kPolyphonyTexts[] = {"8", "12", "16", "20", "24"};
constexpr const char* kStereoTexts[] = {"Mix", "Separate"};

// Passed as the unit of the frequency parameters. Float's default unit, 21, is the same number as
// iplug::kDefaultUnit.
constexpr int32_t kUnitHz = 12;

// Base builder. Kind, range, default, step, label and unit come from the arguments; flags, shape
// and texts keep the descriptor defaults. The float declarations take range and default from
// GetParamSpec rows instead of these fields.
ParamDescriptor Float(const char* name, const char* group, double minValue, double maxValue, double def,
                      double step, const char* label, int32_t unit = 21) {
  ParamDescriptor d;
  d.name = name;
  d.group = group;
  d.kind = ParamKind::Float;
  d.minValue = minValue;
  d.maxValue = maxValue;
  d.defaultValue = def;
  d.step = step;
  d.label = label;
  d.unit = unit;
  return d;
}

// Same as Float plus a ShapeId. ShapeOf uses the named shape only because shaped is set; otherwise
// it uses the linear shape.
ParamDescriptor Shaped(const char* name, const char* group, double minValue, double maxValue, double def,
                       double step, const char* label, ShapeId shape, int32_t unit = 21) {
  ParamDescriptor d = Float(name, group, minValue, maxValue, def, step, label, unit);
  d.shaped = true;
  d.shape = shape;
  return d;
}

// Sets label "dB" and kGainUnit. The Gain kind sends the declaration through DefineGain, which
// sets the same label and unit by itself.
ParamDescriptor Gain(const char* name, const char* group, double minValue, double maxValue, double def,
                     double step) {
  ParamDescriptor d = Float(name, group, minValue, maxValue, def, step, "dB", iplug::kGainUnit);
  d.kind = ParamKind::Gain;
  return d;
}

// Range is 0..texts.size()-1 in steps of 1, so three texts give 0..2. The stepped flag is added
// here; DeclareFrom strips it because DefineEnum adds it again.
ParamDescriptor Enum(const char* name, const char* group, int def, Texts texts, int32_t flags = 0) {
  ParamDescriptor d;
  d.name = name;
  d.group = group;
  d.kind = ParamKind::Enum;
  d.minValue = 0.0;
  d.maxValue = static_cast<double>(texts.size()) - 1.0;
  d.defaultValue = def;
  d.step = 1.0;
  d.flags = flags | iplug::ParamFlagStepped;
  d.texts = texts;
  return d;
}

// The syncDivision mark routes the declaration to DeclareSyncDivParam, which uses the shared texts
// and default and ignores this descriptor's flags.
ParamDescriptor SyncDiv(const char* name, const char* group) {
  ParamDescriptor d = Enum(name, group, kDefaultSyncDivision, Texts(kSyncDivisionTexts));
  d.syncDivision = true;
  return d;
}

// The 49 tone parameters by offset; names and groups get the part word in front.
std::array<ParamDescriptor, kToneParamCount> ToneRows() {
  using S = ShapeId;
  // Row position is the offset: row o lands at kUpperToneBase + o and kLowerToneBase + o.
  // Inserting or moving a row shifts every later tone index.
  return {{
      Enum("Reserved", "Reserved", 0, Texts(kReservedTexts), iplug::ParamFlagCannotAutomate),
      Float("VCO Key Follow", "Key Follow", 0, 1, 1, 0.001, ""),
      Enum("VCO Key Follow Sel", "Key Follow", 1, Texts(kKeyFollowSelTexts)),
      Enum("VCO1 Mod", "VCO1", 0, Texts(kModModeTexts)),
      Enum("VCO1 Range", "VCO1", 2, Texts(kVco1RangeTexts)),
      Enum("VCO1 Wave", "VCO1", 1, Texts(kVco1WaveTexts)),
      Enum("VCO2 Mod", "VCO2", 0, Texts(kModModeTexts)),
      Enum("VCO2 Range", "VCO2", 3, Texts(kVco2RangeTexts)),
      Enum("VCO2 Wave", "VCO2", 1, Texts(kVco2WaveTexts)),
      Shaped("VCO2 Fine", "VCO2", -50, 50, 0, 0.1, "cents", S::Vco2Fine),
      Float("VCO Mix", "VCO", 0, 1, 0.5, 0.001, ""),
      Shaped("HPF Cutoff", "HPF", 20, 1550, 30, 0.01, "Hz", S::HpfCutoff, kUnitHz),
      Shaped("VCF Cutoff", "VCF", 5, 30000, 4000, 0.01, "Hz", S::VcfCutoff, kUnitHz),
      Float("VCF Resonance", "VCF", 0, 1, 0.1, 0.001, ""),
      Enum("VCF Env Select", "VCF", 0, Texts(kEnvSelectTexts)),
      Enum("VCF Env Polarity", "VCF", 0, Texts(kPolarityTexts)),
      Shaped("VCF Env Amount", "VCF", 0, 9.1168, 0, 0.001, "oct", S::VcfEnvAmount),
      Shaped("VCF LFO Amount", "VCF", 0, 5.73, 0, 0.001, "oct", S::VcfLfoAmount),
      Float("VCF Key Follow", "VCF", 0, 1, 0, 0.001, ""),
      Shaped("VCA Level", "VCA", 0, 1, 1, 0.001, "", S::VcaLevel),
      Shaped("VCA LFO Amount", "VCA", 0, 1, 0, 0.001, "", S::VcaLfoAmount),
      Shaped("ENV1 Attack", "ENV1", 2, 20352.1, 10, 0.1, "ms", S::Env1Attack),
      Shaped("ENV1 Decay", "ENV1", 0.1, 10000, 200, 0.1, "ms", S::Env1Decay),
      Shaped("ENV1 Sustain", "ENV1", 0, 1, 0.7, 0.001, "", S::EnvSustain),
      Shaped("ENV1 Release", "ENV1", 0.1, 10000, 300, 0.1, "ms", S::Env1Release),
      Float("ENV1 Key Follow", "ENV1", 0, 1, 0, 0.001, ""),
      Enum("ENV1 Dynamics", "ENV1", 0, Texts(kOnOffTexts)),
      Shaped("ENV2 Attack", "ENV2", 2, 20352.1, 10, 0.1, "ms", S::Env2Attack),
      Shaped("ENV2 Decay", "ENV2", 0.1, 20000, 200, 0.1, "ms", S::Env2Decay),
      Shaped("ENV2 Sustain", "ENV2", 0, 1, 0.7, 0.001, "", S::EnvSustain),
      Shaped("ENV2 Release", "ENV2", 0.1, 20000, 300, 0.1, "ms", S::Env2Release),
      Float("ENV2 Key Follow", "ENV2", 0, 1, 0, 0.001, ""),
      Enum("ENV2 Dynamics", "ENV2", 0, Texts(kOnOffTexts)),
      Shaped("LFO Rate", "LFO", 0.02, 65.11, 5, 0.01, "Hz", S::Lfo1Rate),
      Enum("LFO Wave", "LFO", 0, Texts(kLfoWaveTexts)),
      Shaped("LFO Delay", "LFO", 0, 3955, 0, 0.1, "ms", S::Lfo1Delay),
      Shaped("VCO Mod LFO", "VCO Mod", 0, 61, 0, 0.001, "st", S::VcoModLfo),
      Shaped("VCO Mod ENV1", "VCO Mod", 0, 24.06, 0, 0.001, "st", S::VcoModEnv),
      Shaped("Pulse Width", "PWM", 0, 50, 50, 0.1, "%", S::PulseWidth),
      Shaped("PWM Amount", "PWM", 0, 1, 0, 0.001, "", S::PwmAmount),
      Enum("PWM Source", "PWM", 1, Texts(kPwmSourceTexts)),
      Enum("PWM Polarity", "PWM", 0, Texts(kPolarityTexts)),
      Float("Cross Mod", "XMod", 0, 1, 0, 0.001, ""),
      Float("Cross Mod ENV1", "XMod", 0, 1, 0, 0.001, ""),
      Enum("Cross Mod Polarity", "XMod", 0, Texts(kPolarityTexts)),
      Enum("VCO Sync", "Sync", 0, Texts(kVcoSyncTexts)),
      Shaped("Dynamics Time", "Dynamics", 0, 1, 0, 0.001, "", S::DynamicsTime),
      Float("Dynamics Level", "Dynamics", 0, 1, 0.7, 0.001, ""),
      Enum("ENV Reset", "Dynamics", 0, Texts(kOnOffTexts)),
  }};
}

// Takes two ints; a format with a single %d ignores b. Output longer than 63 bytes is cut.
std::string Format(const char* format, int a, int b = 0) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, a, b);  // integers only: no locale involved
  return buf;
}

// Fill order matters twice. The lower patch copies read OctaveShift..LFO2Mode, and the controller
// loop reads the names of all synth parameters, so both run after those entries are set.
std::array<ParamDescriptor, kNumParams> BuildCatalog() {
  std::array<ParamDescriptor, kNumParams> t;

  t[MasterVolume] = Gain("Master", "", -30, 0, -12, 0.5);
  t[MasterTune] = Float("Tune", "Master", -100, 100, 0, 0.1, "cents");
  t[MasterDynamicsSens] = Float("Dynamics Sens", "Master", 0, 1, 1, 0.001, "");
  t[KeyMode] = Enum("Key Mode", "Patch", 0, Texts(kKeyModeTexts));
  t[SplitPoint] = Float("Split Point", "Patch", 21, 108, 60, 1, "note");
  t[Balance] = Shaped("Balance", "Patch", 0, 1, 0.5, 0.001, "", ShapeId::Balance);
  t[OctaveShift] = Enum("Octave Shift", "Patch", 2, Texts(kOctaveShiftTexts));
  t[AssignMode] = Enum("Assign Mode", "Patch", 3, Texts(kAssignModeTexts));
  t[UnisonDetune] = Float("Unison Detune", "Patch", 0, 1, 0, 0.001, "");
  t[HoldMode] = Enum("Hold", "Patch", 0, Texts(kHoldTexts));
  t[PortamentoTime] = Shaped("Portamento", "Patch", 0, 2645, 0, 0.1, "ms", ShapeId::GlideTime);
  t[BendRange] = Float("Bend Range", "Patch", 0, 12.5, 2, 0.1, "st");
  t[VCO1BendMode] = Enum("VCO1 Bend", "Patch", 1, Texts(kBendModeTexts));
  t[VCO2BendMode] = Enum("VCO2 Bend", "Patch", 1, Texts(kBendModeTexts));
  t[AftertouchSensitivity] = Float("AT Sens", "Patch", 0, 1, 0, 0.001, "");
  t[LFO2Rate] = Shaped("LFO2 Rate", "Patch", 0.016, 16, 1, 0.001, "Hz", ShapeId::Lfo2Rate, kUnitHz);
  t[LFO2Mode] = Enum("AT Mode", "Patch", 0, Texts(kAtModeTexts));

  // Each part gets its own copy, with the word on both name and group: "VCF Cutoff" in "VCF"
  // becomes "Upper VCF Cutoff" in "Upper VCF".
  const auto tone = ToneRows();
  for (int part = 0; part < 2; ++part) {
    const std::string word = part == 0 ? "Upper " : "Lower ";
    const int base = part == 0 ? kUpperToneBase : kLowerToneBase;
    for (int o = 0; o < kToneParamCount; ++o) {
      ParamDescriptor d = tone[o];
      d.name = word + d.name;
      d.group = word + d.group;
      t[base + o] = d;
    }
  }

  t[GlobalOversampling] = Enum("Oversampling", "Settings", 0, Texts(kOversamplingTexts));
  t[GlobalPolyphony] = Enum("Polyphony", "Settings", 0, Texts(kPolyphonyTexts));
  // Enum and Float get an empty name here, and it is formatted afterwards. Slot numbers in names
  // are one-based and value numbers zero-based: s = 0, p = 3 gives "FX 1 P3".
  for (int s = 0; s < kNumEffectSlots; ++s) {
    t[SlotTypeIndex(s)] = Enum("", "Effects", 0, Texts(kEffectTypeTexts));
    t[SlotTypeIndex(s)].name = Format("FX %d Type", s + 1);
    for (int p = 0; p < kSlotValueCount; ++p) {
      t[SlotValueIndex(s, p)] = Float("", "Effects", 0, 1, 0, 0.001, "");
      t[SlotValueIndex(s, p)].name = Format("FX %d P%d", s + 1, p);
    }
    // Bypass uses the Off/On order, so value 0 is "Off". It sits in "Settings", not "Effects".
    t[SlotBypassIndex(s)] = Enum("", "Settings", 0, Texts(kOffOnTexts));
    t[SlotBypassIndex(s)].name = Format("FX %d Bypass", s + 1);
  }
  t[EffectChainLock] = Enum("FX Chain Lock", "Settings", 0, Texts(kOffOnTexts));
  t[PatchVolume] = Gain("Patch Volume", "", -12, 12, 0, 0.5);
  t[StereoMode] = Enum("Stereo", "Patch", 0, Texts(kStereoTexts));

  // Copies each upper patch entry to its index plus kLowerPatchOffset. The copy keeps range, texts
  // and flags and differs only by the "Lower " prefix on the name.
  for (int i = OctaveShift; i <= LFO2Mode; ++i) {
    ParamDescriptor d = t[i];
    d.name = "Lower " + d.name;
    t[i + kLowerPatchOffset] = d;  // group stays "Patch"
  }

  // Each division entry goes through SyncDiv, so these are the only descriptors declared by the
  // sync-division path.
  t[LFO1SyncOn] = Enum("Upper LFO Sync", "Upper LFO", 0, Texts(kOffOnTexts));
  t[LFO1SyncDiv] = SyncDiv("Upper LFO Sync Div", "Upper LFO");
  t[LowerLFO1SyncOn] = Enum("Lower LFO Sync", "Lower LFO", 0, Texts(kOffOnTexts));
  t[LowerLFO1SyncDiv] = SyncDiv("Lower LFO Sync Div", "Lower LFO");
  t[LFO2SyncOn] = Enum("LFO2 Sync", "Patch", 0, Texts(kOffOnTexts));
  t[LFO2SyncDiv] = SyncDiv("LFO2 Sync Div", "Patch");
  t[LowerLFO2SyncOn] = Enum("Lower LFO2 Sync", "Patch", 0, Texts(kOffOnTexts));
  t[LowerLFO2SyncDiv] = SyncDiv("Lower LFO2 Sync Div", "Patch");

  // Entry CcAssignIndex(i) is a float from -1 to 127 in whole steps, default -1, named after entry
  // i: "Tune" gives "CC Map: Tune". Its flags are replaced by ParamFlagCannotAutomate alone, so it
  // is not stepped.
  for (int i = 0; i < kNumSynthParams; ++i) {
    ParamDescriptor d = Float("", "MIDI Learn", -1, 127, -1, 1, "");
    d.name = "CC Map: " + t[i].name;
    d.flags = iplug::ParamFlagCannotAutomate;
    t[CcAssignIndex(i)] = d;
  }
  return t;
}

}  // namespace

// These rows are built apart from the catalog's and keep names without the part word. The unsigned
// cast sends a negative offset, such as -1, to a huge value, so it fails the bound.
const ParamDescriptor& GetToneDescriptor(int offset) {
  static const std::array<ParamDescriptor, kToneParamCount> rows = ToneRows();
  static const ParamDescriptor none{};
  if (static_cast<unsigned>(offset) >= static_cast<unsigned>(kToneParamCount)) return none;
  return rows[static_cast<size_t>(offset)];
}

// C++ runs a function-local static's initialization once, even with concurrent first callers.
// Negative indices fail the bound through the unsigned cast.
const ParamDescriptor& GetParamDescriptor(int index) {
  static const std::array<ParamDescriptor, kNumParams> catalog = BuildCatalog();
  static const ParamDescriptor none{};
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(kNumParams)) return none;
  return catalog[static_cast<size_t>(index)];
}

}  // namespace mv7::params
