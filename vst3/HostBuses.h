// The host's bus layout against the plug-in's channel configurations (parsed from the build's
// channel-I/O text by the processor base): which configuration a host's layout matches, and
// the largest number of buses and of channels per bus the plug-in can take.
// Thread: the host's controller thread, while no block runs. Tests: tests/vst3/HostBuses_test.cpp.
#pragma once

#include <span>

#include "plugin/framework/IPlugProcessor.h"

namespace iplug {

// The first configuration whose input buses and output buses have exactly these channel
// counts, in order; -1 when none does.
int FindIoConfig(const IPlugProcessor& processor, std::span<const int> inputChannels,
                 std::span<const int> outputChannels);

// The largest number of buses of the direction over all configurations; `configIndex` is the
// last configuration that has that many (0 when there is no configuration).
int MaxBusCount(const IPlugProcessor& processor, Direction direction, int& configIndex);

// -1 when bus `bus` of the first configuration takes any channel count; otherwise the largest
// channel count that bus has over all configurations (0 where a configuration lacks it).
int MaxBusChannels(const IPlugProcessor& processor, Direction direction, int bus);

}  // namespace iplug
