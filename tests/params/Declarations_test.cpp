// The declared parameters: names, groups, kinds, texts, flags and units at the places a
// slipped row would show.
#include "params/ParamDeclarations.h"

#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "DeclaredParams.h"
#include "params/ParamSpec.h"

using namespace mv7::params;
using mv7::params::test::DeclaredParams;

// Indices sit on block edges, so one slipped row moves a name or group away from its expected
// index.
TEST(ParamDeclarations, NamesAndGroupsAtTheListedIndices) {
  const auto& p = DeclaredParams();
  // The upper tone block's first entry is at 17 and the lower one's at 66, 49 apart; later tests
  // reach the lower copy of a tone parameter by adding 49.
  const struct {
    int index;
    const char* name;
    const char* group;
  } cases[] = {
      {0, "Master", ""},
      {1, "Tune", "Master"},
      {3, "Key Mode", "Patch"},
      {16, "AT Mode", "Patch"},
      {17, "Upper Reserved", "Upper Reserved"},
      {28, "Upper HPF Cutoff", "Upper HPF"},
      {29, "Upper VCF Cutoff", "Upper VCF"},
      {36, "Upper VCA Level", "Upper VCA"},
      {50, "Upper LFO Rate", "Upper LFO"},
      {65, "Upper ENV Reset", "Upper Dynamics"},
      {66, "Lower Reserved", "Lower Reserved"},
      {87, "Lower ENV1 Attack", "Lower ENV1"},
      {114, "Lower ENV Reset", "Lower Dynamics"},
      {115, "Oversampling", "Settings"},
      {116, "Polyphony", "Settings"},
      {117, "FX 1 Type", "Effects"},
      {118, "FX 1 P0", "Effects"},
      {143, "FX 3 P7", "Effects"},
      {161, "FX 5 P7", "Effects"},
      {162, "FX Chain Lock", "Settings"},
      {163, "FX 1 Bypass", "Settings"},
      {167, "FX 5 Bypass", "Settings"},
      {168, "Patch Volume", ""},
      {169, "Stereo", "Patch"},
      {170, "Lower Octave Shift", "Patch"},
      {174, "Lower Portamento", "Patch"},
      {180, "Lower AT Mode", "Patch"},
      {181, "Upper LFO Sync", "Upper LFO"},
      {184, "Lower LFO Sync Div", "Lower LFO"},
      {186, "LFO2 Sync Div", "Patch"},
      {188, "Lower LFO2 Sync Div", "Patch"},
      {189, "CC Map: Master", "MIDI Learn"},
      {189 + 29, "CC Map: Upper VCF Cutoff", "MIDI Learn"},
      {189 + 141, "CC Map: FX 3 P5", "MIDI Learn"},
      {357, "CC Map: Patch Volume", "MIDI Learn"},
      {377, "CC Map: Lower LFO2 Sync Div", "MIDI Learn"},
  };
  // The index is streamed with each failure so that a slipped row can be located.
  for (const auto& c : cases) {
    EXPECT_STREQ(p[c.index].Name(), c.name) << "index " << c.index;
    EXPECT_STREQ(p[c.index].Group(), c.group) << "index " << c.index;
  }
}

// Names go into JSON unescaped, so none may hold a quote, a backslash or a control byte;
// none is longer than 32 characters, and all are distinct.
TEST(ParamDeclarations, NamesAreSafeForUnescapedJson) {
  const auto& p = DeclaredParams();
  std::set<std::string> seen;
  size_t longest = 0;
  // Every declared parameter is checked, so a new name must keep to these rules too.
  for (int i = 0; i < kNumParams; ++i) {
    const std::string name = p[i].Name();
    EXPECT_FALSE(name.empty()) << i;
    // Only printable ASCII from 0x20 to 0x7E passes, with the quote and backslash excluded.
    for (unsigned char c : name) EXPECT_TRUE(c != '"' && c != '\\' && c >= 0x20 && c < 0x7f) << i;
    // Groups and labels are only checked for quotes and backslashes, and they may be empty.
    for (const char* text : {p[i].Group(), p[i].Label()})
      for (const char* c = text; *c; ++c) EXPECT_TRUE(*c != '"' && *c != '\\') << i;
    // set::insert returns false in second for a name that is already there, which flags a
    // duplicate.
    EXPECT_TRUE(seen.insert(name).second) << "duplicate " << name;
    longest = std::max(longest, name.size());
  }
  // The longest name must be exactly 32 characters; the name checked next is one such name: 8 for
  // the prefix, plus 24.
  EXPECT_EQ(longest, 32u);
  EXPECT_STREQ(p[189 + 19].Name(), "CC Map: Upper VCO Key Follow Sel");
}

