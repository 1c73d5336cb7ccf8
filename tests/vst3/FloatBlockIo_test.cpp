// The 32-bit float path: conversion into and out of the scratch buffers, never past the block
// size, and the pass-through used for bypass (with and without a latency line).
#include <gtest/gtest.h>

#include <vector>

#include "plugin/framework/IPlugProcessor.h"
#include "vst3/FloatBlockIo.h"

namespace {

using iplug::kInput;
using iplug::kOutput;

constexpr float kMarker = 777.0f;

// The processor base's default RenderBlock: outputs copy the inputs, or silence.
struct Fixture {
  explicit Fixture(const char* channelIo, int blockSize = 8) : processor(Config(channelIo)), io(processor) {
    processor.ChangeBlockSize(blockSize);
    io.Prepare();
    processor.SetChannelsConnected(kInput, 0, processor.NChannels(kInput), true);
    processor.SetChannelsConnected(kOutput, 0, processor.NChannels(kOutput), true);
  }
  static PluginConfig Config(const char* channelIo) {
    PluginConfig c;
    c.channelIo = channelIo;
    return c;
  }
  iplug::IPlugProcessor processor;
  iplug::FloatBlockIo io;
};

TEST(FloatBlockIo, RendersThroughTheScratchBuffers) {
  Fixture f("2-2");
  std::vector<float> inL = {1, 2, 3, 4, 5, 6, 7, 8}, inR = {-1, -2, -3, -4, -5, -6, -7, -8};
  std::vector<float> outL(8, kMarker), outR(8, kMarker);
  float* ins[] = {inL.data(), inR.data()};
  float* outs[] = {outL.data(), outR.data()};
  f.io.AttachFloatInputs(kInput, 0, 2, ins, 8);
  f.io.AttachFloatInputs(kOutput, 0, 2, outs, 8);
  f.io.RenderFloatBlock(8);
  EXPECT_EQ(outL, inL);
  EXPECT_EQ(outR, inR);
}

TEST(FloatBlockIo, NeverWritesPastTheBlockSize) {
  Fixture f("0-2", 4);
  std::vector<float> outL(8, kMarker), outR(8, kMarker);
  float* outs[] = {outL.data(), outR.data()};
  f.io.AttachFloatInputs(kOutput, 0, 2, outs, 8);
  f.io.RenderFloatBlock(8);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(outL[i], 0.0f) << i;
  for (int i = 4; i < 8; ++i) EXPECT_EQ(outL[i], kMarker) << i;
}

TEST(FloatBlockIo, AnUnconnectedOutputIsNotWritten) {
  Fixture f("0-2");
  f.processor.SetChannelsConnected(kOutput, 1, 1, false);
  std::vector<float> outL(8, kMarker), outR(8, kMarker);
  float* outs[] = {outL.data()};  // one buffer per connected channel
  f.io.AttachFloatInputs(kOutput, 0, 2, outs, 8);
  f.io.RenderFloatBlock(8);
  EXPECT_EQ(outL, std::vector<float>(8, 0.0f));
  EXPECT_EQ(outR, std::vector<float>(8, kMarker));
}

TEST(FloatBlockIo, BypassCopiesInputsAndSilencesTheRest) {
  Fixture f("1-2");
  std::vector<float> in = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<float> outL(8, kMarker), outR(8, kMarker);
  float* ins[] = {in.data()};
  float* outs[] = {outL.data(), outR.data()};
  f.io.AttachFloatInputs(kInput, 0, 1, ins, 8);
  f.io.AttachFloatInputs(kOutput, 0, 2, outs, 8);
  f.io.BypassFloatBlock(8);
  EXPECT_EQ(outL, in);
  EXPECT_EQ(outR, std::vector<float>(8, 0.0f));
}

TEST(FloatBlockIo, PassThroughDelaysByTheLatency) {
  Fixture f("1-1");
  f.processor.SetLatency(3);
  f.io.ResizeLatencyLine();
  std::vector<float> in = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<float> out(8, kMarker);
  float* ins[] = {in.data()};
  float* outs[] = {out.data()};
  f.io.AttachFloatInputs(kInput, 0, 1, ins, 8);
  f.io.AttachFloatInputs(kOutput, 0, 1, outs, 8);
  f.io.BypassFloatBlock(8);
  EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 1, 2, 3, 4, 5}));
  f.io.BypassFloatBlock(8);  // the line carries over into the next block
  EXPECT_EQ(out, (std::vector<float>{6, 7, 8, 1, 2, 3, 4, 5}));
}

TEST(FloatBlockIo, ConversionsDoNothingForEmptyCounts) {
  float f[2] = {kMarker, kMarker};
  double d[2] = {1.5, 2.5};
  iplug::ConvertDoubleToFloat(f, d, 0);
  iplug::ConvertDoubleToFloat(f, d, -3);
  EXPECT_EQ(f[0], kMarker);
  iplug::ConvertFloatToDouble(d, f, -1);
  EXPECT_EQ(d[0], 1.5);
  iplug::ConvertDoubleToFloat(f, d, 2);
  EXPECT_EQ(f[1], 2.5f);
}

}  // namespace
