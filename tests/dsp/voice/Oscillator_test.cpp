// The oscillator against outside references: equal-tempered pitch, the Fourier series of the
// triangle and sawtooth, a naive sawtooth's aliasing, the duty cycle of a pulse, and the
// Chebyshev identity cos(n x) = T_n(cos x) behind the triangle's colouring; a triangle's samples
// depend on its phase and frequency alone, whatever its colouring kept from earlier samples.
#include "dsp/voice/Oscillator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace mv7::dsp {
namespace {

constexpr double kPi = std::numbers::pi;

Oscillator MakeOsc(Waveform w, double hz, double rate = 48000.0) {
  Oscillator o;
  o.Prepare(rate);
  o.SetWaveform(w);
  o.SetFrequency(hz);
  return o;
}

std::vector<double> Render(Oscillator& o, int n) {
  std::vector<double> out(size_t(n), 0.0);
  for (auto& s : out) s = o.Tick();
  return out;
}

// Cosine and sine coefficients of bin k of x (length N): x ~ sum c cos + s sin.
struct Bin {
  double c, s;
  double Power() const { return c * c + s * s; }
};
Bin Dft(const std::vector<double>& x, int k) {
  const double n = double(x.size());
  double c = 0.0, s = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double a = 2.0 * kPi * double(k) * double(i) / n;
    c += x[i] * std::cos(a);
    s += x[i] * std::sin(a);
  }
  return {2.0 * c / n, 2.0 * s / n};
}

double NaiveTriangle(double p) { return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p; }

TEST(Oscillator, PlaysEqualTemperedPitch) {
  // A4 = 440 Hz, 2^(1/12) per semitone; measured from the saw's rising zero crossings.
  for (int note : {21, 45, 60, 69, 81, 93, 105}) {
    const double hz = 440.0 * std::exp2((note - 69) / 12.0);
    Oscillator o = MakeOsc(Waveform::Sawtooth, hz);
    double prev = o.Tick(), first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = 1; i < 96000; ++i) {
      const double y = o.Tick();
      if (prev < 0.0 && y >= 0.0 && y - prev < 1.0) {  // the ramp, not the reset
        const double t = (i - 1) + (-prev) / (y - prev);
        if (first < 0.0) first = t;
        last = t;
        ++crossings;
      }
      prev = y;
    }
    ASSERT_GT(crossings, 10) << note;
    const double measured = (crossings - 1) / (last - first) * 48000.0;
    EXPECT_NEAR(1200.0 * std::log2(measured / hz), 0.0, 0.01) << "note " << note;
  }
}

TEST(Oscillator, NegativeFrequencyRunsTheSawBackwards) {
  Oscillator o = MakeOsc(Waveform::Sawtooth, -100.0);
  o.SetPhase(0.5);
  const double a = o.Tick(), b = o.Tick();
  EXPECT_LT(b, a);
  EXPECT_DOUBLE_EQ(o.Phase(), 0.5 - 2.0 * 100.0 / 48000.0);
}

TEST(Oscillator, PolyBlepSawAliasesFarLessThanANaiveSaw) {
  // 5 kHz at 48 kHz repeats every 48 samples (5 cycles): bins are 1 kHz apart, the
  // harmonics fall on every fifth bin and every alias on one of the others.
  Oscillator o = MakeOsc(Waveform::Sawtooth, 5000.0);
  std::vector<double> blep(480), naive(480);
  for (size_t i = 0; i < blep.size(); ++i) {
    naive[i] = 2.0 * o.Phase() - 1.0;
    blep[i] = o.Tick();
  }
  auto split = [](const std::vector<double>& x, double& harmonic, double& alias) {
    harmonic = alias = 0.0;
    for (int k = 1; k < 240; ++k) {
      if (k % 10 != 0) continue;  // 480 samples: 100 Hz bins; multiples of 1 kHz only
      const double p = Dft(x, k).Power();
      ((k / 10) % 5 == 0 ? harmonic : alias) += p;
    }
  };
  double hb, ab, hn, an;
  split(blep, hb, ab);
  split(naive, hn, an);
  const double naiveDb = 10.0 * std::log10(an / hn);
  const double blepDb = 10.0 * std::log10(ab / hb);
  // A naive saw here has its aliases about 9 dB below its harmonics; polyBLEP must add 12 dB more.
  EXPECT_LT(blepDb, naiveDb - 12.0) << "naive " << naiveDb << " dB, polyBLEP " << blepDb << " dB";
  EXPECT_LT(blepDb, -20.0);
  // The fundamental keeps the sawtooth's level, 2/pi.
  EXPECT_NEAR(std::sqrt(Dft(blep, 50).Power()), 2.0 / kPi, 0.05);
}

