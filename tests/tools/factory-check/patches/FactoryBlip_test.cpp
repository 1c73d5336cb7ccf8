// A brass blat's pitch blip is over as quickly as its recipe says: Fanfare's level note (C4 held
// 10 s, as the check renders it) comes within 3 cents of where it rests within half a second by
// the check's pitch over time (PitchOverTime.h), and by a reader of the tests' own (the lag of the
// highest autocorrelation of a whole half second, over which the vibrato evens out) over the half
// second after it against 3 s to 6 s. The figures are printed for the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/factory-check/Bounds.h"
#include "tools/factory-check/FactorySet.h"
#include "tools/factory-check/PitchOverTime.h"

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
  return rate / (static_cast<double>(best) + 0.5 * (a - c) / (a - 2.0 * b + c));
}

TEST(FactoryBlip, FanfaresBlipIsOverWithinHalfASecond) {
  InstallFactorySet();
  std::string error;
  const std::vector<RenderJob> folder = FactoryJobs("Brass & Poly", false, error);
  const auto job = std::find_if(folder.begin(), folder.end(),
                                [](const RenderJob& j) { return j.path == "Brass & Poly/Fanfare.mvp"; });
  ASSERT_NE(job, folder.end()) << error;
  ASSERT_EQ(FindPhrase(job->phrase)->keyNote, LevelNote().keyNote);  // the level note is its key note
  const Render r = RenderPatch(job->path, LevelNote(), error, 0, false, false);
  ASSERT_TRUE(error.empty()) << error;
  std::vector<double> mono(r.Frames());
  for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5 * (r.left[i] + r.right[i]);
  const double note = NoteHz(job->expectedNote);
  const PitchSettle check = PitchSettleOf(mono, r.firstNoteOn, r.lastNoteOff, r.rate, note);
  ASSERT_TRUE(check.read) << check.why;
  const auto own = [&](double from, double to) {
    return CentsBetween(
        AutocorrelationHz(mono, r.firstNoteOn + r.Seconds(from), r.firstNoteOn + r.Seconds(to), r.rate, note),
        note);
  };
  const double rests = own(3.0, 6.0), early = own(0.5, 1.0) - rests;
  std::printf(
      "Fanfare: from %+.1f cents, within 3 of where it rests after %.2f s by the check's reader; "
      "0.5 to 1.0 s %+.2f cents off by the tests' own\n",
      check.startCents, check.seconds, early);
  EXPECT_GT(check.startCents, 10.0);  // the blip is there
  EXPECT_LE(check.seconds, kPitchSettleSeconds);
  EXPECT_LE(std::fabs(early), kSettledCents);
}

}  // namespace
}  // namespace mv7::factorycheck::test
