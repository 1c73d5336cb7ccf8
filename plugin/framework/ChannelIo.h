// The channel-I/O text of a build ("0-2" for the instrument, "2-2" for the effect) and what it
// parses into. The text is one or more configurations separated by blanks; a configuration is
// its input side, "-", and its output side; a side is bus channel counts separated by ".". A
// count is a decimal number or "*" (any count, kept as kWildcardChannels). A count of 0 adds no
// bus. Tests: tests/plugin/framework/ChannelIo_test.cpp.
#pragma once

#include <string_view>
#include <vector>

namespace iplug {

enum Direction : int { kInput = 0, kOutput = 1 };

inline constexpr int kWildcardChannels = -64;

struct BusInfo {
  Direction direction = kInput;
  int channels = 0;  // negative: any count
};

struct IoConfig {
  std::vector<BusInfo> buses[2];  // by Direction
  int totalChannels[2] = {0, 0};  // sums of the bus counts (a wildcard adds kWildcardChannels)

  int NBuses(Direction d) const { return static_cast<int>(buses[d].size()); }
};

// Parses every well-formed configuration of `text` in order. A configuration without exactly
// one "-", or with a count that is neither a decimal number nor "*", is skipped whole.
std::vector<IoConfig> ParseChannelIo(std::string_view text);

}  // namespace iplug
