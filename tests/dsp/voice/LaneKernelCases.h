// The checks shared by the vector widths' lane tests: each runs a kernel through `run` (a
// RunWide<D> from LaneKernelRunner.h, `width` lanes) and holds every lane to the bits of the scalar
// code the engine uses elsewhere (ExpLog.h's 2^x, e^x and log2 x, FastTanh, floor, CurveLookup, a
// plain table read), including the edges: NaN, the ends of the exponent range, table points and
// their neighbours, hints that start in the wrong segment.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dsp/voice/ExpLog.h"
#include "dsp/voice/FastTanh.h"
#include "dsp/voice/VoiceCurveTables.h"
#include "dsp/voice/VoiceCurves.h"

namespace mv7::dsp::lanetest {
namespace {

using Run = void (*)(Kernel, const double*, double*, double*, size_t);

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::vector<double> Spread(double lo, double hi, int n, uint32_t seed) {
  std::vector<double> xs;
  for (int i = 0; i < n; ++i) xs.push_back(lo + (hi - lo) * i / n);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  for (int i = 0; i < n; ++i) xs.push_back(u(rng));
  return xs;
}

// The lanes' results against `scalar`, input by input (hints start at random segments).
template <class F>
void ExpectLanesAsScalar(Run run, int width, Kernel kernel, std::vector<double> xs, F scalar,
                         int segments = 2) {
  while (xs.size() % size_t(width) != 0) xs.push_back(xs.front());
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> anyHint(1, segments - 1 > 1 ? segments - 1 : 1);
  std::vector<double> hints(xs.size()), out(xs.size());
  for (double& h : hints) h = double(anyHint(rng));
  run(kernel, xs.data(), hints.data(), out.data(), xs.size());
  for (size_t i = 0; i < xs.size(); ++i) ASSERT_TRUE(SameBits(out[i], scalar(xs[i]))) << xs[i];
}

void ExpectExp2ExpAndLog2Bits(Run run, int width) {
  std::vector<double> xs = Spread(-60.0, 60.0, 20000, 1);
  for (double x : {-2000.0, -1023.0, 0.0, 1024.0, 5000.0, std::numeric_limits<double>::quiet_NaN()})
    xs.push_back(x);
  ExpectLanesAsScalar(run, width, Kernel::kExp2, xs, [](double x) { return Exp2(x); });
  ExpectLanesAsScalar(run, width, Kernel::kExp, Spread(-20.0, 20.0, 20000, 2),
                      [](double x) { return Exp(x); });
  std::vector<double> positive;
  for (double e : Spread(-20.0, 40.0, 20000, 3)) positive.push_back(std::exp2(e));
  for (int k = -30; k <= 30; ++k) positive.push_back(std::ldexp(1.0, k));
  ExpectLanesAsScalar(run, width, Kernel::kLog2, positive, [](double x) { return Log2(x); });
}

void ExpectFastTanhAndFloorBits(Run run, int width) {
  std::vector<double> xs = Spread(-12.0, 12.0, 20000, 4);
  for (double x : {0.0, -0.0, 9.2, -9.2, std::nextafter(9.2, 0.0), std::nextafter(-9.2, 0.0)})
    xs.push_back(x);
  ExpectLanesAsScalar(run, width, Kernel::kTanh, xs, [](double x) { return FastTanh(x); });
  ExpectLanesAsScalar(run, width, Kernel::kFloor, Spread(-1e6, 1e6, 20000, 5),
                      [](double x) { return std::floor(x); });
}

void ExpectCurvesAsCurveLookup(Run run, int width) {
  using namespace curves::tables;
  std::vector<double> xs = Spread(-0.5, 2.5, 20000, 6);
  for (double x : kVcfEnvIn) {
    xs.push_back(x);
    xs.push_back(std::nextafter(x, -1.0));
    xs.push_back(std::nextafter(x, 3.0));
  }
  xs.push_back(std::numeric_limits<double>::quiet_NaN());
  ExpectLanesAsScalar(
      run, width, Kernel::kCurve, xs, [](double u) { return CurveLookup(kVcfEnvIn, kVcfEnvOut, u); },
      int(kVcfEnvIn.size()));
  std::vector<double> inside = Spread(0.0, 1.0, 20000, 7);
  for (double x : kDecayIn) inside.push_back(x);
  ExpectLanesAsScalar(
      run, width, Kernel::kCurveInside, inside, [](double u) { return CurveLookup(kDecayIn, kDecayOut, u); },
      int(kDecayIn.size()));
}

void ExpectGathersReadTheIndexedEntries(Run run, int width) {
  using namespace curves::tables;
  std::vector<double> xs;
  for (int r = 0; r < 8; ++r)
    for (int i = 1; i < 26; ++i) xs.push_back(double((i * 7 + r) % 25 + 1));
  ExpectLanesAsScalar(run, width, Kernel::kGather, xs, [](double x) {
    const size_t i = size_t(x);
    return kVcfEnvOut[i] + kDecayIn[i - 1] * 1e3 + kDecayIn[i] * 1e6 + kDecayOut[i - 1] * 1e9 +
           kDecayOut[i] * 1e12;
  });
}

}  // namespace
}  // namespace mv7::dsp::lanetest
