// The voice's response curves: their measured points, their ends, the backwards reading of the
// ENV-1 and fine tables, and the hinted search that the voice uses per sample giving exactly the
// plain search's results whatever the hint and however the input moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "dsp/voice/Envelope.h"
#include "dsp/voice/VoiceCurves.h"

namespace mv7::dsp {
namespace {

TEST(VoiceCurves, MeasuredPointsAndEnds) {
  using Plain = double (*)(double);
  struct Case {
    const char* name;
    Plain f;
    double in, out;
  };
  const Case cases[] = {
      {"Env1 at a point", curves::Env1, 0.356732, 0.5},
      {"Env1 between points", curves::Env1, (0.0 + 0.00236) / 2.0, 0.025},
      {"Env1 below", curves::Env1, -0.5, 0.0},
      {"Env1 above", curves::Env1, 1.5, 1.0},
      {"Xmod dead zone", curves::XmodDepth, 5.0, 0.0},
      {"Xmod half", curves::XmodDepth, 50.0, 1.82},
      {"Xmod full", curves::XmodDepth, 100.0, 3.95},
      {"Xmod beyond", curves::XmodDepth, 300.0, 3.95},
      {"VcfEnv at 1", curves::VcfEnv, 1.0, 1.0},
      {"VcfEnv top", curves::VcfEnv, 2.264, 1.77},
      {"VcfEnv beyond", curves::VcfEnv, 3.0, 1.77},
      {"VcfAttack", curves::VcfAttack, 0.7385, 0.86},
      {"VcaAttack", curves::VcaAttack, 0.5, 0.097},
      {"VcaRelease", curves::VcaRelease, 0.075, (0.0306 + 0.1168) / 2.0},
      {"Aftertouch full", curves::AftertouchOctaves, 100.0, 5.17},
      {"Aftertouch between", curves::AftertouchOctaves, 30.0, (0.99 + 2.22) / 2.0},
      {"Mix dead zone", curves::MixPosition, 5.0, 0.0},
      {"Mix top", curves::MixPosition, 100.0, 1.0},
      {"Fine centre", curves::Vco2FinePosition, 0.0, 0.5},
      {"Fine beyond", curves::Vco2FinePosition, 80.0, 1.0},
      {"HI left", curves::HiSemitones, 0.0, 23.9},
      {"HI right", curves::HiSemitones, 100.0, 71.96},
      {"NaN takes the low end", curves::XmodDepth, std::nan(""), 0.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.f(c.in), c.out, 1e-12) << c.name;
}

TEST(VoiceCurves, HintedSearchGivesThePlainResultBitForBit) {
  using Plain = double (*)(double);
  using Hinted = double (*)(double, int&);
  struct Curve {
    const char* name;
    Plain plain;
    Hinted hinted;
    double lo, hi;
  };
  const Curve curvesUnderTest[] = {
      {"Env1", curves::Env1, curves::Env1, -0.1, 1.1},
      {"XmodDepth", curves::XmodDepth, curves::XmodDepth, -5.0, 105.0},
      {"VcfEnv", curves::VcfEnv, curves::VcfEnv, -0.1, 2.4},
      {"VcfAttack", curves::VcfAttack, curves::VcfAttack, -0.1, 1.1},
      {"VcaAttack", curves::VcaAttack, curves::VcaAttack, -0.1, 1.1},
      // The amplifier's decay must stay the envelope decay shape itself.
      {"VcaDecay", EnvelopeDecayCurve, curves::VcaDecay, -0.1, 1.1},
      {"VcaRelease", curves::VcaRelease, curves::VcaRelease, -0.1, 1.1},
  };
  std::mt19937_64 rng(7);
  for (const Curve& c : curvesUnderTest) {
    std::vector<double> inputs;
    // Smooth sweeps both ways, every breakpoint region, then random jumps.
    for (int i = 0; i <= 20000; ++i) inputs.push_back(c.lo + (c.hi - c.lo) * i / 20000.0);
    for (int i = 20000; i >= 0; --i) inputs.push_back(c.lo + (c.hi - c.lo) * i / 20000.0);
    std::uniform_real_distribution<double> any(c.lo, c.hi);
    for (int i = 0; i < 20000; ++i) inputs.push_back(any(rng));
    for (double x : {0.0, 0.005, 0.05, 0.1, 0.5, 1.0, 5.0, 100.0}) inputs.push_back(x);
    int hint = 1;
    for (double x : inputs) {
      const double a = c.plain(x), b = c.hinted(x, hint);
      ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << c.name << " at " << x;
    }
    for (int wild : {-4, 0, 99}) {
      int h = wild;
      const double a = c.plain(0.3), b = c.hinted(0.3, h);
      EXPECT_EQ(a, b) << c.name << " with hint " << wild;
    }
  }
}

}  // namespace
}  // namespace mv7::dsp