TEST(ParamDeclarations, KindsFlagsAndUnits) {
  const auto& p = DeclaredParams();
  for (int i = 0; i < kNumParams; ++i) {
    SCOPED_TRACE(p[i].Name());
    // Each parameter is either a choice or a float, and only choices are stepped.
    const bool isEnum = p[i].Type() == iplug::kTypeEnum;
    EXPECT_TRUE(isEnum || p[i].Type() == iplug::kTypeFloat);
    EXPECT_EQ(p[i].Stepped(), isEnum);
    if (isEnum) {
      EXPECT_EQ(p[i].MinValue(), 0);
      EXPECT_EQ(p[i].Step(), 1);
      // A choice runs from 0 to its maximum with one text per value; AssignMode, for example,
      // spans 0..4, which needs 5 texts.
      EXPECT_EQ(p[i].NDisplayTexts(), static_cast<int>(p[i].MaxValue()) + 1);
    }
    // The selector in both tone blocks and every CC map entry are kept out of host automation.
    const bool cannotAutomate = i == RevSelect || i == RevSelect + kToneParamCount || i >= kCcAssignBase;
    EXPECT_EQ(p[i].CanAutomate(), !cannotAutomate);
    // Unit 21 is expected by default; the volumes and the listed rates and cutoffs carry their own
    // unit values.
    int unit = 21;
    if (i == MasterVolume || i == PatchVolume) unit = 4;
    if (i == LFO2Rate || i == LowerLFO2Rate || i == HPFCutoff || i == VCFCutoff ||
        i == HPFCutoff + kToneParamCount || i == VCFCutoff + kToneParamCount)
      unit = 12;
    EXPECT_EQ(p[i].Unit(), unit);
  }
}

