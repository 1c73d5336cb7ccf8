// A channel-I/O text: ParseChannelIo on any text gives configurations whose totals are the
// sums of their buses.
#include <string_view>

#include "FuzzSupport.h"
#include "plugin/framework/ChannelIo.h"

using mv7::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto configs = iplug::ParseChannelIo(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const iplug::IoConfig& c : configs) {
    for (int d = 0; d < 2; ++d) {
      long long total = 0;
      for (const iplug::BusInfo& bus : c.buses[d]) {
        Check(bus.direction == d, "a bus sits on its own side");
        total += bus.channels < 0 ? iplug::kWildcardChannels : bus.channels;
      }
      Check(total == c.totalChannels[d], "the total is the sum of the buses");
    }
  }
  return 0;
}
