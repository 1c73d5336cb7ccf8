// The host's time information, as the processor keeps it for the block being rendered. The
// standalone programs never change it (tempo 120, transport stopped); the plug-in wrapper copies
// the host's process context into it before each block.
#pragma once

#include <cstdint>

struct TimeInfo {
  double tempo = 120.0;        // beats per minute
  double samplePos = -1.0;     // samples since the song start
  double ppqPos = -1.0;        // position in quarter notes
  double lastBarPos = -1.0;    // start of the last bar, quarter notes
  double cycleStart = -1.0;    // loop start, quarter notes
  double cycleEnd = -1.0;      // loop end, quarter notes
  std::int32_t numerator = 4;  // time signature
  std::int32_t denominator = 4;
  bool transportIsRunning = false;
  bool transportLoopEnabled = false;
};
