// The 32-bit float path: conversion into and out of the scratch buffers, never past the block
// size, and the pass-through used for bypass (with and without a latency line).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/effects/Reverb.h"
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

TEST(FloatBlockIo, ConversionFlushesWhatWouldBeASubnormalFloat) {
  constexpr float kMin = std::numeric_limits<float>::min();
  struct Case {
    double in;
    float out;
  };
  const Case cases[] = {
      {1e-39, 0.0f}, {-1e-39, 0.0f}, {1.4e-45, 0.0f}, {1e-300, 0.0f}, {0.9 * kMin, 0.0f},
      {kMin, kMin},  {-kMin, -kMin}, {1e-30, 1e-30f}, {0.25, 0.25f},  {-1.0, -1.0f},
  };
  for (const Case& c : cases) {
    float out = kMarker;
    iplug::ConvertDoubleToFloat(&out, &c.in, 1);
    EXPECT_EQ(out, c.out) << c.in;
  }
  float nan = 0.0f;
  const double in = std::numeric_limits<double>::quiet_NaN();
  iplug::ConvertDoubleToFloat(&nan, &in, 1);
  EXPECT_TRUE(std::isnan(nan));
}

// A reverb tail decays through the whole subnormal range of a float (the doubles pass it on
// their way down); converted to float, not one sample is subnormal.
TEST(FloatBlockIo, ReverbTailConvertsWithoutSubnormals) {
  auto reverb = std::make_unique<mv7::dsp::Reverb>();
  reverb->SetParameter(2, 0.0);  // the shortest decay: the tail reaches 1e-45 within seconds
  reverb->SetParameter(7, 1.0);
  reverb->Prepare(48000.0);
  constexpr int kBlock = 512;
  double left[kBlock], right[kBlock];
  float outL[kBlock], outR[kBlock];
  int subnormalDoubles = 0;
  int subnormalFloats = 0;
  const auto subnormal = [](float x) {
    return x != 0.0f && std::fabs(x) < std::numeric_limits<float>::min();
  };
  for (int block = 0; block < 48000 * 8 / kBlock; ++block) {
    for (int i = 0; i < kBlock; ++i) {
      left[i] = right[i] = block == 0 && i == 0 ? 1.0 : 0.0;
      reverb->Process(left[i], right[i]);
      const auto a = std::fabs(left[i]);
      if (a > 0.0 && a < std::numeric_limits<float>::min()) ++subnormalDoubles;
    }
    iplug::ConvertDoubleToFloat(outL, left, kBlock);
    iplug::ConvertDoubleToFloat(outR, right, kBlock);
    for (int i = 0; i < kBlock; ++i) subnormalFloats += subnormal(outL[i]) + subnormal(outR[i]);
  }
  EXPECT_GT(subnormalDoubles, 0);  // the tail did pass through the range
  EXPECT_EQ(subnormalFloats, 0);
}

}  // namespace
