/*
 * Queries a processor's list of I/O configurations: the first configuration whose per-bus channel
 * counts exactly match the host's, the largest bus count in one direction, and the widest channel
 * count any configuration gives a bus.
 */
#include "vst3/HostBuses.h"

#include <algorithm>

namespace iplug {

int FindIoConfig(const IPlugProcessor& processor, std::span<const int> inputChannels,
                 std::span<const int> outputChannels) {
  const std::vector<IoConfig>& configs = processor.IoConfigs();
  for (std::size_t c = 0; c < configs.size(); ++c) {
    const IoConfig& config = configs[c];
    const auto matches = [&](Direction d, std::span<const int> counts) {
      // Both the number of buses and each bus's channel count, in order, must match.
      if (config.buses[d].size() != counts.size()) return false;
      for (std::size_t b = 0; b < counts.size(); ++b) {
        if (config.buses[d][b].channels != counts[b]) return false;
      }
      return true;
    };
    if (matches(kInput, inputChannels) && matches(kOutput, outputChannels)) return static_cast<int>(c);
  }
  // -1 when no configuration matches.
  return -1;
}

int MaxBusCount(const IPlugProcessor& processor, Direction direction, int& configIndex) {
  // With no configurations this returns 0 with configIndex 0.
  configIndex = 0;
  int most = 0;
  const std::vector<IoConfig>& configs = processor.IoConfigs();
  for (std::size_t c = 0; c < configs.size(); ++c) {
    const int n = configs[c].NBuses(direction);
    if (n >= most) {  // ties go to the later configuration
      most = n;
      configIndex = static_cast<int>(c);
    }
  }
  return most;
}

int MaxBusChannels(const IPlugProcessor& processor, Direction direction, int bus) {
  const std::vector<IoConfig>& configs = processor.IoConfigs();
  if (configs.empty() || bus < 0) return 0;
  const auto& first = configs.front().buses[direction];
  // A negative channel count on the first configuration's bus is returned as -1 without checking
  // the others.
  if (static_cast<std::size_t>(bus) < first.size() && first[static_cast<std::size_t>(bus)].channels < 0)
    return -1;
  int most = 0;
  for (const IoConfig& config : configs) {
    // Configurations without this bus add nothing, and the result never goes below 0.
    if (static_cast<std::size_t>(bus) < config.buses[direction].size())
      most = std::max(most, config.buses[direction][static_cast<std::size_t>(bus)].channels);
  }
  return most;
}

}  // namespace iplug
