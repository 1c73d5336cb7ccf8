// The built effect bundle in our test host: its class and buses (two in, two out, no MIDI), a
// stereo signal through a delay set by parameter changes, the bypass passing the input, a host
// that gives no input buffers, and the state saved into another instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "tools/vst3host/PluginInstance.h"
#include "tools/vst3host/Vst3Module.h"

#ifndef MV7_VST3_FX_BUNDLE
#error "MV7_VST3_FX_BUNDLE names the bundle under test"
#endif

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using mv7::vst3host::ParameterChanges;
using mv7::vst3host::PluginInstance;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kNumParams = 378;
// Parameter indices (params/ParamId.h) and the wrapper's bypass.
constexpr ParamID kMasterVolume = 0;  // -30..0 dB
// A choice is stored as index / 15, so 4.0 / 15.0 selects choice 4 and 10.0 / 15.0 selects choice
// 10.
constexpr ParamID kSlot1Type = 117;   // 16 choices
constexpr ParamID kSlot1Value0 = 118;
// 0.5 is the middle of the range, 0 dB.
constexpr ParamID kPatchVolume = 168;  // -12..+12 dB
// Lies outside the plug-in's own ids 0..377, so it can only be the wrapper's parameter.
constexpr ParamID kBypass = 0xFFFF;

std::string Text(const char16_t* s) {
  std::string out;
  // Characters outside ASCII become '?'.
  for (; *s; ++s) out += static_cast<char>(*s < 0x80 ? *s : '?');
  return out;
}

// A 1 kHz tone, 48 frames a period at 48 kHz; channel 0 is 0.5·sin and channel 1 is 0.25·cos, so
// the two channels can be told apart (frame 12 gives 0.5 on channel 0 and 0 on channel 1).
double Tone(int channel, std::int64_t frame) {
  const double ph = 2.0 * std::numbers::pi * 1000.0 * static_cast<double>(frame) / kRate;
  return channel == 0 ? 0.5 * std::sin(ph) : 0.25 * std::cos(ph);
}

class FxHost : public ::testing::Test {
 protected:
  void SetUp() override {
    module = std::make_unique<mv7::vst3host::Vst3Module>(MV7_VST3_FX_BUNDLE);
    FUnknownPtr<IPluginFactory2> factory2(module->Factory());
    ASSERT_TRUE(factory2);
    ASSERT_EQ(factory2->getClassInfo2(0, &classInfo), kResultOk);
  }

  // With `start` false the instance is only initialized, which is enough for the bus and parameter
  // queries.
  std::unique_ptr<PluginInstance> Make(bool start = true, int sampleSize = kSample32) {
    auto instance = std::make_unique<PluginInstance>(module->Factory(), classInfo.cid);
    EXPECT_TRUE(instance->Initialize());
    if (start) EXPECT_TRUE(instance->Start(kRate, kBlock, sampleSize));
    return instance;
  }

  std::unique_ptr<mv7::vst3host::Vst3Module> module;
  PClassInfo2 classInfo{};
};

}  // namespace

