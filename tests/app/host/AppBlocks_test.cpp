// The audio callback cuts device buffers of every size into 64-frame blocks: nothing is written
// outside a buffer, no frame is left unwritten, a sine stays continuous across callbacks, the
// first buffer of a stream fades in from exactly 0, and MIDI reaches the plug-in at the start of
// the block it is drained in.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/app/host/HostRig.h"

using mv7::platform::FakeAudioSystem;
using mv7::test::HostRig;
using mv7::test::SinePlugin;
using mv7::test::TestPlugin;

namespace {

// Opens the default devices with the given granted buffer size on a fresh host of plug-in P.
template <class P>
mv7::app::IPlugAPPHost& Open(HostRig& rig, unsigned frames, bool instrument = true) {
  auto& host = rig.Make<P>(instrument);
  rig.WriteIni("[audio]\nsr=48000\n");
  EXPECT_TRUE(host.StartUp());
  rig.audio.SetGrantedFrames(frames);
  EXPECT_TRUE(host.ReopenAudio());
  return host;
}

// Every output buffer's frames, channel by channel, one after another.
std::vector<double> Concatenate(const std::vector<FakeAudioSystem::Buffer>& buffers, unsigned channel) {
  std::vector<double> all;
  for (const auto& b : buffers) {
    for (unsigned i = 0; i < b.frames; ++i) all.push_back(b.At(channel, i));
  }
  return all;
}

}  // namespace

class BufferSizes : public ::testing::TestWithParam<unsigned> {};

TEST_P(BufferSizes, InstrumentPlaysAContinuousSineInWholeBlocksWithoutDelay) {
  const unsigned n = GetParam();
  HostRig rig;
  auto& host = Open<SinePlugin>(rig, n);
  ASSERT_EQ(host.BufferFrames(), n);
  const int callbacks = 23;
  for (int k = 0; k < callbacks; ++k) ASSERT_TRUE(rig.audio.RunCallback(n));

  EXPECT_EQ(rig.audio.GuardViolations(), 0) << "a block reached past the buffer";
  const auto out = rig.audio.Outputs();
  const std::vector<double> left = Concatenate(out, 0);
  const std::vector<double> right = Concatenate(out, 1);
  ASSERT_EQ(left.size(), n * callbacks);
  for (std::size_t k = 0; k < left.size(); ++k) {
    ASSERT_FALSE(std::isnan(left[k])) << "frame " << k << " left unwritten";
    // The first buffer fades in over its n frames; after it the sine runs on untouched.
    const double ramp = k < n ? static_cast<double>(k) / n : 1.0;
    ASSERT_NEAR(left[k], SinePlugin::Expected(static_cast<std::int64_t>(k), 48000.0) * ramp, 1e-15) << k;
    ASSERT_EQ(right[k], -left[k]) << k;
  }
  EXPECT_EQ(left[0], 0.0);
  EXPECT_EQ(host.StreamLatencyFrames(), 0);

  auto& plugin = rig.Plugin<SinePlugin>();
  EXPECT_EQ(plugin.oddBlocks, 0) << "every block is 64 frames";
  const std::uint32_t played = n * callbacks;
  const std::uint32_t rendered = (played + 63) / 64 * 64;  // blocks are rendered when first needed
  EXPECT_EQ(host.SampleCounter(), rendered);
  EXPECT_EQ(plugin.blocks * 64, static_cast<int>(rendered));
}

