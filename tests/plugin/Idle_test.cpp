// The idle tick through the harness: the resend of every value after a reset of the parameters,
// the audio thread's parameter requests (controller 31), and the meters and wheels it reports
// (only those that changed, so a program at rest sends its page nothing).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "Morva7Fixture.h"

namespace mv7::test {
namespace {

using plugin::Morva7;
using namespace params;

constexpr int kParamRealValueTag = 207;

Morva7& M(PluginHarness& h) { return h.Plugin<Morva7>(); }

void Ready(PluginHarness& h) {
  h.Reset(48000.0, 64);
  h.OpenEditor();
  h.Tick();  // the resend that follows the reset
  h.TakeScripts();
}

// The control values of one tick, by tag.
std::map<int, std::vector<double>> ControlsOfTick(PluginHarness& h) {
  h.Tick();
  std::map<int, std::vector<double>> out;
  for (const PageControlValue& c : ControlValuesIn(h.TakeScripts())) out[c.ctrlTag].push_back(c.value);
  return out;
}

TEST(Idle, AResetOfTheParametersResendsEveryValueOnce) {
  PluginHarness h = MakeMorvaHarness();
  Ready(h);
  M(h).OnParamsReset(ParamChangeSource::Preset);
  h.Tick();
  const auto scripts = h.TakeScripts();
  std::vector<int> count(kNumParams, 0);
  for (const PageParamValue& p : ParamValuesIn(scripts)) {
    ASSERT_GE(p.index, 0);
    ASSERT_LT(p.index, kNumParams);
    ++count[static_cast<std::size_t>(p.index)];
    EXPECT_NEAR(p.normalized, h.Api().ParamAt(p.index)->NormalizedValue(), 1e-6) << p.index;
  }
  for (int i = 0; i < kNumParams; ++i) ASSERT_EQ(count[static_cast<std::size_t>(i)], 1) << i;
  for (const PageMessage& m : MessagesIn(scripts)) EXPECT_NE(m.msgTag, kParamRealValueTag);
  EXPECT_FALSE(M(h).SuppressMksEcho());

  h.Tick();
  EXPECT_TRUE(ParamValuesIn(h.TakeScripts()).empty());
}

TEST(Idle, ABendRangeRequestReachesTheParameterAndThePage) {
  PluginHarness h = MakeMorvaHarness();
  Ready(h);
  h.PushMidi(MidiMsg::ControlChange(0, 31, 48));  // 6 semitones
  h.RenderBlocks(1);
  EXPECT_NE(h.Api().ParamAt(BendRange)->Value(), 6.0);  // the audio thread only asks
  h.Tick();
  EXPECT_NEAR(h.Api().ParamAt(BendRange)->Value(), 6.0, 1e-9);
  const auto scripts = h.TakeScripts();
  int normalized = 0, real = 0;
  for (const PageParamValue& p : ParamValuesIn(scripts))
    if (p.index == BendRange) {
      ++normalized;
      EXPECT_NEAR(p.normalized, 6.0 / 12.5, 1e-6);
    }
  for (const PageMessage& m : MessagesIn(scripts))
    if (m.msgTag == kParamRealValueTag) ++real;
  EXPECT_EQ(normalized, 1);
  EXPECT_EQ(real, 1);
  EXPECT_FALSE(M(h).SuppressMksEcho());
}

TEST(Idle, MetersFallByAFixedStepToTheFloorAndKeepARaisedPeak) {
  PluginHarness h = MakeMorvaHarness();
  Ready(h);
  M(h).SetPeaks(1.0f, 0.0f);
  float expected = 1.0f;
  bool rested = false;
  for (int tick = 0; tick < 120; ++tick) {
    const auto controls = ControlsOfTick(h);
    const double db = expected > 0.0f ? std::fmax(-60.0f, 20.0f * std::log10(expected)) : -60.0;
    // Each level goes once: the floor only with the tick that reaches it.
    if (controls.count(Morva7::kOutMeterL)) {
      ASSERT_FALSE(rested) << tick;
      ASSERT_NEAR(controls.at(Morva7::kOutMeterL).at(0), db, 1e-5) << tick;
      rested = db == -60.0;
    } else {
      ASSERT_TRUE(rested) << tick;
    }
    EXPECT_EQ(controls.count(Morva7::kOutMeterR), 0u) << "it rests at the floor the page was sent";
    if (tick == 1 || tick == 2) {
      EXPECT_NEAR(controls.at(Morva7::kOutMeterL).at(0), -0.63 * tick, 0.005);
    }
    expected *= 0.93f;
  }
  EXPECT_TRUE(rested);

  // A peak the audio thread raises between ticks is reported, then decays from there.
  M(h).SetPeaks(0.5f, 0.5f);
  EXPECT_NEAR(ControlsOfTick(h).at(Morva7::kOutMeterL).at(0), 20.0 * std::log10(0.5), 1e-5);
  EXPECT_NEAR(ControlsOfTick(h).at(Morva7::kOutMeterR).at(0), 20.0 * std::log10(0.5 * 0.93), 1e-5);
}

TEST(Idle, WheelsAndTempoAreReportedWhenTheyChangeAndAllAgainToAReloadedPage) {
  PluginHarness h = MakeMorvaHarness();
  Ready(h);
  EXPECT_TRUE(ControlsOfTick(h).empty()) << "nothing moves: nothing is sent";

  h.PushMidi(MidiMsg::Make(0xE0, 0, 0));  // bend fully down
  h.PushMidi(MidiMsg::ControlChange(0, 1, 64));
  h.RenderBlocks(1);
  auto controls = ControlsOfTick(h);
  EXPECT_NEAR(controls.at(Morva7::kPitchBendTag).at(0), 0.0, 1e-6);
  EXPECT_NEAR(controls.at(Morva7::kModWheelTag).at(0), 64 / 127.0, 1e-6);
  EXPECT_EQ(controls.count(Morva7::kPerfVolumeTag), 0u);
  EXPECT_EQ(controls.count(Morva7::kHostTempoTag), 0u);

  // A page that loads again knows nothing: every control is sent at the next tick.
  h.CloseEditor();
  h.OpenEditor();
  h.TakeScripts();
  controls = ControlsOfTick(h);
  for (int tag : {Morva7::kOutMeterL, Morva7::kOutMeterR, Morva7::kPitchBendTag, Morva7::kModWheelTag,
                  Morva7::kPerfVolumeTag, Morva7::kHostTempoTag}) {
    EXPECT_EQ(controls.count(tag), 1u) << tag;
  }
  EXPECT_NEAR(controls.at(Morva7::kPitchBendTag).at(0), 0.0, 1e-6);
  EXPECT_NEAR(controls.at(Morva7::kModWheelTag).at(0), 64 / 127.0, 1e-6);
  EXPECT_NEAR(controls.at(Morva7::kPerfVolumeTag).at(0), 1.0, 1e-6);
  EXPECT_NEAR(controls.at(Morva7::kHostTempoTag).at(0), 0.12, 1e-6);
  EXPECT_EQ(controls.at(Morva7::kOutMeterL).at(0), -60.0);
}

}  // namespace
}  // namespace mv7::test
