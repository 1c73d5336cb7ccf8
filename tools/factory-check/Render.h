// One rendered phrase as the measures see it: both output channels at the render rate and the
// phrase's marks in frames (first note-on, the held window, the last note-off), and how the
// render ended. A plain record; RenderDriver.h fills it.
#pragma once

#include <cstddef>

#include "tools/factory-check/Measures.h"

namespace mv7::factorycheck {

struct Render {
  Samples left, right;
  double rate = 48000.0;
  std::size_t firstNoteOn = 0;
  std::size_t heldFrom = 0, heldTo = 0;  // every note of the phrase sounding, attacks past
  std::size_t lastNoteOff = 0;
  bool endedSilent = false;  // below the silence level, no voice active, within the time allowed

  std::size_t Frames() const { return left.size(); }
  std::size_t Seconds(double s) const { return static_cast<std::size_t>(s * rate); }
};

}  // namespace mv7::factorycheck