TEST(Oscillator, TriangleIsTheFourierTriangleWithItsHarmonicsAdded) {
  // One cycle of 1024 samples: a triangle from -1 (phase 0) to +1 (phase 1/2) has cosine terms
  // -8/(pi^2 n^2) on odd n; the colouring adds its amplitude a(n) to harmonics 2..14.
  Oscillator o = MakeOsc(Waveform::Triangle, 48000.0 / 1024.0);
  const std::vector<double> x = Render(o, 1024);
  for (int n = 1; n <= 16; ++n) {
    double expected = (n % 2 == 1) ? -8.0 / (kPi * kPi * n * n) : 0.0;
    if (n >= 2 && n <= 14) expected += Oscillator::kColourAmplitudes[size_t(n - 2)];
    const Bin b = Dft(x, n);
    EXPECT_NEAR(b.c, expected, 2e-5) << "harmonic " << n;
    EXPECT_NEAR(b.s, 0.0, 2e-5) << "harmonic " << n;
  }
}

TEST(Oscillator, ColourWeightFadesWithASmoothstepBelowNyquist) {
  EXPECT_EQ(Oscillator::ColourWeight(0.0), 1.0);
  EXPECT_EQ(Oscillator::ColourWeight(0.38), 1.0);
  EXPECT_NEAR(Oscillator::ColourWeight(0.425), 0.5, 1e-12);  // a smoothstep's midpoint
  EXPECT_EQ(Oscillator::ColourWeight(0.47), 0.0);
  EXPECT_EQ(Oscillator::ColourWeight(0.49), 0.0);
}

TEST(Oscillator, TriangleColouringEqualsItsSumOfCosines) {
  // Away from the corners (more than dt from phases 0 and 1/2) the output is the naive triangle
  // plus sum a(n) W(n dt) cos(2 pi n phase): the polynomial in cos(2 pi phase) must agree with
  // the cosines, at every weight pattern.
  struct Case {
    double increment;
    const char* what;
    std::vector<double> phases;
  };
  const std::vector<double> wide = {0.12, 0.2, 0.3, 0.37, 0.62, 0.71, 0.8, 0.88};
  for (const Case& c :
       {Case{0.0, "0 Hz: full weights", wide}, Case{0.01, "all harmonics full", wide},
        Case{0.0315, "13 and 14 fading", wide}, Case{0.2, "only the 2nd, fading", {0.23, 0.27, 0.72, 0.78}},
        Case{0.25, "colouring off", {0.25, 0.75}}}) {
    for (double phase : c.phases) {
      Oscillator o = MakeOsc(Waveform::Triangle, c.increment * 48000.0);
      o.SetPhase(phase);
      double expected = NaiveTriangle(phase);
      for (int n = 2; n <= 14; ++n)
        expected += Oscillator::kColourAmplitudes[size_t(n - 2)] * Oscillator::ColourWeight(n * c.increment) *
                    std::cos(2.0 * kPi * n * phase);
      EXPECT_NEAR(o.Tick(), expected, 1e-12) << c.what << ", phase " << phase;
    }
  }
}

