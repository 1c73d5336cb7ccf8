// The factory patches heard furthest off the grid as the set was tuned by its oscillators'
// midpoint (leads and pads whose louder oscillator pulls the pitch, mallets, a pluck, a split),
// and two leads named sharp by ear, read at A3 and C4 by the check's heard pitch and by a second
// reader of the tests' own: the phase count of the low harmonics (PhaseCount.h) where the check
// reads harmonics, the strongest partial (StrongestPartial.h) where it reads a strike. Wherever
// the check holds the patch to its bound (3 cents, a strike 10; the patches HeardException names
// are only printed), the check's reading lies within it and the readers agree: within 2.5 cents
// on a held note (the phase count follows the louder of an unequal pair all the way, the check
// a little less), with the tests' reading within the bound too; within 6 cents on a struck one,
// whose decay and any pitch sweep the two weigh differently (the check by its envelope, the
// phase count alike while it sounds). Both read the same part of the stretch. The figures are printed for the
// record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/factory-check/Bounds.h"
#include "tools/factory-check/FactorySet.h"
#include "tools/factory-check/PhaseCount.h"
#include "tools/factory-check/StrongestPartial.h"

namespace mv7::factorycheck::test {
namespace {

constexpr double kReadersAgreeCents = 2.5;
constexpr double kStruckReadersAgreeCents = 6.0;
constexpr double kStrikeReadersAgreeCents = 2.0;

TEST(FactoryHeard, TheWorstHeardPatchesAreReadInTuneByASecondReader) {
  InstallFactorySet();
  const std::vector<std::string> paths = {
      "SE & Percussions/UFO.mvp",    "- brindlewave/BL_Bell02.mvp", "Mallet & Bell/Bell Pad.mvp",
      "Mallet & Bell/Xylophone.mvp", "SE & Percussions/Tom.mvp",    "Mallet & Bell/Steel Drum.mvp",
      "Pad & Strings/Pizzicato.mvp", "Keyboard/Tine EP.mvp",        "- Velmora/STR Chamber Split.mvp",
      "- brindlewave/PD_Calm06.mvp", "- Velmora/LEA Torch.mvp",     "- brindlewave/LD_Saw01.mvp"};
  for (const std::string& path : paths) {
    std::string error;
    const std::vector<RenderJob> folder = FactoryJobs(path.substr(0, path.find('/')), false, error);
    const auto job =
        std::find_if(folder.begin(), folder.end(), [&](const RenderJob& j) { return j.path == path; });
    ASSERT_NE(job, folder.end()) << path << ": " << error;
    for (const int key : kHeardKeys) {
      SCOPED_TRACE(path + " at " + std::to_string(key));
      const Render r = RenderPitchAt(*job, key, kHeardProbeSeconds, error);
      ASSERT_TRUE(error.empty()) << error;
      std::vector<double> mono(r.Frames());
      for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5 * (r.left[i] + r.right[i]);
      const HeardPitch check = ReadHeard(*job, key, r);
      ASSERT_TRUE(check.read);
      const std::size_t from = r.Seconds(kPitchReadFrom);
      const double near = SoundingHz(*job, key);
      // The phase count over the part of the stretch the check reads (its ends are faded out).
      const std::size_t edge = (mono.size() - from) / 10;
      const double own =
          check.strike
              ? std::remainder(CentsBetween(StrongestPartialHz(mono, from, r.rate, near), 440.0), 100.0)
              : PhaseCountCents(mono, from + edge, mono.size() - edge, r.rate, near);
      const char* excused = HeardException(path);
      std::printf("%-36s %d heard %+6.2f%s, own %+6.2f cents%s%s\n", path.c_str(), key, check.cents,
                  check.strike ? " (strike)" : "", own, excused ? ", not held: " : "",
                  excused ? excused : "");
      if (excused) continue;
      const bool struck = job->kind == Kind::Percussive;
      EXPECT_NEAR(own, check.cents,
                  check.strike ? kStrikeReadersAgreeCents
                  : struck     ? kStruckReadersAgreeCents
                               : kReadersAgreeCents);
      const double bound = check.strike ? kStrikeCents : kHeardCents;
      EXPECT_LE(std::fabs(check.cents), bound);
      if (!struck) EXPECT_LE(std::fabs(own), bound);
    }
  }
}

}  // namespace
}  // namespace mv7::factorycheck::test
