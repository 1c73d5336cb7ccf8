// The value maps the effects compute through: every used value of every effect maps to its real
// range and back, choices by their texts, and the effects sound what the map says (a delay's free
// time, a reverb's pre-delay).
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/effects/Delay.h"
#include "dsp/effects/EffectParamMap.h"
#include "dsp/effects/Reverb.h"

namespace mv7::dsp {
namespace {

using Curve = EffectParamInfo::Curve;

TEST(EffectParamMap, EveryUsedValueMapsToItsRangeAndBack) {
  for (int t = 1; t < kEffectTypeCount; ++t) {
    const EffectParamMap* map = EffectParamMapOf(static_cast<EffectType>(t));
    ASSERT_NE(map, nullptr) << t;
    for (int p = 0; p < kEffectParamCount; ++p) {
      const EffectParamInfo& info = (*map)[static_cast<std::size_t>(p)];
      if (info.curve == Curve::Unused) continue;
      EXPECT_STRNE(info.name, "") << t << "/" << p;
      if (info.curve == Curve::Choice) {
        const int n = static_cast<int>(info.choices.size());
        ASSERT_GE(n, 2) << t << "/" << p;
        for (int i = 0; i < n; ++i) {
          EXPECT_EQ(info.ChoiceIndex(info.choices[static_cast<std::size_t>(i)]), i);
          EXPECT_EQ(info.ToReal(info.ToNormalized(i)), i) << t << "/" << p;
        }
        continue;
      }
      for (double v : {0.0, 0.1, 0.37, 0.5, 0.8, 1.0})
        EXPECT_NEAR(info.ToNormalized(info.ToReal(v)), v, 1e-12) << info.name << " of type " << t;
    }
  }
  EXPECT_EQ(EffectParamMapOf(EffectType::Off), nullptr);
}

TEST(EffectParamMap, RangesAreTheEffectsOwn) {
  struct Row {
    EffectType type;
    int index;
    double at0, atHalf, at1;
  };
  const Row rows[] = {
      {EffectType::Reverb, 2, 0.3, std::sqrt(0.3 * 10.0), 10.0},  // decay, seconds
      {EffectType::EQ3Band, 0, -36.0, 0.0, 12.0},                 // low gain, dB
      {EffectType::Distortion, 2, -24.0, 0.0, 12.0},              // output, dB
      {EffectType::Compressor, 1, 1.0, 5.75, 20.0},               // ratio
      {EffectType::Delay, 2, 1.0, std::sqrt(2000.0), 2000.0},     // free time, ms
  };
  for (const Row& r : rows) {
    const EffectParamInfo& info = (*EffectParamMapOf(r.type))[static_cast<std::size_t>(r.index)];
    EXPECT_NEAR(info.ToReal(0.0), r.at0, 1e-9) << info.name;
    EXPECT_NEAR(info.ToReal(0.5), r.atHalf, 1e-9) << info.name;
    EXPECT_NEAR(info.ToReal(1.0), r.at1, 1e-9) << info.name;
  }
}

TEST(EffectParamMap, EffectsSoundWhatTheMapSays) {
  Delay delay;
  delay.Prepare(48000.0);
  delay.SetParameter(0, Delay::kParamMap[0].ToNormalized(Delay::kParamMap[0].ChoiceIndex("Free")));
  delay.SetParameter(2, Delay::kParamMap[2].ToNormalized(250.0));
  EXPECT_NEAR(delay.CurrentDelaySamples(), 0.25 * 48000.0, 1e-6);

  Reverb reverb;
  reverb.Prepare(48000.0);
  reverb.SetParameter(1, Reverb::kParamMap[1].ToNormalized(50.0));
  EXPECT_NEAR(reverb.PreDelaySamples(), 0.05 * 48000.0, 1e-6);
}

}  // namespace
}  // namespace mv7::dsp