TEST(ParamDeclarations, RangesDefaultsStepsAndLabelsSpotChecks) {
  const auto& p = DeclaredParams();
  // Rows mix upper and lower tone entries, the latter at +49, to catch a range copied into the
  // wrong block.
  const struct {
    int index;
    double min, max, def, step;
    const char* label;
  } cases[] = {
      {MasterVolume, -30, 0, -12, 0.5, "dB"},
      {MasterTune, -100, 100, 0, 0.1, "cents"},
      {SplitPoint, 21, 108, 60, 1, "note"},
      {PortamentoTime, 0, 2645, 0, 0.1, "ms"},
      {BendRange, 0, 12.5, 2, 0.1, "st"},
      {LFO2Rate, 0.016, 16, 1, 0.001, "Hz"},
      {VCO2FineTune, -50, 50, 0, 0.1, "cents"},
      {HPFCutoff, 20, 1550, 30, 0.01, "Hz"},
      {VCFCutoff + 49, 5, 30000, 4000, 0.01, "Hz"},
      {VCFEnvAmount, 0, 9.1168, 0, 0.001, "oct"},
      {Env1Attack, 2, 20352.1, 10, 0.1, "ms"},
      {Env2Decay + 49, 0.1, 20000, 200, 0.1, "ms"},
      {LFO1Rate, 0.02, 65.11, 5, 0.01, "Hz"},
      {LFO1Delay, 0, 3955, 0, 0.1, "ms"},
      {VCOModLFOAmount, 0, 61, 0, 0.001, "st"},
      {PulseWidth, 0, 50, 50, 0.1, "%"},
      {DynamicsLevel, 0, 1, 0.7, 0.001, ""},
      {PatchVolume, -12, 12, 0, 0.5, "dB"},
      {LowerBendRange, 0, 12.5, 2, 0.1, "st"},
      {AssignMode, 0, 4, 3, 1, ""},
      {LowerAssignMode, 0, 4, 3, 1, ""},
      {VCO2Range, 0, 6, 3, 1, ""},
      {PWMSource + 49, 0, 2, 1, 1, ""},
      {LFO1SyncDiv, 0, 21, 8, 1, ""},
      {Slot5Type, 0, 15, 0, 1, ""},
      {CcAssignIndex(100), -1, 127, -1, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(p[c.index].Name());
    EXPECT_EQ(p[c.index].MinValue(), c.min);
    EXPECT_EQ(p[c.index].MaxValue(), c.max);
    EXPECT_EQ(p[c.index].DefaultValue(), c.def);
    // A freshly declared parameter holds its default value.
    EXPECT_EQ(p[c.index].Value(), c.def);
    EXPECT_EQ(p[c.index].Step(), c.step);
    EXPECT_STREQ(p[c.index].Label(), c.label);
  }
  // A CC map entry has step 1, yet ClampValue keeps 60.4 inside -1..127 without rounding it to the
  // step.
  EXPECT_EQ(p[CcAssignIndex(5)].ClampValue(60.4), 60.4);  // not snapped to its step
}

TEST(ParamDeclarations, ChoiceTexts) {
  const auto& p = DeclaredParams();
  // Renders the display text the parameter gives for a raw choice value.
  auto text = [&](int index, int value) { return std::string(p[index].DisplayTextForValue(value)); };
  EXPECT_EQ(text(KeyMode, 2), "Split-1");
  EXPECT_EQ(text(OctaveShift, 2), "Norm");
  EXPECT_EQ(text(AssignMode, 3), "Poly-1");
  EXPECT_EQ(text(HoldMode, 0), "MIDI");
  EXPECT_EQ(text(VCO1Range, 0), "32'");
  EXPECT_EQ(text(VCO2Range + 49, 6), "HI");
  EXPECT_EQ(text(VCO2Wave, 3), "Noise");
  EXPECT_EQ(text(VCO1Wave, 3), "Square");
  EXPECT_EQ(text(Env1DynamicsOn, 0), "On");  // tone switches: "On" first
  EXPECT_EQ(text(EGReset + 49, 1), "Off");
  EXPECT_EQ(text(EffectChainLock, 0), "Off");  // settings switches: "Off" first
  EXPECT_EQ(text(LFO2SyncOn, 1), "On");
  EXPECT_EQ(text(LFO1Wave, 4), "Random");
  EXPECT_EQ(text(VCOSync, 1), "1->2");
  EXPECT_EQ(text(GlobalPolyphony, 4), "24");
  EXPECT_EQ(text(StereoMode, 1), "Separate");
  EXPECT_EQ(text(Slot2Type, 12), "Arpeggiator");
  EXPECT_EQ(text(Slot2Type, 15), "(reserved)");
  EXPECT_EQ(text(RevSelect, 1), "Reserved");
  // The four sync-division parameters share one 22-entry list, from 0 to 21.
  for (int i : {LFO1SyncDiv, LowerLFO1SyncDiv, LFO2SyncDiv, LowerLFO2SyncDiv}) {
    EXPECT_EQ(text(i, 0), "8/1");
    EXPECT_EQ(text(i, 7), "1/2T");
    EXPECT_EQ(text(i, 8), "1/4");
    EXPECT_EQ(text(i, 21), "1/64T");
  }
}

// The lower patch block is the upper one under another name.
TEST(ParamDeclarations, LowerPatchBlockCopiesTheUpper) {
  // Each upper patch parameter from OctaveShift to LFO2Mode is paired with the entry
  // kLowerPatchOffset further on.
  const auto& p = DeclaredParams();
  for (int i = OctaveShift; i <= LFO2Mode; ++i) {
    const auto& up = p[i];
    const auto& lo = p[i + kLowerPatchOffset];
    EXPECT_EQ(std::string("Lower ") + up.Name(), lo.Name());
    EXPECT_STREQ(lo.Group(), "Patch");
    EXPECT_EQ(up.Type(), lo.Type());
    EXPECT_EQ(up.DefaultValue(), lo.DefaultValue());
    EXPECT_EQ(up.Step(), lo.Step());
    EXPECT_EQ(up.Unit(), lo.Unit());
    EXPECT_EQ(up.GetShape().DisplayKind(), lo.GetShape().DisplayKind());
    EXPECT_EQ(up.NDisplayTexts(), lo.NDisplayTexts());
    // Equal values at one normalized point show that the ranges and shapes match, not just the
    // defaults.
    EXPECT_EQ(up.ValueFromNormalized(0.3), lo.ValueFromNormalized(0.3));
  }
}

// Declaring one part's tone block writes only into that block's slots of the vector.
TEST(ParamDeclarations, ToneParamsTakeThePartWord) {
  std::vector<iplug::IParam> params(kNumParams);
  DeclareToneParams(params, kLowerToneBase, "Lower");
  EXPECT_STREQ(params[kLowerToneBase + 12].Name(), "Lower VCF Cutoff");
  EXPECT_STREQ(params[kLowerToneBase + 12].Group(), "Lower VCF");
  EXPECT_EQ(params[kLowerToneBase + 12].DefaultValue(), 4000);
  // An IParam that has never been declared keeps the type kTypeNone, which shows the upper block
  // was left alone.
  EXPECT_EQ(params[kUpperToneBase].Type(), iplug::kTypeNone);  // the other part untouched
}

// A sync division starts at 8 of the range 0..21, so its normalized value is 8/21, and it has 22
// texts.
TEST(ParamDeclarations, SyncDivisionDeclaration) {
  iplug::IParam p;
  DeclareSyncDivParam(p, "Upper LFO Sync Div", "Upper LFO");
  EXPECT_EQ(p.Value(), 8);
  EXPECT_DOUBLE_EQ(p.NormalizedValue(), 8.0 / 21.0);
  EXPECT_EQ(p.NDisplayTexts(), 22);
}
