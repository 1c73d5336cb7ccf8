// IParam: declaration, snapping and clamping, the normalised conversions, the description.
#include "params/IParam.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

using iplug::IParam;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Declares a five-entry enum whose default is 3, giving the range 0..4. Several tests below share
// this helper.
IParam& FiveWayEnum(IParam& p) {
  p.DefineEnum("Assign", 3, 5, "", 0, "Patch", {"A", "B", "C", "D", "E"});
  return p;
}

}  // namespace

// A parameter that has never been declared has a default shape, no texts and an empty name.
TEST(IParam, DefaultConstructedIsEmptyLinearUnitRange) {
  IParam p;
  EXPECT_EQ(p.Type(), iplug::kTypeNone);
  EXPECT_EQ(p.Unit(), 21);
  EXPECT_EQ(p.Value(), 0.0);
  EXPECT_EQ(p.MinValue(), 0.0);
  EXPECT_EQ(p.MaxValue(), 1.0);
  EXPECT_EQ(p.Step(), 1.0);
  EXPECT_EQ(p.GetShape().DisplayKind(), 0);
  EXPECT_EQ(p.NDisplayTexts(), 0);
  EXPECT_STREQ(p.Name(), "");
}

TEST(IParam, EnumSnapsHalvesAwayFromZeroAndNormalisesByIndex) {
  IParam p;
  FiveWayEnum(p);
  EXPECT_EQ(p.Type(), iplug::kTypeEnum);
  EXPECT_TRUE(p.Flags() & iplug::ParamFlagStepped);
  EXPECT_EQ(p.MaxValue(), 4.0);
  EXPECT_EQ(p.Value(), 3.0);
  EXPECT_EQ(p.ValueFromNormalized(0.62), 2.0);  // round(2.48)
  // Index 2 of the range 0..4 normalises to 2 / 4 = 0.5.
  EXPECT_EQ(p.NormalizeValue(2.0), 0.5);
  // Halves round away from zero: 2.5 becomes 3 and 1.5 becomes 2.
  EXPECT_EQ(p.ClampValue(2.5), 3.0);
  EXPECT_EQ(p.ClampValue(1.5), 2.0);
  EXPECT_EQ(p.ClampValue(-0.4), 0.0);
  EXPECT_FALSE(std::signbit(p.ClampValue(-0.4)));  // no "-0" reaches a document
  ASSERT_EQ(p.NDisplayTexts(), 5);
  EXPECT_STREQ(p.DisplayTextAt(4)->text, "E");
  EXPECT_EQ(p.DisplayTextAt(4)->value, 4.0);
  EXPECT_STREQ(p.DisplayTextForValue(1.0), "B");
  // Index 5 lies one past the last of the five texts.
  EXPECT_EQ(p.DisplayTextAt(5), nullptr);
}

TEST(IParam, FloatIsNeverSnappedWhateverItsStep) {
  IParam split;
  // This parameter has a whole-number step, but Define makes it a float, so 60.4 keeps its
  // fraction. Only the enum path snaps.
  split.Define("Split Point", 60, 21, 108, 1, "note", 0, "Patch");
  EXPECT_EQ(split.Type(), iplug::kTypeFloat);
  EXPECT_EQ(split.ClampValue(60.4), 60.4);

  IParam unit;
  unit.Define("Amount", 0, 0, 1, 0.001);
  EXPECT_EQ(unit.ClampValue(2.5), 1.0);
}

// Snap first, then limit: both ends hold for stepped and continuous parameters, including
// infinities and a max that is not a step multiple.
TEST(IParam, ClampHoldsBothEnds) {
  IParam bend;
  // The maximum 12.5 is deliberately not a multiple of the step, for both parameters in this test.
  bend.Define("Bend", 2, 0, 12.5, 0.1, "st");
  IParam stepped;
  stepped.Define("Stepped", 0, -1, 2.5, 1, "", iplug::ParamFlagStepped);
  for (IParam* p : {&bend, &stepped}) {
    SCOPED_TRACE(p->Name());
    EXPECT_EQ(p->ClampValue(-1e300), p->MinValue());
    EXPECT_EQ(p->ClampValue(1e300), p->MaxValue());
    EXPECT_EQ(p->ClampValue(-kInf), p->MinValue());
    EXPECT_EQ(p->ClampValue(kInf), p->MaxValue());
    // NormalizeValue limits its result to 0..1, however far outside the range the input lies.
    EXPECT_EQ(p->NormalizeValue(-1e9), 0.0);
    EXPECT_EQ(p->NormalizeValue(1e9), 1.0);
  }
  // 2.4 snaps to 2; 2.6 snaps to 3, past max 2.5, and is limited to 2.5.
  EXPECT_EQ(stepped.ClampValue(2.4), 2.0);
  EXPECT_EQ(stepped.ClampValue(2.6), 2.5);
  // -1.4 snaps to -1, which is exactly the minimum.
  EXPECT_EQ(stepped.ClampValue(-1.4), -1.0);
}

