// Matching the host's bus layout against the channel configurations of a build.
#include <gtest/gtest.h>

#include <vector>

#include "plugin/framework/IPlugProcessor.h"
#include "vst3/HostBuses.h"

namespace {

using iplug::kInput;
using iplug::kOutput;

iplug::IPlugProcessor Processor(const char* channelIo) {
  PluginConfig config;
  config.channelIo = channelIo;
  return iplug::IPlugProcessor(config);
}

struct LayoutCase {
  const char* channelIo;
  std::vector<int> inputs;
  std::vector<int> outputs;
  int expected;
};

TEST(HostBuses, FindIoConfigMatchesBusCountsExactly) {
  const LayoutCase cases[] = {
      {"0-2", {}, {2}, 0},                                  // the instrument: stereo out only
      {"0-2", {2}, {2}, -1},                                // an input bus the instrument does not have
      {"0-2", {}, {1}, -1},                                 // mono out
      {"2-2", {2}, {2}, 0},                                 // the effect
      {"2-2", {}, {2}, -1},      {"1-1 2-2", {2}, {2}, 1},  // the first that matches, in order
      {"1.1-2", {1, 1}, {2}, 0},                            // two mono input buses
      {"1.1-2", {2}, {2}, -1},   {"*-2", {2}, {2}, -1},     // a wildcard is not a channel count to match
  };
  for (const LayoutCase& c : cases) {
    const auto p = Processor(c.channelIo);
    EXPECT_EQ(iplug::FindIoConfig(p, c.inputs, c.outputs), c.expected) << c.channelIo;
  }
}

TEST(HostBuses, MaxBusCountTakesTheLastConfigurationOnTies) {
  int index = -1;
  EXPECT_EQ(iplug::MaxBusCount(Processor("1-1 1.1-2 2.2-2"), kInput, index), 2);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(iplug::MaxBusCount(Processor("0-2"), kInput, index), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(iplug::MaxBusCount(Processor("0-2"), kOutput, index), 1);
  EXPECT_EQ(iplug::MaxBusCount(Processor(""), kOutput, index), 0);
  EXPECT_EQ(index, 0);
}

TEST(HostBuses, MaxBusChannels) {
  EXPECT_EQ(iplug::MaxBusChannels(Processor("1-1 2-2"), kOutput, 0), 2);
  EXPECT_EQ(iplug::MaxBusChannels(Processor("1.1-2 2-2"), kInput, 1), 1)
      << "a configuration without the bus counts 0";
  EXPECT_EQ(iplug::MaxBusChannels(Processor("*-2 2-2"), kInput, 0), -1)
      << "wildcard in the first configuration";
  EXPECT_EQ(iplug::MaxBusChannels(Processor("0-2"), kInput, 0), 0);
}

}  // namespace
