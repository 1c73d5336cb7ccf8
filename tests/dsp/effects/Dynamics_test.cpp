// The compressor and the distortion. The compressor's settled gain follows the standard soft-knee
// static curve (Giannoulis, Massberg and Reiss, "Digital Dynamic Range Compressor Design", 2012)
// plus the automatic make-up; its ballistics follow one-pole time constants. The distortion's
// curves are checked at analytic points and its output never leaves the output level.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "dsp/effects/Compressor.h"
#include "dsp/effects/Distortion.h"

namespace mv7::test {
namespace {

using dsp::Compressor;
using dsp::Distortion;

enum CompParam { kThresh = 0, kRatio = 1, kAttack = 2, kRelease = 3, kCompMix = 4, kMode = 5, kKnee = 6 };
enum DistParam { kAlgo = 0, kDrive = 1, kOutput = 2, kDistMix = 3 };

// The textbook static curve: output level y(x) in dB for input level x, threshold T, ratio R,
// knee width W.
double SoftKneeOutputDb(double x, double T, double R, double W) {
  if (2.0 * (x - T) < -W) return x;
  if (2.0 * (x - T) > W) return T + (x - T) / R;
  if (W <= 0.0) return x;  // hard knee exactly at the threshold
  const double d = x - T + W / 2.0;
  return x + (1.0 / R - 1.0) * d * d / (2.0 * W);
}

struct CompSetting {
  double thresholdDb, ratio, kneeDb;
  int mode;  // 0 Clean, 1 Opto, 2 FET, 3 Vari-Mu
};

std::unique_ptr<Compressor> MakeCompressor(const CompSetting& s) {
  auto c = std::make_unique<Compressor>();
  c->Prepare(48000.0);
  c->SetParameter(kThresh, (s.thresholdDb + 60.0) / 60.0);
  c->SetParameter(kRatio, std::sqrt((s.ratio - 1.0) / 19.0));
  c->SetParameter(kAttack, 0.0);   // 0.1 ms
  c->SetParameter(kRelease, 0.0);  // 5 ms
  c->SetParameter(kCompMix, 1.0);
  c->SetParameter(kMode, s.mode / 3.0);
  c->SetParameter(kKnee, s.kneeDb / 24.0);
  c->Reset();
  return c;
}

// Output level in dB for a steady (DC) input level once the ballistics have settled. The right
// channel gets half the level: stereo-linked, the louder side alone drives the detector, and a
// linear character keeps the 2:1 between the sides.
double SettledOutput(Compressor& c, double inputDb, bool linearCharacter = true) {
  const double x = std::pow(10.0, inputDb / 20.0);
  double l = 0.0, r = 0.0;
  for (int n = 0; n < 48000; ++n) {
    l = x;
    r = 0.5 * x;
    c.Process(l, r);
  }
  if (linearCharacter) {
    EXPECT_NEAR(r, 0.5 * l, 1e-12 * std::fabs(l) + 1e-15);
  }
  return 20.0 * std::log10(std::fabs(l));
}

double MakeupDb(double thresholdDb, double ratio) {
  return std::min((1.0 - 1.0 / ratio) * -thresholdDb * 0.5, 18.0);
}

TEST(Compressor, SettledGainFollowsTheSoftKneeCurve) {
  const CompSetting settings[] = {
      {-12.0, 4.0, 6.0, 0}, {-30.0, 20.0, 12.0, 0}, {-24.0, 2.0, 0.0, 0},
      {-6.0, 8.0, 24.0, 0}, {-20.0, 4.0, 10.0, 1},
  };
  for (const CompSetting& s : settings) {
    auto c = MakeCompressor(s);
    for (double in = -70.0; in <= 6.0; in += 1.5) {
      const double expected =
          SoftKneeOutputDb(in, s.thresholdDb, s.ratio, s.kneeDb) + MakeupDb(s.thresholdDb, s.ratio);
      EXPECT_NEAR(SettledOutput(*c, in), expected, 1e-6)
          << "input " << in << " dB, threshold " << s.thresholdDb << ", ratio " << s.ratio << ", knee "
          << s.kneeDb << ", mode " << s.mode;
    }
  }
}

// Vari-Mu widens the knee by 12 dB (so knee 0 is still soft) and saturates gently afterwards;
// undoing the saturation x - 0.072 x|x| leaves the textbook curve with the wider knee.
TEST(Compressor, VariMuHasAWiderKnee) {
  const CompSetting s{-20.0, 6.0, 0.0, 3};
  auto c = MakeCompressor(s);
  for (double in = -40.0; in <= 0.0; in += 2.0) {
    const double y = std::pow(10.0, SettledOutput(*c, in, false) / 20.0);
    const double z = (1.0 - std::sqrt(1.0 - 4.0 * 0.072 * y)) / (2.0 * 0.072);  // before the saturation
    const double expected =
        SoftKneeOutputDb(in, s.thresholdDb, s.ratio, 12.0) + MakeupDb(s.thresholdDb, s.ratio);
    EXPECT_NEAR(20.0 * std::log10(z), expected, 1e-6) << "input " << in << " dB";
  }
}

TEST(Compressor, MakeupGain) {
  // Default threshold -12 dB and ratio 4: +4.5 dB for a quiet signal.
  Compressor defaults;
  defaults.Prepare(48000.0);
  EXPECT_NEAR(SettledOutput(defaults, -50.0), -45.5, 1e-9);
  // Threshold -60 dB and ratio 20 would ask for 28.5 dB; the make-up stops at 18.
  auto deep = MakeCompressor({-60.0, 20.0, 0.0, 0});
  EXPECT_NEAR(SettledOutput(*deep, -90.0), -72.0, 1e-9);
}

TEST(Compressor, SilenceStaysSilentAndUnreduced) {
  auto c = MakeCompressor({-60.0, 20.0, 6.0, 2});  // FET: its offset must not leak into silence
  double l = 0.0, r = 0.0;
  for (int n = 0; n < 4800; ++n) {
    l = r = 0.0;
    c->Process(l, r);
  }
  EXPECT_NEAR(l, 0.0, 1e-15);
  EXPECT_NEAR(r, 0.0, 1e-15);
}

TEST(Compressor, MixZeroPassesTheInput) {
  auto c = MakeCompressor({-40.0, 10.0, 6.0, 2});
  c->SetParameter(kCompMix, 0.0);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n = 0; n < 10000; ++n) {
    const double a = u(rng), b = u(rng);
    double l = a, r = b;
    c->Process(l, r);
    ASSERT_EQ(l, a);
    ASSERT_EQ(r, b);
  }
}

// A step far over the threshold: the reduction covers 1 - 1/e of its way in one attack time;
// after the signal drops below the knee it recovers to 1/e in one release time.
TEST(Compressor, AttackAndReleaseAreOnePoleTimeConstants) {
  const double rate = 48000.0;
  auto c = std::make_unique<Compressor>();
  c->Prepare(rate);
  c->SetParameter(kThresh, 40.0 / 60.0);  // -20 dB
  c->SetParameter(kRatio, 1.0);           // 20:1
  c->SetParameter(kKnee, 0.0);
  c->SetParameter(kAttack, std::log(100.0) / std::log(2000.0));  // 10 ms
  c->SetParameter(kRelease, std::log(20.0) / std::log(200.0));   // 100 ms
  const double makeup = MakeupDb(-20.0, 20.0);                   // 9.5 dB
  const double fullReduction = 0.95 * 20.0;                      // at 0 dB in

  auto reductionAfter = [&](double level, int frames) {
    double l = 0.0, r = 0.0;
    for (int n = 0; n < frames; ++n) {
      l = r = level;
      c->Process(l, r);
    }
    return 20.0 * std::log10(level) + makeup - 20.0 * std::log10(l);
  };
  EXPECT_NEAR(reductionAfter(1.0, 480), fullReduction * (1.0 - std::exp(-1.0)), 0.05);
  reductionAfter(1.0, 48000);
  EXPECT_NEAR(reductionAfter(0.001, 4800), fullReduction * std::exp(-1.0), 0.05);
}

// Opto: after long, deep compression the release is slower than after a short burst.
TEST(Compressor, OptoReleasesSlowerAfterLongCompression) {
  auto timeToRecover = [](int burstFrames) {
    auto c = MakeCompressor({-40.0, 20.0, 0.0, 1});
    c->SetParameter(kRelease, 0.5);  // ~70 ms
    double l = 0.0, r = 0.0;
    for (int n = 0; n < burstFrames; ++n) {
      l = r = 1.0;
      c->Process(l, r);
    }
    const double quiet = 1e-3;  // -60 dB: below the knee, no reduction once recovered
    for (int n = 0; n < 10 * 48000; ++n) {
      l = r = quiet;
      c->Process(l, r);
      if (20.0 * std::log10(l / quiet) > 18.0 - 1.0) return n;  // within 1 dB of the make-up
    }
    return -1;
  };
  const int afterShort = timeToRecover(480);
  const int afterLong = timeToRecover(3 * 48000);
  ASSERT_GT(afterShort, 0);
  ASSERT_GT(afterLong, 0);
  // The memory itself fades (3 s) while the release runs, so the gap is well short of the 3:1
  // between the slow and fast stages; without the memory the two times would be equal.
  EXPECT_GT(afterLong, 3 * afterShort / 2);
}

std::unique_ptr<Distortion> MakeDistortion(int algo, double driveDb, double outputDb, double mix) {
  auto d = std::make_unique<Distortion>();
  d->SetParameter(kAlgo, algo / 4.0);
  d->SetParameter(kDrive, driveDb / 36.0);
  d->SetParameter(kOutput, outputDb < 0.0 ? (outputDb + 24.0) / 48.0 : 0.5 + outputDb / 24.0);
  d->SetParameter(kDistMix, mix);
  return d;
}

// Whatever goes in, a full-wet distortion never puts out more than its output level, and a
// partly wet one no more than the wet share of it plus the dry share of the input.
TEST(Distortion, OutputStaysWithinTheOutputLevel) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int algo = 0; algo <= 4; ++algo) {
    for (double outputDb : {-24.0, 0.0, 12.0}) {
      for (double mix : {1.0, 0.5}) {
        auto d = MakeDistortion(algo, 36.0, outputDb, mix);
        const double level = std::pow(10.0, outputDb / 20.0);
        double reached = 0.0;
        for (int n = 0; n < 20000; ++n) {
          const double scale = n % 3 == 0 ? 1000.0 : 1.0;
          const double a = scale * u(rng), b = scale * u(rng);
          double l = a, r = b;
          d->Process(l, r);
          ASSERT_LE(std::fabs(l), mix * level + (1.0 - mix) * std::fabs(a) + 1e-12) << "algo " << algo;
          ASSERT_LE(std::fabs(r), mix * level + (1.0 - mix) * std::fabs(b) + 1e-12) << "algo " << algo;
          if (mix == 1.0) reached = std::max(reached, std::fabs(l));
        }
        if (mix == 1.0) {
          EXPECT_GT(reached, 0.99 * level) << "algo " << algo;  // and it gets there
        }
      }
    }
  }
}