// The colouring is kept from sample to sample and rebuilt only when a weight changes; what a
// triangle plays must still depend on its phase and increment alone, bit for bit, however its pitch
// got there. Each path of frequencies is played by one oscillator and checked sample by sample
// against a fresh oscillator at the same phase and frequency.
TEST(Oscillator, TriangleDependsOnItsPhaseAndFrequencyAloneWhateverCameBefore) {
  struct Path {
    const char* what;
    double (*hz)(int sample);  // at 48 kHz; the fade starts at 14 x 1302.9 Hz, ends at 2 x 11280 Hz
  };
  const Path paths[] = {
      {"vibrato below the fade", [](int n) { return 440.0 * (1.0 + 0.02 * std::sin(n * 0.01)); }},
      {"vibrato across the fade's start", [](int n) { return 1303.0 * (1.0 + 0.01 * std::sin(n * 0.03)); }},
      {"vibrato inside the fade", [](int n) { return 3000.0 * (1.0 + 0.05 * std::sin(n * 0.02)); }},
      {"glide up to Nyquist and back down",
       [](int n) { return n < 500 ? 100.0 * std::pow(1.012, n) : 100.0 * std::pow(1.012, 1000 - n); }},
      {"jumps between full, fading and none",
       [](int n) {
         return std::array<double, 5>{220.0, 5000.0, 24000.0, 1302.0, 11279.0}[size_t(n / 7 % 5)];
       }},
      {"backwards, across the fade", [](int n) { return -2000.0 - 1500.0 * std::sin(n * 0.013); }},
  };
  for (const Path& path : paths) {
    Oscillator o = MakeOsc(Waveform::Triangle, path.hz(0));
    for (int n = 0; n < 1000; ++n) {
      o.SetFrequency(path.hz(n));
      Oscillator fresh = MakeOsc(Waveform::Triangle, path.hz(n));
      fresh.SetPhase(o.Phase());
      const double expected = fresh.Tick();
      const double got = o.Tick();
      ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << path.what << ", sample " << n;
    }
  }
}

TEST(Oscillator, PulseWidthSetsTheDutyCycle) {
  // Band-limiting moves no DC: the mean of a +-1 pulse of width w is 2w - 1. The cycle is an
  // irrational number of samples, so the edges fall at every fraction of a sample in turn.
  for (double w : {0.1, 0.25, 0.5, 0.75, 0.9}) {
    Oscillator o = MakeOsc(Waveform::Pulse, 48000.0 / (37.0 + 1.0 / std::numbers::pi));
    o.SetPulseWidth(w);
    const int n = 200000;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += o.Tick();
    EXPECT_NEAR(sum / n, 2.0 * w - 1.0, 2e-4) << "width " << w;
  }
}

TEST(Oscillator, PulseWidthExtremesAreConstant) {
  struct Case {
    double width, level;
  };
  // Full width: +1 at gain 1; no width: -1 at the narrow-pulse gain 0.59.
  for (const Case c : {Case{1.0, 1.0}, Case{0.0, -0.59}, Case{2.0, 1.0}, Case{-1.0, -0.59}}) {
    Oscillator o = MakeOsc(Waveform::Pulse, 1234.5);
    o.SetPulseWidth(c.width);
    for (int i = 0; i < 500; ++i)
      ASSERT_NEAR(o.Tick(), c.level, 1e-12) << "width " << c.width << " sample " << i;
  }
}

TEST(Oscillator, NarrowPulsesLoseLevelSmoothly) {
  // The plateau of a slow pulse shows the gain: 1 down to 5 %, 0.59 below 1.4 %, halfway at 3.2 %.
  struct Case {
    double width, gain;
  };
  for (const Case c : {Case{0.05, 1.0}, Case{0.032, 0.795}, Case{0.014, 0.59}, Case{0.005, 0.59}}) {
    Oscillator o = MakeOsc(Waveform::Pulse, 10.0);
    o.SetPulseWidth(c.width);
    double low = 0.0;
    for (int i = 0; i < 2400; ++i) low = std::min(low, o.Tick());
    EXPECT_NEAR(low, -c.gain, 1e-12) << "width " << c.width;
  }
}

TEST(Oscillator, SquareIsAHalfWidthPulse) {
  Oscillator sq = MakeOsc(Waveform::Square, 777.0), pulse = MakeOsc(Waveform::Pulse, 777.0);
  sq.SetPulseWidth(0.1);  // ignored by the square
  pulse.SetPulseWidth(0.5);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(sq.Tick(), pulse.Tick());
}