INSTANTIATE_TEST_SUITE_P(AppBlocks, BufferSizes, ::testing::Values(512u, 64u, 32u, 96u, 100u, 1u, 1000u),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(AppBlocks, A512FrameBufferRendersEightBlocksPerCallback) {
  HostRig rig;
  auto& host = Open<SinePlugin>(rig, 512);
  auto& plugin = rig.Plugin<SinePlugin>();
  for (int k = 1; k <= 3; ++k) {
    ASSERT_TRUE(rig.audio.RunCallback(512));
    EXPECT_EQ(plugin.blocks, 8 * k);
    EXPECT_EQ(host.SampleCounter(), 512u * k);
  }
}

// The effect's input must be gathered before its block renders: aligned buffers run in place,
// others one block late.
struct EffectCase {
  unsigned frames;
  int latency;
};

class EffectBuffers : public ::testing::TestWithParam<EffectCase> {};

TEST_P(EffectBuffers, EffectOutputIsItsInputDelayedByTheFifoOnly) {
  const auto [n, latency] = GetParam();
  HostRig rig;
  rig.audio.SetInput(
      [](unsigned c, std::int64_t k) { return (c == 0 ? 1.0 : -1.0) * std::sin(0.01 * k + 0.3); });
  auto& host = Open<TestPlugin>(rig, n, false);
  for (int k = 0; k < 17; ++k) ASSERT_TRUE(rig.audio.RunCallback(n));

  EXPECT_EQ(rig.audio.GuardViolations(), 0);
  EXPECT_EQ(host.StreamLatencyFrames(), latency);
  const auto out = rig.audio.Outputs();
  for (unsigned c = 0; c < 2; ++c) {
    const std::vector<double> y = Concatenate(out, c);
    for (std::size_t k = 0; k < y.size(); ++k) {
      ASSERT_FALSE(std::isnan(y[k])) << k;
      // Past the first buffer (faded) and the delay, the output is the input times the gain 0.5.
      if (k < n + static_cast<std::size_t>(latency)) continue;
      const double x = (c == 0 ? 1.0 : -1.0) * std::sin(0.01 * static_cast<double>(k - latency) + 0.3);
      ASSERT_NEAR(y[k], 0.5 * x, 1e-15) << "channel " << c << " frame " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AppBlocks, EffectBuffers,
                         ::testing::Values(EffectCase{512, 0}, EffectCase{64, 0}, EffectCase{32, 64},
                                           EffectCase{96, 64}, EffectCase{100, 64}),
                         [](const auto& info) { return std::to_string(info.param.frames); });

TEST(AppBlocks, EveryStreamFadesInAgainFromZero) {
  HostRig rig;
  auto& host = Open<SinePlugin>(rig, 256);
  ASSERT_TRUE(rig.audio.RunCallback(256));
  ASSERT_TRUE(rig.audio.RunCallback(256));
  ASSERT_TRUE(host.ReopenAudio());  // what Apply in the Preferences dialog does
  ASSERT_TRUE(rig.audio.RunCallback(256));

  const auto out = rig.audio.Outputs();
  ASSERT_EQ(out.size(), 3u);
  for (int b : {0, 2}) {
    EXPECT_EQ(out[b].At(0, 0), 0.0);
    for (unsigned i = 0; i < 256; ++i) {
      ASSERT_NEAR(out[b].At(0, i), SinePlugin::Expected(i, 48000.0) * i / 256.0, 1e-15) << b << ":" << i;
    }
  }
  EXPECT_NEAR(out[1].At(0, 0), SinePlugin::Expected(256, 48000.0), 1e-15) << "the second buffer is not faded";
  EXPECT_EQ(rig.audio.Events(),
            (std::vector<std::string>{"open", "start", "abort", "close", "open", "start"}));
}

TEST(AppBlocks, DeviceMidiThenDeviceSysExThenPageMidiAtTheStartOfTheBlock) {
  HostRig rig;
  rig.midi.SetInputPorts({"Keys"});
  rig.WriteIni("[audio]\nsr=48000\n[midi]\nindev=Keys\n");
  auto& host = rig.Make<TestPlugin>();
  ASSERT_TRUE(host.StartUp());
  rig.audio.SetGrantedFrames(64);
  ASSERT_TRUE(host.ReopenAudio());
  auto& plugin = rig.Plugin<TestPlugin>();

  host.Plugin().SendMidiFromUI(MidiMsg::NoteOn(0, 72, 90));  // the page plays first...
  ASSERT_EQ(rig.midi.Deliver("Keys", {0x90, 60, 100}), 1);   // ...but device MIDI goes first
  ASSERT_EQ(rig.midi.Deliver("Keys", {0xF0, 0x41, 0x10, 0xF7}), 1);
  ASSERT_EQ(rig.midi.Deliver("Keys", {0xB0, 7, 127}), 1);
  ASSERT_TRUE(rig.audio.RunCallback(64));

  ASSERT_EQ(plugin.midiReceived.size(), 3u);
  EXPECT_EQ(plugin.midiReceived[0], MidiMsg::NoteOn(0, 60, 100));
  EXPECT_EQ(plugin.midiReceived[1], MidiMsg::ControlChange(0, 7, 127));
  EXPECT_EQ(plugin.midiReceived[2], MidiMsg::NoteOn(0, 72, 90));
  for (const auto& m : plugin.midiReceived) EXPECT_EQ(m.offset, 0);
  ASSERT_EQ(plugin.sysExReceived.size(), 1u);
  EXPECT_EQ(plugin.sysExReceived[0], (std::vector<std::uint8_t>{0xF0, 0x41, 0x10, 0xF7}));
  // The note (gain 1.0 from the controller) sounds from the first frame of the block on.
  EXPECT_EQ(rig.audio.Outputs().back().At(0, 63), 1.0 * 63.0 / 64.0);
}