// Each curve at drive 0 dB and output 0 dB, at points where its value is known in closed form.
TEST(Distortion, CurvesMatchTheirFormulas) {
  struct Case {
    int algo;
    double in, out;
  };
  const Case cases[] = {
      {0, 0.7, 0.7},
      {0, -0.99, -0.99},
      {0, 1.5, 1.0},
      {0, -3.0, -1.0},  // Clip
      {1, 1.0, 0.7615941559557649},
      {1, -0.5, -0.46211715726000974},  // tanh
      {2, 1.0, 0.5},
      {2, -3.0, -0.75},  // x/(|x|+1)
      {3, 1.0, 0.8336546070121552},
      {3, -1.0, -0.6043677771171636},  // tanh(1.2x) / tanh(0.7x)
      {4, 1.0, 0.7071067811865476},
      {4, -std::sqrt(3.0), -std::sqrt(3.0) / 2.0},  // x/sqrt(1+x^2)
  };
  for (const Case& c : cases) {
    auto d = MakeDistortion(c.algo, 0.0, 0.0, 1.0);
    double l = c.in, r = -c.in;
    d->Process(l, r);
    EXPECT_NEAR(l, c.out, 1e-12) << "algo " << c.algo << " at " << c.in;
    if (c.algo != 3) {
      EXPECT_NEAR(r, -c.out, 1e-12) << "algo " << c.algo << " is odd";
    }
  }
  // Tube is the one asymmetric curve: the positive half saturates harder.
  auto tube = MakeDistortion(3, 0.0, 0.0, 1.0);
  double l = 2.0, r = -2.0;
  tube->Process(l, r);
  EXPECT_GT(l, -r);
}

// Drive and output knobs: 0..36 dB in, -24..+12 dB out, read on a small signal through Clip.
TEST(Distortion, DriveAndOutputLevels) {
  for (double driveDb : {0.0, 12.0, 36.0}) {
    for (double outputDb : {-24.0, -6.0, 0.0, 12.0}) {
      auto d = MakeDistortion(0, driveDb, outputDb, 1.0);
      double l = 1e-3, r = 1e-3;
      d->Process(l, r);
      EXPECT_NEAR(20.0 * std::log10(l / 1e-3), driveDb + outputDb, 1e-9);
    }
  }
}

}  // namespace
}  // namespace mv7::test
