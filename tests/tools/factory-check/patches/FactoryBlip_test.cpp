// A brass blat's pitch blip is over as quickly as its recipe says: Fanfare's held C4, read in
// 0.5 s stretches (long enough to even out its vibrato) by two readers, the check's period reader
// and an autocorrelation of the tests' own, is within 3 cents of where it settles (1.5 s to 2.5 s)
// from half a second on. The figures are printed for the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/factory-check/Bounds.h"
#include "tools/factory-check/FactorySet.h"

namespace mv7::factorycheck::test {
namespace {

constexpr double kSettledCents = 3.0;

// The lag of the stretch's highest normalised autocorrelation between 0.8 and 1.25 periods of
// `nearHz`, refined by a parabola through its neighbours, as a frequency.
double AutocorrelationHz(const std::vector<double>& x, std::size_t from, std::size_t to, double rate,
                         double nearHz) {
  const auto lo = static_cast<std::size_t>(rate / (1.25 * nearHz));
  const auto hi = static_cast<std::size_t>(rate / (0.8 * nearHz)) + 1;
  std::vector<double> r(hi + 2, 0.0);
  for (std::size_t lag = lo - 1; lag <= hi + 1; ++lag) {
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (std::size_t i = from; i + lag < to; ++i) {
      xy += x[i] * x[i + lag];
      xx += x[i] * x[i];
      yy += x[i + lag] * x[i + lag];
    }
    r[lag] = xy / std::sqrt(xx * yy + 1e-30);
  }
  std::size_t best = lo;
  for (std::size_t lag = lo; lag <= hi; ++lag)
    if (r[lag] > r[best]) best = lag;
  const double a = r[best - 1], b = r[best], c = r[best + 1];
  const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
  return rate / (static_cast<double>(best) + shift);
}

TEST(FactoryBlip, FanfaresBlipIsOverWithinHalfASecond) {
  InstallFactorySet();
  std::string error;
  const std::vector<RenderJob> folder = FactoryJobs("Brass & Poly", false, error);
  const auto job = std::find_if(folder.begin(), folder.end(),
                                [](const RenderJob& j) { return j.path == "Brass & Poly/Fanfare.mvp"; });
  ASSERT_NE(job, folder.end()) << error;
  const Render r = RenderPitch(*job, error);
  ASSERT_TRUE(error.empty()) << error;
  std::vector<double> mono(r.Frames());
  for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5 * (r.left[i] + r.right[i]);
  const double note = NoteHz(job->expectedNote);
  const auto period = [&](double from, double to) {
    return FundamentalHz(mono, r.Seconds(from), r.Seconds(to), r.rate, 0.8 * note, 1.25 * note);
  };
  const auto own = [&](double from, double to) {
    return AutocorrelationHz(mono, r.Seconds(from), r.Seconds(to), r.rate, note);
  };
  const double settledPeriod = CentsBetween(period(1.5, 2.5), note);
  const double settledOwn = CentsBetween(own(1.5, 2.5), note);
  for (double from : {0.5, 1.0}) {
    const double p = CentsBetween(period(from, from + 0.5), note) - settledPeriod;
    const double c = CentsBetween(own(from, from + 0.5), note) - settledOwn;
    std::printf("Fanfare from %.1f s: %+.2f cents by the check's reader, %+.2f by autocorrelation\n", from, p,
                c);
    EXPECT_LE(std::fabs(p), kSettledCents) << "from " << from << " s";
    EXPECT_LE(std::fabs(c), kSettledCents) << "from " << from << " s";
  }
}

}  // namespace
}  // namespace mv7::factorycheck::test
