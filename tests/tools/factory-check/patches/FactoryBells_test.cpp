// Bells are tuned to the grid at their strike, as the ear takes them, not at their lowest partial
// (the clang bells the check plays unpitched and the cross-modulated ones alike): at C4 the
// check's heard pitch (HeardPitch.h) and a reader of the tests' own (the strongest partial from
// half the note to six times it in the mean of Blackman-windowed 65536-frame spectra, placed by
// the centroid of its five bins) lie within 10 cents of the grid and within 2 cents of each
// other. The figures are printed for the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "tools/factory-check/Bounds.h"
#include "tools/factory-check/FactorySet.h"
#include "tools/factory-check/HeardPitch.h"
#include "tools/factory-check/Spectrum.h"
#include "tools/factory-check/StrongestPartial.h"

namespace mv7::factorycheck::test {
namespace {

constexpr double kStrikeCents = 10.0;
constexpr double kReadersAgreeCents = 2.0;

std::vector<double> MonoOf(const Render& r) {
  std::vector<double> m(r.Frames());
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = 0.5 * (r.left[i] + r.right[i]);
  return m;
}

double GridCents(double hz) { return std::remainder(CentsBetween(hz, 440.0), 100.0); }

TEST(FactoryBells, ClangBellsAreInTuneAtTheirStrike) {
  InstallFactorySet();
  for (const std::string path :
       {"Mallet & Bell/Church Bell.mvp", "Mallet & Bell/Crystal.mvp", "Mallet & Bell/Bell Pad.mvp",
        "- brindlewave/BL_Bell01.mvp", "- brindlewave/BL_Bell03.mvp", "Mallet & Bell/Tubular Bells.mvp"}) {
    SCOPED_TRACE(path);
    std::string error;
    const std::vector<RenderJob> folder = FactoryJobs(path.substr(0, path.find('/')), false, error);
    const auto job =
        std::find_if(folder.begin(), folder.end(), [&](const RenderJob& j) { return j.path == path; });
    ASSERT_NE(job, folder.end()) << error;
    RenderJob c4 = *job;
    c4.phrase = "oneNote";  // key note 60
    const Render r = RenderPitch(c4, error);
    ASSERT_TRUE(error.empty()) << error;
    const std::vector<double> mono = MonoOf(r);
    const double near = NoteHz(c4.expectedNote);
    const HeardPitch check = HeardPitchOf(mono, r.Seconds(kPitchReadFrom), mono.size(), r.rate, near);
    const double own = GridCents(StrongestPartialHz(mono, r.Seconds(kPitchReadFrom), r.rate, near));
    ASSERT_TRUE(check.read);
    std::printf("%-32s heard %+6.2f%s, strongest partial %+6.2f cents\n", path.c_str(), check.cents,
                check.strike ? " (strike)" : "", own);
    EXPECT_LE(std::fabs(check.cents), kStrikeCents);
    EXPECT_LE(std::fabs(own), kStrikeCents);
    EXPECT_NEAR(own, check.cents, kReadersAgreeCents);
  }
}

}  // namespace
}  // namespace mv7::factorycheck::test