TEST_F(FxHost, TheClassIsAnFxWithTwoInputsTwoOutputsAndNoMidi) {
  EXPECT_EQ(module->Factory()->countClasses(), 1);
  EXPECT_STREQ(classInfo.name, "Morva-7 FX");
  EXPECT_STREQ(classInfo.category, kVstAudioEffectClass);
  EXPECT_STREQ(classInfo.subCategories, "Fx");
  // 32 hex digits and the terminating NUL.
  char uid[33];
  FUID::fromTUID(classInfo.cid).toString(uid);
  EXPECT_STREQ(uid, "F2AEE70D00DE4F4E56717A744D566678");

  auto instance = Make(false);
  IComponent& c = *instance->Component();
  ASSERT_EQ(c.getBusCount(kAudio, kInput), 1);
  ASSERT_EQ(c.getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(c.getBusCount(kEvent, kInput), 0);
  EXPECT_EQ(c.getBusCount(kEvent, kOutput), 0);
  for (BusDirection d : {kInput, kOutput}) {
    BusInfo info{};
    ASSERT_EQ(c.getBusInfo(kAudio, d, 0, info), kResultOk);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, kMain);
  }
  SpeakerArrangement stereo = SpeakerArr::kStereo, mono = SpeakerArr::kMono;
  EXPECT_EQ(instance->Processor()->setBusArrangements(&stereo, 1, &stereo, 1), kResultTrue);
  // Only stereo in and stereo out is accepted; a mono input or a missing input bus is refused.
  EXPECT_EQ(instance->Processor()->setBusArrangements(&mono, 1, &stereo, 1), kResultFalse);
  EXPECT_EQ(instance->Processor()->setBusArrangements(nullptr, 0, &stereo, 1), kResultFalse);

  // The bypass is one more parameter, flagged for the host.
  EXPECT_EQ(instance->Controller()->getParameterCount(), kNumParams + 1);
  ParameterInfo bypass{};
  bool found = false;
  for (int32 i = 0; i < instance->Controller()->getParameterCount() && !found; ++i) {
    ASSERT_EQ(instance->Controller()->getParameterInfo(i, bypass), kResultOk);
    found = bypass.id == kBypass;
  }
  ASSERT_TRUE(found);
  EXPECT_TRUE(bypass.flags & ParameterInfo::kIsBypass);
}

TEST_F(FxHost, AStereoSignalPassesAndADelaySetByParameterChangesEchoesIt) {
  for (int sampleSize : {kSample32, kSample64}) {
    SCOPED_TRACE(sampleSize);
    auto instance = Make(true, sampleSize);
    ParameterChanges unity;
    // The top of the -30..0 dB range.
    unity.Add(kMasterVolume, 0, 1.0);  // 0 dB
    unity.Add(kPatchVolume, 0, 0.5);   // 0 dB
    instance->SetInput(Tone);
    auto tone = instance->Render(static_cast<int>(kRate), kBlock, nullptr, &unity);
    ASSERT_EQ(tone.size(), 2u);
    for (int c : {0, 1}) {
      double worst = 0.0;  // against the input, once the level and the DC blocker have settled
      // Only the second half (frames 24000 on) is checked, after the level and the DC blocker have
      // settled.
      for (std::size_t i = tone[c].size() / 2; i < tone[c].size(); ++i)
        worst = std::max(worst, std::fabs(tone[c][i] - Tone(c, static_cast<std::int64_t>(i))));
      EXPECT_LT(worst, 0.02) << "channel " << c;  // the DC blocker turns 1 kHz by about 1 degree
    }

    // Slot 1 becomes a 250 ms delay, free time, one echo, half wet; a click 0.1 s later.
    ParameterChanges delay;
    delay.Add(kSlot1Type, 0, 4.0 / 15.0);
    // The third value is chosen so that 2000 raised to it gives 250, the delay in milliseconds
    // that the echo position is checked against.
    const double values[8] = {1.0, 0.0, std::log(250.0) / std::log(2000.0), 0.0, 0.0, 0.0, 0.5, 0.5};
    for (int p = 0; p < 8; ++p) delay.Add(kSlot1Value0 + static_cast<ParamID>(p), 0, values[p]);
    // A type set by automation inside a real-time process call is made by the plug-in's worker
    // and faded in when it arrives: give it a few blocks of silence and a moment first.
    instance->SetInput([](int, std::int64_t) { return 0.0; });
    constexpr int kSettleFrames = 16 * kBlock;
    instance->Render(kSettleFrames, kBlock, nullptr, &delay);
    // Gives the plug-in's worker time to build the new effect before the audio that is measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    instance->Render(kSettleFrames, kBlock, nullptr, nullptr);
    // The input function gets the running frame count: 48000 frames of tone plus two settle
    // renders of 4096 make 56192, and the click falls 4800 frames after that.
    const std::int64_t start = static_cast<std::int64_t>(kRate) + 2 * kSettleFrames;
    const std::int64_t click = start + static_cast<std::int64_t>(0.1 * kRate);
    instance->SetInput([click](int, std::int64_t frame) { return frame == click ? 1.0 : 0.0; });
    auto out = instance->Render(static_cast<int>(kRate / 2), kBlock, nullptr, nullptr);
    for (int c : {0, 1}) {
      const auto& x = out[c];
      const std::size_t dry = static_cast<std::size_t>(click - start);
      // Half wet splits the click into a dry part of cos(π/4) ≈ 0.707 and an echo of sin(π/4).
      EXPECT_NEAR(x[dry], std::cos(std::numbers::pi / 4.0), 0.01) << "the dry click, channel " << c;
      // The search starts 100 frames past the dry click so that the click itself cannot be the
      // peak.
      const auto echo = std::max_element(x.begin() + static_cast<std::ptrdiff_t>(dry + 100), x.end(),
                                         [](double a, double b) { return std::fabs(a) < std::fabs(b); });
      // 0.25 s is 12000 frames, so the echo is expected at frame 4800 + 12000 = 16800, give or
      // take one frame.
      EXPECT_NEAR(static_cast<double>(echo - x.begin()), static_cast<double>(dry) + 0.25 * kRate, 1.0);
      EXPECT_NEAR(*echo, std::sin(std::numbers::pi / 4.0), 0.02);
    }
  }
}

