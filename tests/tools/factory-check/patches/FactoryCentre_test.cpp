// A second reader over the factory patches whose pitch was worst (heard 9 to 27 cents off as
// the short reader had tuned them): each oscillator alone, read by the tests' own reader
// (YinMedian.h: the median of one difference-function period every 0.1 s), gives a centre within
// 1.5 cents of the check's (worked out from the patch's values, or read alone by CentreReader.h). The
// set is tuned by the pitch heard, not by this centre (an unequal pair is heard near its louder
// oscillator), so the centre is read, not held to the note: FactoryHeard_test.cpp holds what is
// heard. The figures are printed for the record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/factory-check/Bounds.h"
#include "tools/factory-check/FactorySet.h"
#include "tools/factory-check/YinMedian.h"

namespace mv7::factorycheck::test {
namespace {

// The set tuned by what is heard leaves these centres off the note, where the tests' reader,
// whose periods are read on the sample grid, lies up to a little over a cent from the values.
constexpr double kReadersAgreeCents = 1.5;

std::vector<double> MonoOf(const Render& r) {
  std::vector<double> m(r.Frames());
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = 0.5 * (r.left[i] + r.right[i]);
  return m;
}

// The tests' reader on one oscillator alone, in cents from the note. An oscillator alone may sound
// in two layers an octave apart: only its place within the octave is compared.
double OwnCents(const Render& r, double noteHz) {
  const std::vector<double> mono = MonoOf(r);
  const double hz = YinMedianHz(mono, r.Seconds(kPitchReadFrom), mono.size(), r.rate, noteHz);
  return hz > 0.0 ? std::remainder(CentsBetween(hz, noteHz), 1200.0) : NAN;
}

double Mean(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x;
  return v.empty() ? NAN : s / static_cast<double>(v.size());
}

TEST(FactoryCentre, TheWorstTunedPatchesCentresAreReadAlikeByASecondReader) {
  InstallFactorySet();
  const std::vector<std::string> paths = {
      // The worst by the check's reader as the short reader had tuned them.
      "- Velmora/STR Octave Strings.mvp", "Brass & Poly/Fanfare.mvp",     "- brindlewave/PD_Calm06.mvp",
      "- brindlewave/PD_Calm05.mvp",      "Keyboard/Tine EP.mvp",         "Pad & Strings/Cello Section.mvp",
      "Mallet & Bell/Steel Drum.mvp",     "- brindlewave/PD_Sweep02.mvp", "- brindlewave/ST_Ens02.mvp",
      "- brindlewave/PD_Warm03.mvp",      "Bass/Fretless Synth.mvp",      "Pad & Strings/Ice Pad.mvp",
      "SE & Percussions/Tom.mvp"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    std::string error;
    const std::vector<RenderJob> folder = FactoryJobs(path.substr(0, path.find('/')), false, error);
    const RenderJob* job = nullptr;
    for (const RenderJob& j : folder)
      if (j.path == path) job = &j;
    ASSERT_NE(job, nullptr) << error;
    const double note = NoteHz(job->expectedNote);
    const factory::PitchCentre centre = DocumentCentre(*job);
    std::vector<double> check, own;
    for (const int alone : {1, 2}) {
      if (!(alone == 1 ? centre.vco1Heard : centre.vco2Heard)) continue;
      const Render r = RenderPitch(*job, error, alone);
      ASSERT_TRUE(error.empty()) << error;
      check.push_back(std::remainder(CentsBetween(ReadPitchHz(*job, r), note), 1200.0));
      own.push_back(OwnCents(r, note));
    }
    ASSERT_FALSE(own.empty()) << "no oscillator heard";
    const double checkCentre = centre.cents ? *centre.cents : Mean(check);
    const double ownCentre = Mean(own);
    std::printf("%-40s check %+6.2f (%s), own %+6.2f cents\n", path.c_str(), checkCentre,
                centre.cents ? "worked out" : "alone", ownCentre);
    EXPECT_NEAR(ownCentre, checkCentre, kReadersAgreeCents);
  }
}

}  // namespace
}  // namespace mv7::factorycheck::test
