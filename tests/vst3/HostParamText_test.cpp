// The texts a host shows for a parameter and the parsing of typed text: the formatting rules
// on small hand-made parameters, the C-locale rule, and a round trip over every declared
// parameter of the instrument.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "params/ParamDeclarations.h"
#include "vst3/HostParamText.h"

namespace {

using iplug::IParam;

std::unique_ptr<IParam> Float(int precisionStep10 = 2, int flags = 0, const char* label = "") {
  auto p = std::make_unique<IParam>();
  p->Define("F", 0.0, -10.0, 10.0, std::pow(10.0, -precisionStep10), label, flags, "Group A");
  return p;
}

std::unique_ptr<IParam> Choices() {
  auto p = std::make_unique<IParam>();
  p->DefineEnum("Mode", 0, 4, "steps", 0, "Group B", {"Whole", "Split-2", "Split-1", "Dual"});
  return p;
}

struct NumberCase {
  const char* what;
  int decimals;
  int flags;
  double value;
  const char* text;
};

TEST(HostParamText, FormatsNumbersByPrecisionAndFlags) {
  const NumberCase cases[] = {
      {"precision 2", 2, 0, 0.5, "0.50"},
      {"sign shown", 2, iplug::ParamFlagSignDisplay, 0.5, "+0.50"},
      {"no sign on zero", 2, iplug::ParamFlagSignDisplay, 0.0, "0.00"},
      {"negative keeps its sign", 2, iplug::ParamFlagSignDisplay, -0.5, "-0.50"},
      {"minus zero shows as zero", 1, 0, -0.0, "0.0"},
      {"a negative value that rounds to zero shows as zero", 1, 0, -0.04, "0.0"},
      {"... also with two decimals", 2, 0, -0.004, "0.00"},
      {"... and with the sign shown", 1, iplug::ParamFlagSignDisplay, -0.04, "0.0"},
      {"a positive one with the sign shown", 1, iplug::ParamFlagSignDisplay, 0.04, "0.0"},
      {"a negated small value", 1, iplug::ParamFlagNegateDisplay, 0.04, "0.0"},
      {"a value that does not round to zero keeps its sign", 1, 0, -0.05, "-0.1"},
      {"negated display", 2, iplug::ParamFlagNegateDisplay, 0.25, "-0.25"},
      {"negated zero is zero", 1, iplug::ParamFlagNegateDisplay, 0.0, "0.0"},
      {"precision 0 rounds half away from zero", 0, 0, 2.5, "3"},
      {"precision 0 rounds half away from zero (negative)", 0, 0, -2.5, "-3"},
      {"precision 0 ignores the sign flag", 0, iplug::ParamFlagSignDisplay, 4.0, "4"},
  };
  for (const NumberCase& c : cases) {
    auto p = Float(c.decimals, c.flags);
    ASSERT_EQ(p->DisplayPrecision(), c.decimals) << c.what;
    EXPECT_EQ(iplug::FormatDisplayText(*p, c.value, false), c.text) << c.what;
  }
}

TEST(HostParamText, NormalisedValuesGoThroughTheShape) {
  auto p = Float(1);
  EXPECT_EQ(iplug::FormatDisplayText(*p, 0.75, true), "5.0");  // -10 + 0.75 * 20
  EXPECT_EQ(iplug::FormatDisplayText(*p, 1.5, true), "10.0");  // clamped to the range
}

TEST(HostParamText, NumbersIgnoreTheUserLocale) {
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
    GTEST_SKIP() << "de_DE.UTF-8 is not installed (tools/deps makes it)";
  auto p = Float(2);
  const std::string shown = iplug::FormatDisplayText(*p, 1.25, false);
  const double parsed = iplug::ParseText(*p, "1.25");
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(shown, "1.25");
  EXPECT_DOUBLE_EQ(parsed, 1.25);
}

TEST(HostParamText, ChoicesShowAndParseTheirTexts) {
  auto p = Choices();
  EXPECT_EQ(iplug::FormatDisplayText(*p, 2.0, false), "Split-1");
  EXPECT_EQ(iplug::FormatDisplayText(*p, 2.0, false, /*useDisplayTexts=*/false), "2");
  EXPECT_DOUBLE_EQ(iplug::ParseText(*p, "Split-1"), 2.0);
  EXPECT_DOUBLE_EQ(iplug::ParseText(*p, "Dual"), 3.0);
  EXPECT_DOUBLE_EQ(iplug::ParseText(*p, "split-1"), 0.0) << "exact, case-sensitive";
  EXPECT_DOUBLE_EQ(iplug::ParseText(*p, "3"), 0.0) << "a choice's unknown text is 0, not a number";
  double value = -1.0;
  EXPECT_TRUE(iplug::LookupDisplayText(*p, "Dual", value));
  EXPECT_DOUBLE_EQ(value, 3.0);
  EXPECT_FALSE(iplug::LookupDisplayText(*p, "Quad", value));
  EXPECT_EQ(iplug::DisplayTextCount(*p), 4);
}

TEST(HostParamText, AnEmptyDisplayTextEndsTheSearch) {
  IParam p;
  p.Define("Level", 0.0, 0.0, 10.0, 1.0, "dB");
  p.AddDisplayText(0.0, "");
  p.AddDisplayText(0.0, "silent");
  p.AddDisplayText(10.0, "full");
  EXPECT_EQ(iplug::FormatDisplayText(p, 0.0, false), "0");
  EXPECT_EQ(iplug::FormatDisplayText(p, 10.0, false), "full");
}

TEST(HostParamText, ADisplayFunctionWritesTheWholeText) {
  IParam p;
  p.Define("Custom", 0.0, 0.0, 1.0, 0.01, "", 0, "", IParam::ShapeLinear(), iplug::kDefaultUnit,
           [](double value, std::string& text) { text = value > 0.5 ? std::string(40, 'x') : "low"; });
  EXPECT_EQ(iplug::FormatDisplayText(p, 0.2, false), "low");
  EXPECT_EQ(iplug::FormatDisplayText(p, 0.9, false), std::string(31, 'x')) << "cut to 31 bytes";
}

TEST(HostParamText, ParsesTheLeadingNumberThenSnapsAndClamps) {
  auto p = Float(1);
  EXPECT_DOUBLE_EQ(iplug::ParseText(*p, "  3.25 dB"), 3.25) << "a float is not snapped";
  EXPECT_DOUBLE_EQ(iplug::ParseText(*p, "-4"), -4.0);
  EXPECT_DOUBLE_EQ(iplug::ParseText(*p, "99"), 10.0);
  EXPECT_DOUBLE_EQ(iplug::ParseText(*p, "1e9"), 10.0);
  EXPECT_DOUBLE_EQ(iplug::ParseText(*p, "abc"), 0.0) << "no number reads as 0";
  EXPECT_DOUBLE_EQ(iplug::ParseText(*p, "nan"), 0.0);

  IParam positive;
  positive.Define("Time", 5.0, 1.0, 10.0, 0.5, "ms", iplug::ParamFlagStepped);
  EXPECT_DOUBLE_EQ(iplug::ParseText(positive, "garbage"), 1.0) << "0 clamps to the minimum";
  EXPECT_DOUBLE_EQ(iplug::ParseText(positive, "2.3"), 2.5) << "stepped: snapped";

  auto negated = Float(1, iplug::ParamFlagNegateDisplay);
  EXPECT_DOUBLE_EQ(iplug::ParseText(*negated, "-2.5"), 2.5);
  EXPECT_EQ(iplug::FormatDisplayText(*negated, iplug::ParseText(*negated, "-2.5"), false), "-2.5");
}

TEST(HostParamText, GroupAndLabel) {
  auto choices = Choices();
  auto level = Float(1, 0, "dB");
  EXPECT_EQ(iplug::GroupName(*choices), "Group B");
  EXPECT_EQ(iplug::DisplayLabel(*level), "dB");
  EXPECT_EQ(iplug::DisplayLabel(*choices), "") << "the value is shown by a text: no label";

  IParam partly;
  partly.Define("Partly", 0.0, 0.0, 3.0, 0.1, "st");
  partly.AddDisplayText(1.0, "one");
  partly.Set(1.7);  // truncated: 1, which has a text
  EXPECT_EQ(iplug::DisplayLabel(partly), "");
  partly.Set(2.0);
  EXPECT_EQ(iplug::DisplayLabel(partly), "st");
}

// Every declared parameter of the instrument: each display text parses back to its value and
// shows again as itself; a number shown for a value parses back to within the shown precision.
TEST(HostParamText, EveryDeclaredParameterRoundTrips) {
  std::vector<IParam> params(static_cast<std::size_t>(mv7::params::kNumParams));
  mv7::params::DeclareAllParams(params);
  int texts = 0;
  for (int i = 0; i < mv7::params::kNumParams; ++i) {
    const IParam& p = params[static_cast<std::size_t>(i)];
    SCOPED_TRACE(std::string("parameter ") + std::to_string(i) + " " + p.Name());
    for (int t = 0; t < p.NDisplayTexts(); ++t) {
      const IParam::DisplayText* entry = p.DisplayTextAt(t);
      if (entry->text[0] == '\0') continue;
      ++texts;
      double value = 0.0;
      ASSERT_TRUE(iplug::LookupDisplayText(p, entry->text, value));
      EXPECT_EQ(iplug::FormatDisplayText(p, iplug::ParseText(p, entry->text), false),
                iplug::FormatDisplayText(p, value, false));
    }
    if (p.Type() == iplug::kTypeFloat && p.NDisplayTexts() == 0) {
      for (double x : {0.0, 0.37, 1.0}) {
        const double v = p.ValueFromNormalized(x);
        const std::string shown = iplug::FormatDisplayText(p, v, false);
        const double back = iplug::ParseText(p, shown);
        EXPECT_NEAR(back, v, 0.5 * std::pow(10.0, -p.DisplayPrecision()) + 1e-9) << shown;
      }
    }
  }
  EXPECT_GT(texts, 100) << "the choice parameters carry their texts";
}

// Across every float parameter's range, no value shows as a signed zero, and what is shown reads
// back to a value that shows the same.
TEST(HostParamText, NoDeclaredNumberShowsASignedZero) {
  std::vector<IParam> params(static_cast<std::size_t>(mv7::params::kNumParams));
  mv7::params::DeclareAllParams(params);
  for (int i = 0; i < mv7::params::kNumParams; ++i) {
    const IParam& p = params[static_cast<std::size_t>(i)];
    if (p.Type() != iplug::kTypeFloat || p.NDisplayTexts() != 0) continue;
    SCOPED_TRACE(std::string("parameter ") + std::to_string(i) + " " + p.Name());
    for (int k = 0; k <= 2000; ++k) {
      const std::string shown = iplug::FormatDisplayText(p, k / 2000.0, true);
      const bool signedZero =
          (shown[0] == '-' || shown[0] == '+') && shown.find_first_not_of("0.", 1) == std::string::npos;
      ASSERT_FALSE(signedZero) << shown;
      ASSERT_EQ(iplug::FormatDisplayText(p, iplug::ParseText(p, shown), false), shown);
    }
  }
  EXPECT_EQ(iplug::FormatDisplayText(params[mv7::params::KeyMode], 3.0, false), "Dual");
}

}  // namespace