TEST_F(FxHost, TheBypassPassesTheInputUnchanged) {
  auto instance = Make();
  ParameterChanges changes;
  // At 0.0 the effect would play at -30 dB, so any output at full level proves the bypass.
  changes.Add(kMasterVolume, 0, 0.0);  // -30 dB: the effect itself would be quiet
  changes.Add(kBypass, 0, 1.0);
  instance->SetInput(Tone);
  auto out = instance->Render(kBlock * 8, kBlock, nullptr, &changes);
  for (int c : {0, 1}) {
    for (std::size_t i = 0; i < out[c].size(); ++i)
      ASSERT_EQ(out[c][i], static_cast<double>(static_cast<float>(Tone(c, static_cast<std::int64_t>(i)))))
          << "channel " << c << " frame " << i;
  }
  EXPECT_DOUBLE_EQ(instance->Controller()->getParamNormalized(kBypass), 1.0);

  ParameterChanges off;
  off.Add(kBypass, 0, 0.0);
  auto processed = instance->Render(static_cast<int>(kRate / 2), kBlock, nullptr, &off);
  // Channel 0's peak over the second half should be 0.5 · 10^(-1.5) ≈ 0.0158.
  const double peak = *std::max_element(processed[0].begin() + processed[0].size() / 2, processed[0].end());
  EXPECT_NEAR(peak, 0.5 * std::pow(10.0, -30.0 / 20.0), 0.002) << "back through the effect at -30 dB";
}

TEST_F(FxHost, AnInputBusWithoutBuffersIsSilence) {
  auto instance = Make();
  instance->SetInput(Tone);
  // The host hands the plug-in no input buffers at all; the output must still be exact zeros.
  instance->SetInputPointers(false);
  auto out = instance->Render(kBlock * 16, kBlock);
  for (int c : {0, 1}) {
    for (double v : out[c]) ASSERT_EQ(v, 0.0);
  }
}

TEST_F(FxHost, StateRoundTripsIntoAnotherInstance) {
  auto source = Make();
  ParameterChanges changes;
  changes.Add(kMasterVolume, 0, 0.25);
  changes.Add(kSlot1Type, 0, 10.0 / 15.0);  // Reverb
  changes.Add(kSlot1Value0 + 3, 0, 0.75);
  // One processed block applies the changes before the state is read.
  source->Process(kBlock, nullptr, &changes);
  std::vector<std::uint8_t> state;
  ASSERT_TRUE(source->GetState(state));

  auto target = Make();
  ASSERT_EQ(target->SetState(state), kResultOk);
  // Only the plug-in's own ids are compared; the bypass is not among them.
  for (ParamID id = 0; id < static_cast<ParamID>(kNumParams); ++id)
    EXPECT_EQ(target->Controller()->getParamNormalized(id), source->Controller()->getParamNormalized(id))
        << id;
  std::vector<std::uint8_t> again;
  ASSERT_TRUE(target->GetState(again));
  // Loading and saving again must give the same bytes.
  EXPECT_EQ(again, state);
}