TEST(IParam, NaNKeepsTheCurrentValue) {
  IParam p;
  p.Define("Tune", 0, -100, 100, 0.1, "cents");
  p.Set(37.5);
  EXPECT_EQ(p.ClampValue(kNaN), 37.5);
  p.Set(kNaN);
  EXPECT_EQ(p.Value(), 37.5);
  p.SetNormalized(kNaN);  // the linear shape hands the NaN on; the clamp stops it
  EXPECT_EQ(p.Value(), 37.5);
  // NormalizeValue treats NaN as the current value, so it returns the current normalised position.
  EXPECT_EQ(p.NormalizeValue(kNaN), p.NormalizedValue());

  IParam e;
  FiveWayEnum(e);
  e.Set(1);
  e.SetNormalized(kNaN);
  EXPECT_EQ(e.Value(), 1.0);
}

TEST(IParam, DefineWidensACollapsedRangeToOneStep) {
  IParam p;
  // A range whose minimum equals its maximum is widened to min + step, which here is 0 + 0.5.
  p.Define("Zero", 0, 0, 0, 0.5);
  EXPECT_EQ(p.MaxValue(), 0.5);
  EXPECT_EQ(p.MinValue(), 0.0);
}

TEST(IParam, DisplayPrecisionFollowsTheStep) {
  const struct {
    double step;
    int decimals;
  } cases[] = {{1, 0}, {0.5, 1}, {0.1, 1}, {0.01, 2}, {0.001, 3}, {1e-9, 6}};
  for (const auto& c : cases) {
    IParam p;
    p.Define("P", 0, 0, 10, c.step);
    EXPECT_EQ(p.DisplayPrecision(), c.decimals) << "step " << c.step;
  }
}

TEST(IParam, DefaultIsClampedIntoTheValueAndNormalised) {
  IParam gain;
  gain.DefineGain("Master", -12, -30, 0, 0.5);
  EXPECT_STREQ(gain.Label(), "dB");
  EXPECT_EQ(gain.Unit(), 4);
  EXPECT_EQ(gain.Value(), -12.0);
  // The default -12 on the range -30..0 normalises to 18 / 30 = 0.6.
  EXPECT_DOUBLE_EQ(gain.DefaultValue(true), 0.6);

  IParam outside;
  // A default of 5 lies above the maximum 1. The value is clamped to 1, and the normalised default
  // is taken from the clamped value.
  outside.Define("P", 5, 0, 1, 0.001);
  EXPECT_EQ(outside.Value(), 1.0);
  EXPECT_EQ(outside.DefaultValue(), 5.0);  // the declared default is kept as declared
  EXPECT_EQ(outside.DefaultValue(true), 1.0);
}

TEST(IParam, RedeclaringReplacesEverything) {
  IParam p;
  FiveWayEnum(p);
  p.Set(4);
  // The second declaration resets the value to its own default and replaces the five texts with
  // two.
  p.DefineEnum("Mode", 0, 2, "", 0, "G", {"X", "Y"});
  EXPECT_EQ(p.Value(), 0.0);
  EXPECT_EQ(p.MaxValue(), 1.0);
  ASSERT_EQ(p.NDisplayTexts(), 2);
  EXPECT_STREQ(p.DisplayTextAt(1)->text, "Y");
}

TEST(IParam, EnumWithoutTextsLeavesThemToTheCaller) {
  IParam p;
  p.DefineEnum("Div", 8, 22, "", 0, "G", {});
  EXPECT_EQ(p.NDisplayTexts(), 0);
  p.AddDisplayText(0, "a text far longer than thirty-one bytes, cut");
  // AddDisplayText stores at most 31 bytes of text.
  EXPECT_EQ(std::string(p.DisplayTextAt(0)->text).size(), 31u);
}

TEST(IParam, JsonDescriptionOfAnEnum) {
  IParam p;
  p.DefineEnum("Key Mode", 0, 4, "", 0, "Patch", {"Whole", "Split-2", "Split-1", "Dual"});
  std::string out;
  p.AppendJsonDescription(out, 3);
  // The description of a single parameter has no default_normalized; only the schema dump adds
  // that field. A four-entry enum has max 3.
  EXPECT_EQ(out,
            "{\"id\":3, \"name\":\"Key Mode\", \"type\":\"enum\", \"min\":0.000000, "
            "\"max\":3.000000, \"default\":0.000000, \"display_type\":0, \"rate\":\"control\"}");
}

TEST(IParam, JsonDescriptionWithoutTypeAndWithNegativeNumbers) {
  IParam p;
  std::string out = "prefix ";
  // Text is appended to whatever the string already holds. A parameter with no type omits the
  // "type" field entirely.
  p.AppendJsonDescription(out, 0);
  EXPECT_EQ(out,
            "prefix {\"id\":0, \"name\":\"\", \"min\":0.000000, \"max\":1.000000, "
            "\"default\":0.000000, \"display_type\":0, \"rate\":\"control\"}");

  IParam tune;
  tune.Define("Tune", -0.25, -100, 100, 0.1);
  out.clear();
  tune.AppendJsonDescription(out, 1);
  // Negative numbers keep their sign and the six-decimal form.
  EXPECT_NE(out.find("\"min\":-100.000000, \"max\":100.000000, \"default\":-0.250000"), std::string::npos)
      << out;
}
