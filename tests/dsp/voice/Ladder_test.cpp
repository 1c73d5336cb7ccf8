// The ladder filter: passes per rate, the voicing tables at their ends, the feedback taper and
// cutoff limits, its small-signal response against the analogue four-pole ladder, self-oscillation
// after an impulse, the cutoff drift, Reset and Prepare, and the bit-exact agreement of the
// scalar, SSE2 and AVX2 cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <type_traits>
#include <vector>

#include "dsp/voice/CpuFeatures.h"
#include "dsp/voice/Ladder.h"
#include "tests/common/AllocationCounter.h"

namespace mv7::dsp {
namespace {

static_assert(std::is_trivially_copyable_v<LadderFilter>, "state must be plain members");

constexpr double kPi = std::numbers::pi;

double Db(double gain) { return 20.0 * std::log10(gain); }

// Restores automatic path selection after a test forced one.
class LadderPaths : public ::testing::Test {
 protected:
  void TearDown() override { ClearSimdPathOverride(); }
};

TEST(Ladder, PassesPerRate) {
  struct Case {
    double rate;
    int passes;
  };
  for (const Case c : {Case{8000, 8}, Case{22050, 8}, Case{32000, 6}, Case{44100, 4}, Case{48000, 4},
                       Case{64000, 3}, Case{88200, 2}, Case{96000, 2}, Case{192000, 1}, Case{384000, 1},
                       Case{768000, 1}, Case{0, 4}, Case{-96000, 4}}) {
    LadderFilter f;
    f.Prepare(c.rate);
    EXPECT_EQ(f.Passes(), c.passes) << c.rate;
    EXPECT_EQ(f.SampleRate(), c.rate > 0 ? c.rate : 48000.0);
  }
  EXPECT_EQ(LadderFilter().Passes(), 2);  // before Prepare
}

TEST(Ladder, PassStepIsLimitedAndTheLoopStaysBoundedAtHighRates) {
  // At 384 kHz one pass per sample: a cutoff at 0.49 x rate would step 3.08 rad per pass.
  LadderFilter f;
  f.Prepare(384000.0);
  f.Set(1e9, 1.0);
  EXPECT_EQ(f.Cutoff(), 0.49 * 384000.0);
  EXPECT_NEAR(f.PassCoefficient(), 0.9, 1e-12);
  double peak = 0.0;
  for (int n = 0; n < 384000; ++n) {
    f.Set(200.0 + 100000.0 * (0.5 + 0.5 * std::sin(n * 1e-4)), 1.0);
    const double y = f.Tick(8.0 * std::sin(n * 0.05));
    ASSERT_TRUE(std::isfinite(y)) << n;
    peak = std::max(peak, std::fabs(y));
  }
  EXPECT_LT(peak, 10.0);
}

// Below the step limit the pass step is the cutoff's own, above it the limit's: every cutoff around
// the limit gives exactly min(fd, 0.9 x inner rate / 2 pi) x 2 pi / inner rate, whichever way the
// filter reached it.
TEST(Ladder, PassStepFollowsTheLimitExactlyAroundIt) {
  for (const double rate : {96000.0, 192000.0, 384000.0}) {  // where the limit lies below 0.49 x rate
    LadderFilter f;
    f.Prepare(rate);
    const double inner = f.Passes() * rate;
    const double limit = inner * 0.9 / (2.0 * kPi);
    int limited = 0;
    for (int i = 0; i <= 4000; ++i) {
      const double fd = limit * (0.75 + 0.5 * i / 4000.0);  // the drift is off at resonance 0
      f.Set(fd / 1.157, 0.0);
      const double cutoffFd = std::min(1.0 * (f.Cutoff() * 1.157), 0.49 * rate);
      const double expected = std::min(cutoffFd, limit) * (2.0 * kPi) / inner;
      ASSERT_EQ(f.PassCoefficient(), expected) << "rate " << rate << ", fd " << cutoffFd;
      limited += cutoffFd > limit ? 1 : 0;
    }
    EXPECT_GT(limited, 100) << rate;  // the sweep crosses the limit
  }
}

TEST(Ladder, ResonanceTablesAndTheirEnds) {
  struct Case {
    double r, feedback, compensation;
  };
  // Entries of the measured tables: 0 and 1 are the ends, 0.5 is entry 20, 0.0125 lies halfway
  // between entries 0 and 1; outside [0, 1] (and NaN) the ends hold.
  for (const Case c : {Case{0.0, 0.136, 1.0}, Case{-0.5, 0.136, 1.0}, Case{NAN, 0.136, 1.0},
                       Case{1.0, 4.2, 0.1304}, Case{3.0, 4.2, 0.1304}, Case{0.5, 3.31, 0.3355},
                       Case{0.0125, 0.168, 1.0}, Case{0.2, 1.376, 0.8242}, Case{0.9, 4.2, 0.1398}}) {
    LadderFilter f;
    f.Prepare(48000.0);
    f.Set(1000.0, 0.3);  // make sure every case is a change
    f.Set(1000.0, c.r);
    EXPECT_NEAR(f.FeedbackAmount(), c.feedback, 1e-12) << c.r;
    EXPECT_NEAR(f.Compensation(), c.compensation, 1e-12) << c.r;
  }

  LadderFilter f;
  f.Prepare(48000.0);
  f.Set(1000.0, 0.0);
  EXPECT_EQ(f.SmoothingBlend(), 0.0);
  EXPECT_EQ(f.SelfOscillationBlend(), 0.0);
  EXPECT_EQ(f.DriftDepth(), 0.0);
  EXPECT_EQ(f.OutputGain(), 1.0);
  f.Set(1000.0, 0.6);
  EXPECT_EQ(f.DriftDepth(), 0.0);  // the drift starts above 0.6
  f.Set(1000.0, 0.8);
  EXPECT_NEAR(f.DriftDepth(), 0.006, 1e-15);  // halfway up the smoothstep
  f.Set(1000.0, 1.0);
  EXPECT_EQ(f.SmoothingBlend(), 1.0);
  EXPECT_EQ(f.SelfOscillationBlend(), 1.0);
  EXPECT_EQ(f.DriftDepth(), 0.012);
}

TEST(Ladder, SelfOscillationLevelFollowsTheCutoff) {
  struct Case {
    double rate, cutoff, db;
  };
  const double geometricMean = std::sqrt(200.0 * 530.0);  // halfway in log2 between 200 and 530 Hz
  for (const Case c :
       {Case{48000, 100, 2.5}, Case{48000, 1, 2.5}, Case{48000, 200, 2.5}, Case{48000, geometricMean, 3.25},
        Case{48000, 1300, 4.8}, Case{48000, 3300, 7.0}, Case{96000, 16000, 0.0}, Case{96000, 22000, -10.0},
        Case{192000, 30000, -18.0}, Case{192000, 60000, -18.0}}) {
    LadderFilter f;
    f.Prepare(c.rate);
    f.Set(c.cutoff, 1.0);
    EXPECT_NEAR(f.OutputGain(), std::pow(10.0, c.db / 20.0) * 0.1304, 1e-12) << c.cutoff;
  }
}

TEST(Ladder, FeedbackTaperAndCutoffLimits) {
  LadderFilter f;
  f.Prepare(48000.0);
  f.Set(400.0, 1.0);  // below 500 Hz: the full table value
  EXPECT_EQ(f.Feedback(), 4.2);
  f.Set(14000.0, 1.0);  // from 14 kHz: 34 % less
  EXPECT_NEAR(f.Feedback(), 0.66 * 4.2, 1e-12);
  f.Set(0.32 * 48000.0, 1.0);  // the top fade has not begun
  EXPECT_NEAR(f.Feedback(), 0.66 * 4.2, 1e-12);
  f.Set(0.36 * 48000.0, 1.0);  // halfway through it
  EXPECT_NEAR(f.Feedback(), 0.5 * 0.66 * 4.2, 1e-12);
  f.Set(0.4 * 48000.0, 1.0);
  EXPECT_EQ(f.Feedback(), 0.0);
  f.Set(30000.0, 0.5);
  EXPECT_EQ(f.Cutoff(), 0.49 * 48000.0);
  EXPECT_EQ(f.Feedback(), 0.0);
  f.Set(0.0, 0.5);
  EXPECT_EQ(f.Cutoff(), 1.0);
  f.Set(NAN, NAN);
  EXPECT_EQ(f.Cutoff(), 1.0);
  EXPECT_EQ(f.Resonance(), 0.0);
}

// Gain of a small sine (the stages stay in their linear region) after the filter has settled.
double SmallSignalGain(LadderFilter& f, double rate, double cutoff, double resonance, double freq) {
  f.Reset();
  const double w = 2.0 * kPi * freq / rate;
  const double amp = 1e-3;
  const int settle = static_cast<int>(rate / 2);
  const int cycles = std::max(4, static_cast<int>(freq * 0.25));
  const int window = static_cast<int>(std::lround(cycles * rate / freq));
  std::complex<double> acc = 0.0;
  for (int n = 0; n < settle + window; ++n) {
    f.Set(cutoff, resonance);
    const double y = f.Tick(amp * std::sin(w * n));
    if (n >= settle) acc += y * std::polar(1.0, -w * n);
  }
  return 2.0 * std::abs(acc) / window / amp;
}

TEST(Ladder, DcGainIsTheCompensation) {
  // At rest every stage equals its input, so s3 = x / (1 + k) and (1 + k) s3 C = C x whatever
  // the feedback: the DC level is set by the compensation table alone.
  for (double r : {0.0, 0.2, 0.45}) {
    LadderFilter f;
    f.Prepare(48000.0);
    double y = 0.0;
    for (int n = 0; n < 48000; ++n) {
      f.Set(800.0, r);
      y = f.Tick(1e-3);
    }
    EXPECT_NEAR(y / 1e-3, f.Compensation(), 1e-9) << r;
  }
}

TEST(Ladder, SmallSignalResponseMatchesTheAnalogueLadder) {
  // Four one-poles G = wc / (s + wc) in a loop with gain k, made up by (1 + k):
  // H = (1 + k) G^4 / (1 + k G^4). Below 500 Hz at resonance 0, k is the table's 0.136, and the
  // stages run at 1.157 x the cutoff.
  const double cutoff = 400.0, k = 0.136;
  struct Case {
    double rate;
    int passes;
  };
  for (const Case c : {Case{48000, 4}, Case{44100, 4}, Case{96000, 2}, Case{192000, 1}}) {
    // Forward Euler at the inner rate puts each stage's pole at 1 - h, which is the analogue pole
    // -ln(1 - h) x inner rate: a hair above the nominal corner.
    const double innerRate = c.passes * c.rate;
    const double h = 2.0 * kPi * cutoff * 1.157 / innerRate;
    const double wc = -std::log(1.0 - h) * innerRate;
    LadderFilter f;
    f.Prepare(c.rate);
    for (double ratio : {0.25, 0.5, 1.0, 1.5, 2.0}) {
      const double freq = cutoff * 1.157 * ratio;
      const std::complex<double> s(0.0, 2.0 * kPi * freq);
      const std::complex<double> g4 = std::pow(wc / (s + wc), 4);
      const double expected = std::abs((1.0 + k) * g4 / (1.0 + k * g4));
      const double measured = SmallSignalGain(f, c.rate, cutoff, 0.0, freq);
      EXPECT_NEAR(Db(measured), Db(expected), 0.05) << c.rate << " Hz rate, " << freq << " Hz";
    }
  }
}

// Renders an impulse followed by silence at a fixed setting; returns the RMS and the number of
// zero crossings of the last quarter second.
struct Tail {
  double rms = 0.0;
  int crossings = 0;
};
Tail ImpulseTail(double rate, double cutoff, double resonance, double seconds) {
  LadderFilter f;
  f.Prepare(rate);
  const int total = static_cast<int>(rate * seconds);
  const int tail = static_cast<int>(rate / 4);
  Tail t;
  double prev = 0.0, sum = 0.0;
  for (int n = 0; n < total; ++n) {
    f.Set(cutoff, resonance);
    const double y = f.Tick(n == 0 ? 1.0 : 0.0);
    if (n >= total - tail) {
      sum += y * y;
      if ((prev < 0.0) != (y < 0.0)) ++t.crossings;
    }
    prev = y;
  }
  t.rms = std::sqrt(sum / tail);
  return t;
}

TEST(Ladder, FullResonanceKeepsRingingAfterAnImpulse) {
  struct Case {
    double rate, cutoff;
  };
  for (const Case c : {Case{48000, 1000}, Case{44100, 1000}, Case{96000, 100}, Case{192000, 5000}}) {
    const Tail t = ImpulseTail(c.rate, c.cutoff, 1.0, 3.0);
    EXPECT_GT(t.rms, 0.05) << c.rate << " Hz rate, cutoff " << c.cutoff;
    // It sings near its stage frequency, 1.157 x the cutoff, pulled a little lower by the
    // saturating stages (two zero crossings per cycle).
    const double hz = t.crossings * 2.0;
    EXPECT_GT(hz, 0.85 * 1.157 * c.cutoff) << c.rate << " Hz rate, cutoff " << c.cutoff;
    EXPECT_LT(hz, 1.05 * 1.157 * c.cutoff) << c.rate << " Hz rate, cutoff " << c.cutoff;
  }
  // Well below the self-oscillation threshold the same impulse dies away.
  EXPECT_LT(ImpulseTail(48000.0, 1000.0, 0.5, 3.0).rms, 1e-9);
  EXPECT_LT(ImpulseTail(48000.0, 1000.0, 0.6, 3.0).rms, 1e-9);
}

TEST(Ladder, CutoffDriftsOnlyAtHighResonance) {
  const double rate = 48000.0;
  const double nominal = 2.0 * kPi * 1000.0 * 1.157 / (4 * rate);
  {
    LadderFilter f;
    f.Prepare(rate);
    f.Set(1000.0, 0.6);
    const double h = f.PassCoefficient();
    EXPECT_NEAR(h, nominal, 1e-15);
    for (int n = 0; n < 10000; ++n) {
      f.Set(1000.0, 0.6);
      ASSERT_EQ(f.PassCoefficient(), h) << n;
    }
  }
  // At resonance 1 the cutoff wanders by a unit-variance noise scaled by 1.2 %.
  LadderFilter f;
  f.Prepare(rate);
  double sum = 0.0, sumSq = 0.0;
  const int count = static_cast<int>(rate * 20);
  for (int n = 0; n < count; ++n) {
    f.Set(1000.0, 1.0);
    const double dev = f.PassCoefficient() / nominal - 1.0;
    sum += dev;
    sumSq += dev * dev;
  }
  const double mean = sum / count;
  const double sd = std::sqrt(sumSq / count - mean * mean);
  EXPECT_LT(std::fabs(mean), 0.006);
  EXPECT_GT(sd, 0.006);
  EXPECT_LT(sd, 0.024);
}

// A long input that visits the whole range: a loud saw with noise (past the +-9.2 where FastTanh
// saturates), the cutoff swept from 20 Hz to the top limit, resonance swept 0..1 (drift included).
std::vector<double> RenderModulated(double rate, int samples) {
  LadderFilter f;
  f.Prepare(rate);
  std::vector<double> out(samples);
  uint32_t noise = 12345;
  double phase = 0.0;
  for (int n = 0; n < samples; ++n) {
    const double t = n / rate;
    noise = noise * 1103515245u + 12345u;
    phase += 110.0 / rate;
    if (phase >= 1.0) phase -= 1.0;
    const double level = 6.0 + 6.0 * std::sin(2.0 * kPi * 0.7 * t);
    const double x = level * (2.0 * phase - 1.0) + 0.3 * (noise / 4294967296.0 - 0.5);
    const double cutoff = 20.0 * std::pow(0.5 * rate / 20.0, 0.5 + 0.5 * std::sin(2.0 * kPi * 0.9 * t));
    const double resonance = std::fabs(std::fmod(t * 0.6, 2.0) - 1.0);
    f.Set(cutoff, resonance);
    out[n] = f.Tick(x);
  }
  return out;
}

void ExpectPathMatchesScalar(SimdPath path) {
  for (double rate : {22050.0, 48000.0, 96000.0, 192000.0}) {
    const int samples = static_cast<int>(rate * 4);
    ForceSimdPath(SimdPath::kScalar);
    const std::vector<double> reference = RenderModulated(rate, samples);
    ForceSimdPath(path);
    const std::vector<double> vector = RenderModulated(rate, samples);

    double energy = 0.0;
    for (double y : reference) {
      ASSERT_TRUE(std::isfinite(y));
      energy += y * y;
    }
    ASSERT_GT(energy / samples, 1e-3) << "the reference render is silent";
    for (int n = 0; n < samples; ++n) {
      ASSERT_EQ(std::memcmp(&reference[n], &vector[n], sizeof(double)), 0)
          << "rate " << rate << ", sample " << n << ": " << reference[n] << " vs " << vector[n];
    }
  }
}

TEST_F(LadderPaths, Sse2MatchesScalarBitForBit) {
  LadderFilter probe;
  ForceSimdPath(SimdPath::kSse2);
  probe.Prepare(48000.0);
  if (!ladder::VectorCoresBuilt()) GTEST_SKIP() << "no SSE2 core in this build";
  ASSERT_EQ(probe.Path(), SimdPath::kSse2);
  ExpectPathMatchesScalar(SimdPath::kSse2);
}

TEST_F(LadderPaths, Avx2MatchesScalarBitForBit) {
  if (!Avx2Available()) GTEST_SKIP() << "this processor has no AVX2";
  LadderFilter probe;
  ForceSimdPath(SimdPath::kAvx2);
  probe.Prepare(48000.0);
  ASSERT_EQ(probe.Path(), SimdPath::kAvx2);
  ExpectPathMatchesScalar(SimdPath::kAvx2);
}

// The stage states of a running filter stay well inside FastTanh's +-9.2 limits, so the cores
// are also compared straight on states at and beyond them (and on the limits themselves).
void ExpectCoresMatchScalarOnExtremeStates(SimdPath path) {
  uint32_t seed = 99;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed / 4294967296.0;
  };
  const double edges[] = {9.2, -9.2, 9.2000000000000011, -9.2000000000000011, 0.0, 25.0, -40.0, 1e-300};
  for (int trial = 0; trial < 4000; ++trial) {
    alignas(32) double start[4], scalar[4], single[4];
    for (double& v : start) v = trial % 3 == 0 ? edges[static_cast<int>(next() * 8)] : (next() - 0.5) * 40.0;
    const double x = (next() - 0.5) * 30.0, k = next() * 4.2, h = next() * 0.9;
    const int passes = 1 + trial % LadderFilter::kMaxPasses;
    std::memcpy(scalar, start, sizeof start);
    std::memcpy(single, start, sizeof start);
    ladder::RunPassesScalar(scalar, x, k, h, passes);
    if (path == SimdPath::kAvx2)
      ladder::RunPassesAvx2(single, x, k, h, passes);
    else
      ladder::RunPassesSse2(single, x, k, h, passes);
    ASSERT_EQ(std::memcmp(scalar, single, sizeof single), 0) << "trial " << trial;
  }
}

TEST(LadderCores, Sse2AgreesOnStatesAtAndBeyondTheSaturationLimits) {
  if (!ladder::VectorCoresBuilt()) GTEST_SKIP() << "no vector cores in this build";
  ExpectCoresMatchScalarOnExtremeStates(SimdPath::kSse2);
}

TEST(LadderCores, Avx2AgreesOnStatesAtAndBeyondTheSaturationLimits) {
  if (!Avx2Available()) GTEST_SKIP() << "this processor has no AVX2";
  ExpectCoresMatchScalarOnExtremeStates(SimdPath::kAvx2);
}

TEST_F(LadderPaths, PathFollowsTheAvx2FlagUnlessForced) {
  LadderFilter f;
  f.Prepare(48000.0);
#if defined(__x86_64__)
  EXPECT_EQ(f.Path(), Avx2Available() ? SimdPath::kAvx2 : SimdPath::kSse2);
#endif
  ForceSimdPath(SimdPath::kScalar);
  f.Prepare(48000.0);
  EXPECT_EQ(f.Path(), SimdPath::kScalar);
  ClearSimdPathOverride();
  f.Prepare(48000.0);
  // (Its widest core is AVX2, which an AVX-512 machine runs too.)
  EXPECT_EQ(f.Path(), ActiveSimdPath() == SimdPath::kAvx512 ? SimdPath::kAvx2 : ActiveSimdPath());
}

TEST(Ladder, RenderingNeverAllocates) {
  LadderFilter filters[5];
  test::CountAllocations counting;
  for (LadderFilter& f : filters) f.Prepare(96000.0);
  for (int n = 0; n < 20000; ++n) {
    double in[5], out[5];
    for (int v = 0; v < 5; ++v) {
      filters[v].Set(200.0 + n * 0.5 + v, (n % 1000) / 999.0);
      in[v] = std::sin(n * 0.01 * (v + 1));
    }
    for (int v = 0; v < 5; ++v) out[v] = filters[v].Tick(in[v]);
    filters[n % 5].Tick(out[0]);
    if (n % 4096 == 0) filters[0].Reset();
  }
  EXPECT_EQ(counting.Count(), 0);
}

TEST(Ladder, ResetClearsStatesAndKeepsTheVoicing) {
  LadderFilter used, fresh;
  used.Prepare(48000.0);
  fresh.Prepare(48000.0);
  for (int n = 0; n < 5000; ++n) {
    used.Set(3000.0, 0.4);
    used.Tick(std::sin(n * 0.07) * 4.0);
  }
  used.Reset();
  for (int n = 0; n < 5000; ++n) {
    const double x = std::sin(n * 0.013) + (n == 100 ? 2.0 : 0.0);
    used.Set(3000.0, 0.4);
    fresh.Set(3000.0, 0.4);
    ASSERT_EQ(used.Tick(x), fresh.Tick(x)) << n;
  }
  // Reset alone leaves a silent filter silent.
  used.Reset();
  for (int n = 0; n < 100; ++n) ASSERT_EQ(used.Tick(0.0), 0.0);
}

TEST(Ladder, PrepareRestartsTheDriftSoRendersRepeat) {
  LadderFilter f;
  std::vector<double> first, second;
  for (std::vector<double>* out : {&first, &second}) {
    f.Prepare(48000.0);
    for (int n = 0; n < 20000; ++n) {
      f.Set(700.0, 1.0);
      out->push_back(f.Tick(n < 10 ? 0.5 : 0.0));
    }
  }
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace mv7::dsp
