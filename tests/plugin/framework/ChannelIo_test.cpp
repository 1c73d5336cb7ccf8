// The channel-I/O text: bus layouts and totals, and the channel records a processor makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/framework/ChannelIo.h"
#include "plugin/framework/IPlugProcessor.h"

using iplug::IoConfig;
using iplug::kInput;
using iplug::kOutput;
using iplug::ParseChannelIo;

namespace {

std::vector<int> BusCounts(const IoConfig& c, iplug::Direction d) {
  std::vector<int> counts;
  for (const auto& bus : c.buses[d]) {
    EXPECT_EQ(bus.direction, d);
    counts.push_back(bus.channels);
  }
  return counts;
}

}  // namespace

TEST(ChannelIo, ConfigurationsParseToTheirBusesAndTotals) {
  struct Case {
    const char* text;
    std::vector<int> inBuses, outBuses;
    int inChannels, outChannels;
  };
  const std::vector<Case> cases = {
      {"0-2", {}, {2}, 0, 2},                                   // the instrument: no input bus at all
      {"2-2", {2}, {2}, 2, 2},                                  // the effect
      {"1.1-2", {1, 1}, {2}, 2, 2},                             // two mono input buses
      {"*-2", {-64}, {2}, -64, 2},                              // any input count
      {"2-2.2", {2}, {2, 2}, 2, 4}, {"0.2-2", {2}, {2}, 2, 2},  // a zero count adds no bus
  };
  for (const Case& k : cases) {
    const auto configs = ParseChannelIo(k.text);
    ASSERT_EQ(configs.size(), 1u) << k.text;
    EXPECT_EQ(BusCounts(configs[0], kInput), k.inBuses) << k.text;
    EXPECT_EQ(BusCounts(configs[0], kOutput), k.outBuses) << k.text;
    EXPECT_EQ(configs[0].totalChannels[kInput], k.inChannels) << k.text;
    EXPECT_EQ(configs[0].totalChannels[kOutput], k.outChannels) << k.text;
  }
}

TEST(ChannelIo, SeveralConfigurationsAndMalformedOnes) {
  const auto two = ParseChannelIo("2-2 1-1");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].totalChannels[kInput], 1);
  EXPECT_EQ(two[1].totalChannels[kOutput], 1);

  // Each malformed configuration is skipped whole; the good ones around it stay.
  const auto mixed = ParseChannelIo("  2  x-2 2-y 1-1-1 -2 2-2  ");
  ASSERT_EQ(mixed.size(), 1u);
  EXPECT_EQ(mixed[0].totalChannels[kInput], 2);
  EXPECT_TRUE(ParseChannelIo("").empty());
}

TEST(ChannelIo, ProcessorKeepsTheLargestTotalsAndMakesThatManyChannels) {
  struct Case {
    const char* text;
    int inChannels, outChannels, inBuses, outBuses;
  };
  const std::vector<Case> cases = {
      {"0-2", 0, 2, 0, 1},     {"2-2", 2, 2, 1, 1},
      {"1.1-2", 2, 2, 2, 1},   {"*-2", 0, 2, 1, 1},  // a wildcard total is negative: it makes no records
      {"2-2 1-1", 2, 2, 1, 1}, {"1-1 2.2-2", 4, 2, 2, 1},
  };
  for (const Case& k : cases) {
    PluginConfig config;
    config.channelIo = k.text;
    iplug::IPlugProcessor p(config);
    EXPECT_EQ(p.NChannels(kInput), k.inChannels) << k.text;
    EXPECT_EQ(p.NChannels(kOutput), k.outChannels) << k.text;
    EXPECT_EQ(p.MaxNBuses(kInput), k.inBuses) << k.text;
    EXPECT_EQ(p.MaxNBuses(kOutput), k.outBuses) << k.text;
  }
}

TEST(ChannelIo, BusNames) {
  iplug::IPlugProcessor p(PluginConfig{});
  struct Case {
    iplug::Direction d;
    int index, count;
    const char* name;
  };
  const Case cases[] = {
      {kInput, 0, 1, "Input"},   {kInput, 0, 2, "Main"},    {kInput, 1, 2, "Aux"},
      {kInput, 2, 3, "Input 2"}, {kOutput, 0, 1, "Output"}, {kOutput, 1, 2, "Output 1"},
  };
  for (const Case& k : cases) {
    std::string name;
    p.GetBusName(k.d, k.index, k.count, name);
    EXPECT_EQ(name, k.name) << k.d << " " << k.index << "/" << k.count;
  }
}