TEST(Oscillator, ZeroHertzStandsStill) {
  for (Waveform w : {Waveform::Triangle, Waveform::Sawtooth, Waveform::Pulse, Waveform::Square}) {
    Oscillator o = MakeOsc(w, 0.0);
    o.SetPhase(0.3);
    const double first = o.Tick();
    for (int i = 0; i < 100; ++i) ASSERT_EQ(o.Tick(), first);
    EXPECT_EQ(o.Phase(), 0.3);
    EXPECT_FALSE(o.Wrapped());
  }
  Oscillator saw = MakeOsc(Waveform::Sawtooth, 0.0);
  saw.SetPhase(0.3);
  EXPECT_DOUBLE_EQ(saw.Tick(), -0.4);  // no edge smoothing at 0 Hz
}

TEST(Oscillator, FrequencyIsClampedToNyquist) {
  Oscillator o = MakeOsc(Waveform::Sawtooth, 30000.0);
  EXPECT_EQ(o.Increment(), 0.5);
  o.SetFrequency(-1e9);
  EXPECT_EQ(o.Increment(), -0.5);
  o.SetFrequency(std::nan(""));
  EXPECT_EQ(o.Increment(), 0.0);
}

TEST(Oscillator, PrepareKeepsTheFrequencyAndTakesNonPositiveRatesAs48k) {
  Oscillator o = MakeOsc(Waveform::Sawtooth, 1000.0, 96000.0);
  o.Prepare(44100.0);
  EXPECT_DOUBLE_EQ(o.Increment() * 44100.0, 1000.0);
  o.Prepare(0.0);
  EXPECT_EQ(o.SampleRate(), 48000.0);
  EXPECT_DOUBLE_EQ(o.Increment() * 48000.0, 1000.0);
  o.Prepare(-5.0);
  EXPECT_EQ(o.SampleRate(), 48000.0);
  EXPECT_DOUBLE_EQ(o.ClickTimeConstant(), 2.0);  // 4 samples at 96 kHz is 2 at 48 kHz

  Oscillator high = MakeOsc(Waveform::Sawtooth, 40000.0, 96000.0);
  high.Prepare(48000.0);  // 40 kHz no longer fits
  EXPECT_EQ(high.Increment(), 0.5);
}

TEST(Oscillator, ResetMatchesAFreshOscillator) {
  for (Waveform w : {Waveform::Triangle, Waveform::Sawtooth, Waveform::Pulse}) {
    Oscillator used = MakeOsc(w, 1234.0), fresh = MakeOsc(w, 1234.0);
    used.SetPulseWidth(0.3);
    fresh.SetPulseWidth(0.3);
    Render(used, 333);
    used.HardSync(0.5);
    used.Tick();
    used.Reset();
    for (int i = 0; i < 200; ++i) ASSERT_EQ(used.Tick(), fresh.Tick()) << "sample " << i;
  }
}

TEST(Oscillator, WrapFlagMarksTheSampleThatWrapped) {
  Oscillator o = MakeOsc(Waveform::Sawtooth, 4800.0);  // 10 samples per cycle
  int wraps = 0;
  for (int i = 0; i < 995; ++i) {
    o.Tick();
    if (o.Wrapped()) {
      ++wraps;
      EXPECT_LT(o.Phase(), 0.1 + 1e-12);
    }
  }
  EXPECT_EQ(wraps, 99);
}

// Hard sync: at fraction 0 the first sample lands halfway between the value the slave had and
// the start of its new cycle (the centre of a band-limited step), plus the click's -1.2.
TEST(Oscillator, HardSyncLandsHalfwayOnTheJump) {
  struct Case {
    Waveform wave;
    double phase;      // where the slave stood at the master's wrap
    double before;     // its naive value there
    double start;      // its value at phase 0
    double tolerance;  // the triangle's colouring and corner smoothing stay within 0.01
  };
  const double dt = 0.001;
  for (const Case c :
       {Case{Waveform::Sawtooth, 0.7, 0.4, -1.0, 1e-12}, Case{Waveform::Square, 0.3, 1.0, 1.0, 1e-12},
        Case{Waveform::Square, 0.8, -1.0, 1.0, 1e-12}, Case{Waveform::Pulse, 0.2, -1.0, 1.0, 1e-12},
        Case{Waveform::Triangle, 0.25, 0.0, -1.0, 0.01}}) {
    Oscillator o = MakeOsc(c.wave, dt * 48000.0);
    o.SetPulseWidth(0.1);
    o.SetPhase(c.phase - dt);
    o.Tick();
    o.HardSync(0.0);
    EXPECT_EQ(o.Phase(), 0.0);
    EXPECT_NEAR(o.Tick(), (c.before + c.start) / 2.0 - 1.2, c.tolerance) << int(c.wave) << " at " << c.phase;
  }
}

