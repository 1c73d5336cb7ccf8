#include "plugin/VolumeCurve.h"

#include <array>
#include <cmath>

#include "dsp/voice/Clamp.h"

namespace mv7::plugin {

namespace {

struct Point {
  double x, gain;
};

// 105 and 110 have the same gain: the measured curve has a flat step there.
constexpr std::array<Point, 19> kPoints{{{0, 0.002039},
                                         {5, 0.003852},
                                         {10, 0.011373},
                                         {20, 0.034703},
                                         {30, 0.086487},
                                         {40, 0.143969},
                                         {50, 0.216561},
                                         {60, 0.294219},
                                         {70, 0.36057},
                                         {80, 0.489801},
                                         {90, 0.600745},
                                         {95, 0.664997},
                                         {100, 0.736326},
                                         {105, 0.815277},
                                         {110, 0.815277},
                                         {115, 0.903358},
                                         {120, 1.0},
                                         {125, 1.0},
                                         {127, 1.0}}};

}  // namespace

double PerfVolumeCurve(double x) noexcept {
  x = dsp::Clamp(x, kPoints.front().x, kPoints.back().x, kPoints.front().x);
  std::size_t k = 1;
  while (k + 1 < kPoints.size() && kPoints[k].x < x) ++k;
  const Point& p0 = kPoints[k - 1];
  const Point& p1 = kPoints[k];
  const double t = (x - p0.x) / (p1.x - p0.x);
  return dsp::Clamp(p0.gain + (p1.gain - p0.gain) * t, 0.0, 1.0, 0.0);
}

}  // namespace mv7::plugin
