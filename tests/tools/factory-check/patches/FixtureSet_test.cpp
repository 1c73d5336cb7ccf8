// The whole check over Init and the hand-made patches: every hand-made patch within the bounds
// (Init, whose values are fixed, is measured and its figures reported, not held to them), and the
// features that tell patches apart: a planted near-twin (the pad with its cutoff moved 5 % and
// its release 10 %) lies well inside the twin distance of its original, every other pair of the
// set well outside it. One test over all pairs.
#include <gtest/gtest.h>

#include <cstdio>

#include "Fixtures.h"
#include "tools/factory-check/Report.h"

namespace mv7::factorycheck::test {
namespace {

TEST(FixtureSet, InitAndTheHandMadePatchesPassTheBoundsAndOnlyTheTwinIsNear) {
  std::vector<RenderJob> jobs = InstallFixtures();
  jobs.insert(jobs.begin(), InitJob());
  nlohmann::json twin = PadSketch();
  twin["vcf.cutoff"] = twin["vcf.cutoff"].get<double>() * 1.05;
  twin["env2.release"] = twin["env2.release"].get<double>() * 1.1;
  Install("Pad & Strings/Test Pad Twin.mvp", twin);
  RenderJob twinJob = jobs[1];
  twinJob.path = "Pad & Strings/Test Pad Twin.mvp";
  jobs.push_back(twinJob);

  std::vector<FeatureVector> features;
  for (const RenderJob& job : jobs) {
    const PatchReport p = RunJob(job);
    if (job.path == "builtin:init") {
      EXPECT_TRUE(p.figures.finite && p.figures.endedSilent);
      for (const Failure& f : p.failures) std::printf("measured, fixed values: %s\n", f.Text().c_str());
    } else {
      for (const Failure& f : p.failures) ADD_FAILURE() << f.Text();
    }
    features.push_back(p.features);
  }

  const std::vector<FeatureVector> z = Standardise(features);
  const std::size_t pad = 1, planted = jobs.size() - 1;
  for (std::size_t a = 0; a < z.size(); ++a) {
    for (std::size_t b = a + 1; b < z.size(); ++b) {
      const double d = FeatureDistance(z[a], z[b]);
      if (a == pad && b == planted)
        EXPECT_LT(d, 0.5 * kTwinDistance) << "the planted twin";
      else
        EXPECT_GT(d, 2.0 * kTwinDistance) << jobs[a].path << " and " << jobs[b].path;
    }
  }
}

}  // namespace
}  // namespace mv7::factorycheck::test