TEST(Oscillator, HardSyncClickDecaysOverEightTimeConstants) {
  // After the sync sample, a synced oscillator differs from a free one started at the same phase
  // only by the click, -1.2 exp(-n / tau) with tau = 4 samples at 96 kHz (the same 42 us at any rate).
  for (double rate : {48000.0, 96000.0}) {
    const double tau = 4.0 * rate / 96000.0;
    Oscillator synced = MakeOsc(Waveform::Sawtooth, 440.0, rate);
    Render(synced, 77);
    const double x = 0.25;
    synced.HardSync(x);
    Oscillator free = MakeOsc(Waveform::Sawtooth, 440.0, rate);
    free.SetPhase(synced.Phase());
    synced.Tick();
    free.Tick();
    for (int n = 1; n < 40; ++n) {
      const double click = n < 8.0 * tau ? -1.2 * std::exp(-n / tau) : 0.0;
      ASSERT_NEAR(synced.Tick() - free.Tick(), click, 1e-12) << "rate " << rate << " sample " << n;
    }
  }
}

TEST(Oscillator, HardSyncFractionPlacesTheNewPhase) {
  Oscillator o = MakeOsc(Waveform::Sawtooth, 1000.0);
  Render(o, 10);
  o.HardSync(0.5);
  EXPECT_DOUBLE_EQ(o.Phase(), 0.5 * 1000.0 / 48000.0);
}

TEST(Oscillator, NoiseWaveformTakesTheSharedSampleWithoutMoving) {
  Oscillator o = MakeOsc(Waveform::Noise, 440.0);
  o.SetPhase(0.25);
  EXPECT_EQ(o.TickWithNoise(0.123), 0.123);
  EXPECT_EQ(o.LastOutput(), 0.123);
  EXPECT_EQ(o.Phase(), 0.25);
  EXPECT_FALSE(o.Wrapped());

  // Any other waveform ignores the shared sample and plays itself.
  Oscillator saw = MakeOsc(Waveform::Sawtooth, 440.0), ref = MakeOsc(Waveform::Sawtooth, 440.0);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(saw.TickWithNoise(0.9), ref.Tick());
}

TEST(Oscillator, UnknownWaveformIsSilent) {
  Oscillator o = MakeOsc(static_cast<Waveform>(9), 440.0);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(o.Tick(), 0.0);
}

TEST(Oscillator, EdgeKernelsAreContinuousAndVanishAwayFromTheEdge) {
  // The BLEP residual jumps by the step it cancels (-1 just after, +1 just before).
  EXPECT_EQ(PolyBlep(0.0, 0.1), -1.0);
  EXPECT_NEAR(PolyBlep(1.0 - 1e-12, 0.1), 1.0, 1e-9);
  EXPECT_EQ(PolyBlep(0.5, 0.1), 0.0);
  EXPECT_EQ(PolyBlep(0.05, 0.0), 0.0);
  // The BLAMP residual is the integral of the BLEP's: peak 1/12, zero at +-1 sample.
  EXPECT_DOUBLE_EQ(PolyBlamp(0.0), 1.0 / 12.0);
  EXPECT_EQ(PolyBlamp(1.0), 0.0);
  EXPECT_EQ(PolyBlamp(-1.0), 0.0);
  EXPECT_DOUBLE_EQ(PolyBlamp(-0.5), PolyBlamp(0.5));
}

}  // namespace
}  // namespace mv7::dsp
