// The gain curve of controller 7 (performance volume): 19 measured points over the controller's
// 0..127, interpolated linearly. The bottom stays just above silence (0.002 at 0), so a
// controller pulled all the way down leaves a trace of sound, as the instrument's own did.
#pragma once

namespace mv7::plugin {

// Gain for a controller position x in 0..127 (fractions allowed), in 0..1. Outside the range
// the end points hold; NaN gives the bottom gain.
double PerfVolumeCurve(double x) noexcept;

}  // namespace mv7::plugin
