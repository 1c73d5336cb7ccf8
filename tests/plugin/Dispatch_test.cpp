// The parameter dispatch: every index range reaches its engine setter (read back through the
// engines' own read-outs), changes from the user-interface thread wait for the next block while
// processing runs, effect type changes make their gap and carry the slot's values, the reset
// derives its coefficients from the rate, and a change from the page is echoed as its real value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "Morva7Fixture.h"
#include "dsp/effects/EffectRack.h"
#include "plugin/framework/AudioThreadScope.h"

namespace mv7::test {
namespace {

using plugin::Morva7;
using namespace params;
using dsp::VoiceEnvelope;

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

Morva7& M(PluginHarness& h) { return h.Plugin<Morva7>(); }

// Normalised value of choice `k` of an n-choice parameter.
double Choice(int k, int n) { return static_cast<double>(k) / (n - 1); }

struct RangeCase {
  const char* what;
  std::vector<std::pair<int, double>> changes;  // index, normalised value, in order
  std::function<double(Morva7&)> observed;
  double expected;
  double tolerance = 1e-9;
};

TEST(Dispatch, EachIndexRangeReachesItsSetter) {
  const std::vector<RangeCase> cases = {
      {"master -30 dB, patch 0 dB",
       {{MasterVolume, 0.0}, {PatchVolume, 0.5}},
       [](Morva7& m) { return m.LevelTarget(); },
       std::pow(10.0, -30.0 / 20.0)},
      {"patch volume +12 dB",
       {{MasterVolume, 1.0}, {PatchVolume, 1.0}},
       [](Morva7& m) { return m.LevelTarget(); },
       std::pow(10.0, 12.0 / 20.0)},
      {"key mode Dual", {{KeyMode, 1.0}}, [](Morva7& m) { return m.KeyModeSetting(); }, 3},
      {"split point 72",
       {{SplitPoint, (72.0 - 21.0) / 87.0}},
       [](Morva7& m) { return m.SplitPointSetting(); },
       72},
      {"stereo mode", {{StereoMode, 1.0}}, [](Morva7& m) { return m.StereoModeSetting(); }, 1},
      {"upper assign Solo",
       {{AssignMode, Choice(0, 5)}},
       [](Morva7& m) { return static_cast<double>(m.Upper().GetAssignMode()); },
       0},
      {"lower assign Unison-1",
       {{LowerAssignMode, Choice(1, 5)}},
       [](Morva7& m) { return static_cast<double>(m.Lower().GetAssignMode()); },
       1},
      {"upper hold On", {{HoldMode, Choice(1, 3)}}, [](Morva7& m) { return m.Upper().GetHoldMode(); }, 1},
      {"lower hold Off",
       {{LowerHoldMode, Choice(2, 3)}},
       [](Morva7& m) { return m.Lower().GetHoldMode(); },
       2},
      {"upper ENV-1 attack",
       {{Env1Attack, 0.5}},
       [](Morva7& m) { return m.Upper().VoiceAt(31).Env(VoiceEnvelope::Env1Pitch).Attack(); },
       206.625},
      {"lower ENV-1 attack",
       {{Env1Attack + kToneParamCount, 0.5}},
       [](Morva7& m) { return m.Lower().VoiceAt(0).Env(VoiceEnvelope::Env1Pitch).Attack(); },
       206.625},
      {"lower ENV-2 sustain",
       {{Env2Sustain + kToneParamCount, 0.5}},
       [](Morva7& m) { return m.Lower().VoiceAt(9).Env(VoiceEnvelope::Env2Vcf).Sustain(); },
       0.3125},
      {"lower VCO-2 noise",
       {{VCO2Wave + kToneParamCount, 1.0}},
       [](Morva7& m) { return m.Lower().NoiseUsed() && !m.Upper().NoiseUsed() ? 1.0 : 0.0; },
       1},
      {"polyphony 16 on both parts",
       {{GlobalPolyphony, Choice(2, 5)}},
       [](Morva7& m) { return m.Upper().Polyphony() * 100 + m.Lower().Polyphony(); },
       1616},
      {"slot 3 type Reverb",
       {{SlotTypeIndex(2), Choice(10, 16)}},
       [](Morva7& m) { return static_cast<double>(m.Rack().Slot(2)->Type()); },
       10},
      {"slot 5 bypass",
       {{SlotBypassIndex(4), 1.0}},
       [](Morva7& m) { return m.Rack().SlotBypassed(4) ? 1 : 0; },
       1},
      // Tempo-synced at 120 BPM: a quarter note is 2 Hz.
      {"upper LFO-1 sync 1/4",
       {{LFO1SyncDiv, Choice(8, 22)}, {LFO1SyncOn, 1.0}},
       [](Morva7& m) { return m.Upper().Lfo1().RateHz() * 10 + (m.Lower().Lfo1().RateHz() == 2.0); },
       20},
      {"lower LFO-1 sync 1/4",
       {{LowerLFO1SyncDiv, Choice(8, 22)}, {LowerLFO1SyncOn, 1.0}},
       [](Morva7& m) { return m.Lower().Lfo1().RateHz(); },
       2.0},
      {"upper LFO-2 sync 1/4",
       {{LFO2SyncDiv, Choice(8, 22)}, {LFO2SyncOn, 1.0}},
       [](Morva7& m) { return m.Upper().Lfo2().RateHz(); },
       2.0},
      {"lower LFO-2 sync 1/2",
       {{LowerLFO2SyncDiv, Choice(5, 22)}, {LowerLFO2SyncOn, 1.0}},
       [](Morva7& m) { return m.Lower().Lfo2().RateHz(); },
       1.0},
      {"controller 64 for the cutoff",
       {{CcAssignIndex(VCFCutoff), 65.0 / 128.0}},
       [](Morva7& m) { return m.CcCacheEntry(VCFCutoff); },
       64},
  };

  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    PluginHarness h = MakeMorvaHarness();
    h.Reset(kRate, kBlock);
    for (const auto& [index, value] : c.changes) h.SetParamFromUI(index, value);
    h.RenderBlocks(1);
    EXPECT_NEAR(c.observed(M(h)), c.expected, c.tolerance);
  }
}

TEST(Dispatch, TuneAndOctaveShiftMoveThePitchOfTheirParts) {
  PluginHarness h = MakeMorvaHarness();
  h.Reset(kRate, kBlock);
  const double upper = M(h).Upper().VoiceAt(5).Vco1BaseHz();
  const double lower = M(h).Lower().VoiceAt(5).Vco1BaseHz();
  h.SetParamFromUI(MasterTune, 1.0);                 // +100 cents, both parts
  h.SetParamFromUI(LowerOctaveShift, Choice(3, 5));  // +1 octave, lower part only
  h.RenderBlocks(1);
  EXPECT_NEAR(M(h).Upper().VoiceAt(5).Vco1BaseHz() / upper, std::exp2(1.0 / 12.0), 1e-12);
  EXPECT_NEAR(M(h).Lower().VoiceAt(5).Vco1BaseHz() / lower, 2.0 * std::exp2(1.0 / 12.0), 1e-12);
}

TEST(Dispatch, LfoRatesFollowTheirParametersOnTheirOwnPart) {
  PluginHarness h = MakeMorvaHarness();
  h.Reset(kRate, kBlock);
  h.SetParamFromUI(LFO2Rate, 0.6);
  h.SetParamFromUI(LowerLFO2Rate, 0.3);
  h.SetParamFromUI(LFO1Rate + kToneParamCount, 0.4);
  h.RenderBlocks(1);
  EXPECT_NEAR(M(h).Upper().Lfo2().RateHz(), h.Api().ParamAt(LFO2Rate)->Value(), 1e-9);
  EXPECT_NEAR(M(h).Lower().Lfo2().RateHz(), h.Api().ParamAt(LowerLFO2Rate)->Value(), 1e-9);
  EXPECT_NEAR(M(h).Lower().Lfo1().RateHz(), h.Api().ParamAt(LFO1Rate + kToneParamCount)->Value(), 1e-9);
  EXPECT_NE(M(h).Upper().Lfo1().RateHz(), M(h).Lower().Lfo1().RateHz());
}

TEST(Dispatch, UiChangesWaitForTheNextBlockWhileProcessing) {
  PluginHarness h = MakeMorvaHarness();
  h.Reset(kRate, kBlock);
  const double before = M(h).Upper().VoiceAt(0).Env(VoiceEnvelope::Env1Pitch).Attack();
  h.SetParamFromUI(Env1Attack, 0.3);
  h.SetParamFromUI(Env1Attack, 0.5);  // the latest value is the one applied
  EXPECT_EQ(M(h).Upper().VoiceAt(0).Env(VoiceEnvelope::Env1Pitch).Attack(), before);
  EXPECT_TRUE(M(h).ParamChangePending(Env1Attack));
  // The oversampling request and the controller cache are single words: no waiting.
  h.SetParamFromUI(GlobalOversampling, 1.0);
  EXPECT_EQ(M(h).RequestedOversampling(), 4);
  h.SetParamFromUI(CcAssignIndex(Balance), 8.0 / 128.0);
  EXPECT_EQ(M(h).CcCacheEntry(Balance), 7);

  h.RenderBlocks(1);
  EXPECT_DOUBLE_EQ(M(h).Upper().VoiceAt(0).Env(VoiceEnvelope::Env1Pitch).Attack(), 206.625);
  EXPECT_FALSE(M(h).ParamChangePending(Env1Attack));
  EXPECT_EQ(M(h).Oversampling(), 4);
}

TEST(Dispatch, ChangesApplyAtOnceWhileNotProcessingAndOnTheAudioThread) {
  PluginHarness h = MakeMorvaHarness();
  h.SetParamFromUI(Env2Decay, 1.0);  // never activated: straight to the engine
  EXPECT_NEAR(M(h).Upper().VoiceAt(4).Env(VoiceEnvelope::Env2Vca).Decay(), 12636.68, 1e-9);

  h.Reset(kRate, kBlock);
  h.SetParamFromUI(KeyMode, 1.0);
  EXPECT_EQ(M(h).KeyModeSetting(), 0);
  M(h).OnActivate(false);  // processing stops: what waited is applied
  EXPECT_EQ(M(h).KeyModeSetting(), 3);
  h.SetParamFromUI(KeyMode, Choice(2, 4));
  EXPECT_EQ(M(h).KeyModeSetting(), 2);

  // The controller map changes parameters on the audio thread itself: applied at once.
  M(h).OnActivate(true);
  h.Api().ParamAt(SplitPoint)->Set(40.0);
  {
    iplug::AudioThreadScope audio;
    M(h).OnParamChange(SplitPoint);
  }
  EXPECT_EQ(M(h).SplitPointSetting(), 40);
  EXPECT_FALSE(M(h).ParamChangePending(SplitPoint));
}

// A process call takes no lock: outside a block it only marks, even while processing is
// inactive (a host flushing its automation before it activates), and activation applies it.
TEST(Dispatch, AProcessCallOutsideABlockOnlyMarksAndActivationAppliesIt) {
  PluginHarness h = MakeMorvaHarness();
  {
    iplug::ProcessCallScope call;
    SetParamReal(h, KeyMode, 3.0);
    h.Api().OnParamChange(KeyMode, ParamChangeSource::Host);
  }
  EXPECT_EQ(M(h).KeyModeSetting(), 0);
  EXPECT_TRUE(M(h).ParamChangePending(KeyMode));
  M(h).OnActivate(true);
  EXPECT_EQ(M(h).KeyModeSetting(), 3);
  EXPECT_FALSE(M(h).ParamChangePending(KeyMode));
}

// Runs `frames` samples of silence through `rack` and then an impulse; returns both channels.
std::vector<double> RackResponse(dsp::EffectRack& rack, int silence, int frames) {
  std::vector<double> out;
  for (int i = 0; i < silence; ++i) {
    double l = 0.0, r = 0.0;
    rack.Process(l, r);
  }
  for (int i = 0; i < frames; ++i) {
    double l = i == 0 ? 0.5 : 0.0, r = i == 0 ? -0.25 : 0.0;
    rack.Process(l, r);
    out.push_back(l);
    out.push_back(r);
  }
  return out;
}

TEST(Dispatch, SlotTypeChangeMakesItsGapAndAppliesTheSlotsEightValues) {
  PluginHarness h = MakeMorvaHarness();
  h.Reset(kRate, kBlock);
  // Values set while the slot is empty change nothing audible but are kept for the type.
  const double values[8] = {0.3, 0.55, 0.2, 0.7, 0.45, 0.9, 0.15, 0.6};
  for (int p = 0; p < 8; ++p) h.SetParamFromUI(SlotValueIndex(1, p), values[p]);
  h.RenderBlocks(10);  // past the reset's own gap (every slot type is applied then)
  EXPECT_EQ(M(h).MuteGapRemaining(), 0);

  h.SetParamFromUI(SlotTypeIndex(1), Choice(4, 16));  // Delay
  h.RenderBlocks(1);
  EXPECT_EQ(M(h).Rack().Slot(1)->Type(), dsp::EffectType::Delay);
  EXPECT_EQ(M(h).MuteGapRemaining(), 480 - kBlock);  // 10 ms at 48 kHz, one block gone

  // The same type change done by hand on a fresh rack, then the same samples: equal output.
  auto reference = std::make_unique<dsp::EffectRack>();
  auto defaults = std::make_unique<dsp::EffectRack>();
  const double zeros[8] = {};
  for (auto [rack, v] : {std::pair{reference.get(), values}, std::pair{defaults.get(), zeros}}) {
    rack->PrepareAll(kRate);
    rack->ResetAll();
    rack->SetTempo(120.0);
    rack->SetSlotType(1, dsp::EffectType::Delay);
    rack->ResetSlotEffect(1);
    rack->SetSlotParameters(1, std::span<const double, 8>(v, 8));
  }
  const auto got = RackResponse(M(h).Rack(), 0, 30000);
  const auto want = RackResponse(*reference, kBlock, 30000);
  EXPECT_EQ(got, want);
  EXPECT_NE(got, RackResponse(*defaults, kBlock, 30000));
}

TEST(Dispatch, ReservedSlotTypeLeavesTheSlotEmptyButStillGaps) {
  PluginHarness h = MakeMorvaHarness();
  h.Reset(kRate, kBlock);
  h.SetParamFromUI(SlotTypeIndex(0), Choice(5, 16));  // Phaser
  h.RenderBlocks(20);
  h.SetParamFromUI(SlotTypeIndex(0), 1.0);  // 15, "(reserved)"
  h.RenderBlocks(1);
  EXPECT_EQ(M(h).Rack().Slot(0)->Type(), dsp::EffectType::Off);
  EXPECT_EQ(M(h).MuteGapRemaining(), 480 - kBlock);
}

TEST(Dispatch, ResetAt44100DerivesTheCoefficientsFromTheRate) {
  PluginHarness h = MakeMorvaHarness();
  h.Reset(44100.0, kBlock);
  // A pole at 18 Hz, and a 10 ms (441-sample) time constant.
  EXPECT_NEAR(M(h).DcCoefficient(), 1.0 - 2.0 * std::numbers::pi * 18.0 / 44100.0, 1e-15);
  EXPECT_NEAR(M(h).DcCoefficient(), 0.997435, 5e-7);
  EXPECT_DOUBLE_EQ(M(h).SmoothingCoefficient(), 1.0 - std::exp(-1.0 / 441.0));
  EXPECT_NEAR(M(h).LevelTarget(), std::pow(10.0, -12.0 / 20.0), 1e-12);  // default master -12 dB
}

TEST(Dispatch, ParamsResetAppliesEveryParameterAndAsksForOneResend) {
  PluginHarness h = MakeMorvaHarness();
  h.OpenEditor();
  // Values stored without any notice, as a host's bulk restore leaves them.
  auto set = [&](int i, double x) { h.Api().ParamAt(i)->SetNormalized(x); };
  set(MasterVolume, 0.0);
  set(Env1Attack, 0.5);
  set(Env2Sustain + kToneParamCount, 0.5);
  set(GlobalPolyphony, 1.0);
  set(GlobalOversampling, 0.5);
  set(SlotTypeIndex(4), Choice(7, 16));
  set(SlotBypassIndex(2), 1.0);
  set(LowerLFO2SyncOn, 1.0);
  set(CcAssignIndex(LowerLFO2SyncDiv), 12.0 / 128.0);
  EXPECT_FALSE(M(h).ResendAllPending());

  h.Api().OnParamsReset(ParamChangeSource::Reset);
  Morva7& m = M(h);
  EXPECT_NEAR(m.LevelTarget(), std::pow(10.0, -30.0 / 20.0), 1e-12);
  EXPECT_DOUBLE_EQ(m.Upper().VoiceAt(2).Env(VoiceEnvelope::Env1Pitch).Attack(), 206.625);
  EXPECT_DOUBLE_EQ(m.Lower().VoiceAt(2).Env(VoiceEnvelope::Env2Vca).Sustain(), 0.3125);
  EXPECT_EQ(m.Upper().Polyphony(), 24);
  EXPECT_EQ(m.RequestedOversampling(), 2);
  EXPECT_EQ(m.Rack().Slot(4)->Type(), dsp::EffectType::EQ3Band);
  EXPECT_TRUE(m.Rack().SlotBypassed(2));
  EXPECT_NEAR(m.Lower().Lfo2().RateHz(), 2.0, 1e-9);  // synced, 1/4 at 120 BPM
  EXPECT_EQ(m.CcCacheEntry(LowerLFO2SyncDiv), 11);

  EXPECT_TRUE(m.TakeResendAll());
  EXPECT_FALSE(m.TakeResendAll());
  EXPECT_TRUE(MessagesIn(h.TakeScripts()).empty());  // no ParamRealValue from a reset
}

TEST(Dispatch, PageChangeIsEchoedAsItsRealValue) {
  PluginHarness h = MakeMorvaHarness();
  h.Reset(kRate, kBlock);
  h.OpenEditor();
  for (bool suppressed : {false, true}) {
    M(h).SetSuppressMksEcho(suppressed);
    h.SetParamFromUI(VCFCutoff, 0.3);
    const auto messages = MessagesIn(h.TakeScripts());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].msgTag, 207);
    ASSERT_EQ(messages[0].data.size(), 12u);
    std::int32_t index;
    double value;
    std::memcpy(&index, messages[0].data.data(), 4);  // little-endian on this machine
    std::memcpy(&value, messages[0].data.data() + 4, 8);
    EXPECT_EQ(index, VCFCutoff);
    EXPECT_EQ(value, h.Api().ParamAt(VCFCutoff)->Value());
  }
}

}  // namespace
}  // namespace mv7::test
