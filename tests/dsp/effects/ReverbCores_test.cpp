// The three reverb cores against outside references (the published plate tank, the Hadamard
// matrix, the 60 dB decay relation, measured decay times), then their own rules: the decay
// points, damping that sounds from construction and follows the rate, and resets that forget the
// lines exactly as a cleared core would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "dsp/effects/HallCore.h"
#include "dsp/effects/PlateCore.h"
#include "dsp/effects/ReverbLine.h"
#include "dsp/effects/RoomCore.h"

namespace mv7::test {
namespace {

using dsp::HallCore;
using dsp::PlateCore;
using dsp::ReverbCore;
using dsp::RoomCore;

// ---- The plate against the published tank -------------------------------------------------
//
// J. Dattorro, "Effect Design, Part 1: Reverberator and Other Filters", J. Audio Eng. Soc. 45(9),
// 1997: Figure 1 (the figure-eight tank) and Table 2 (the output taps), all in samples at the
// paper's 29761 Hz.
struct PublishedPlate {
  static constexpr double kRate = 29761.0;
  static constexpr int kInputDiffusers[4] = {142, 107, 379, 277};
  // Left half: modulated all-pass 672 (excursion 16 peak-to-peak), delay 4453, all-pass 1800, delay 3720.
  // Right half: modulated all-pass 908, delay 4217, all-pass 2656, delay 3163.
  static constexpr int kModulatedAllpass[2] = {672, 908};
  static constexpr int kDelayA[2] = {4453, 4217};
  static constexpr int kAllpass[2] = {1800, 2656};
  static constexpr int kDelayB[2] = {3720, 3163};
  static constexpr int kExcursion = 16;
  // Table 2: yL taps 266, 2974 (node 48_54), 1913 (55_59), 1996 (59_63), 1990 (24_30), 187 (31_33),
  // 1066 (33_39); yR taps 353, 3627 (24_30), 1228 (31_33), 2673 (33_39), 2111 (48_54), 335 (55_59),
  // 121 (59_63).
  static constexpr int kLeftTaps[7] = {266, 2974, 1913, 1996, 1990, 187, 1066};
  static constexpr int kRightTaps[7] = {353, 3627, 1228, 2673, 2111, 335, 121};
};

void ExpectPlateLengthsAt(double rate) {
  SCOPED_TRACE("rate " + std::to_string(rate));
  auto plate = std::make_unique<PlateCore>();
  plate->Prepare(rate);
  const double s = rate / PublishedPlate::kRate;
  const auto scaled = [s](int n) { return static_cast<int>(std::lround(s * n)); };
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(plate->DiffuserLength(i), scaled(PublishedPlate::kInputDiffusers[i])) << i;
  EXPECT_EQ(plate->TankLength(PlateCore::kModulatedAllpass1), scaled(PublishedPlate::kModulatedAllpass[0]));
  EXPECT_EQ(plate->TankLength(PlateCore::kModulatedAllpass2), scaled(PublishedPlate::kModulatedAllpass[1]));
  EXPECT_EQ(plate->TankLength(PlateCore::kDelay1), scaled(PublishedPlate::kDelayA[0]));
  EXPECT_EQ(plate->TankLength(PlateCore::kDelay2), scaled(PublishedPlate::kDelayA[1]));
  EXPECT_EQ(plate->TankLength(PlateCore::kAllpass3), scaled(PublishedPlate::kAllpass[0]));
  EXPECT_EQ(plate->TankLength(PlateCore::kAllpass4), scaled(PublishedPlate::kAllpass[1]));
  EXPECT_EQ(plate->TankLength(PlateCore::kDelay3), scaled(PublishedPlate::kDelayB[0]));
  EXPECT_EQ(plate->TankLength(PlateCore::kDelay4), scaled(PublishedPlate::kDelayB[1]));
  EXPECT_DOUBLE_EQ(plate->ModulationDepth(), s * PublishedPlate::kExcursion / 2.0);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(plate->OutputTap(i), scaled(PublishedPlate::kLeftTaps[i])) << "left tap " << i;
    EXPECT_EQ(plate->OutputTap(7 + i), scaled(PublishedPlate::kRightTaps[i])) << "right tap " << i;
  }
}

TEST(PlateCore, LengthsArePublishedCountsAtTheReferenceRateAndScaleWithTheRate) {
  ExpectPlateLengthsAt(29761.0);  // scale 1: the published counts themselves
  ExpectPlateLengthsAt(48000.0);
  ExpectPlateLengthsAt(44100.0);
  ExpectPlateLengthsAt(96000.0);
  auto plate = std::make_unique<PlateCore>();
  plate->Prepare(48000.0);
  EXPECT_EQ(plate->TankLength(PlateCore::kDelay1), 7182);  // round(4453 x 48000 / 29761)
}

// ---- The Hadamard mix ----------------------------------------------------------------------

TEST(ReverbHadamard, RowsAreOrthogonalAndTheButterflyIsTheMatrix) {
  for (int j = 0; j < 8; ++j) {
    for (int k = 0; k < 8; ++k) {
      double dot = 0.0;
      for (int i = 0; i < 8; ++i) dot += dsp::ReverbHadamardSign(j, i) * dsp::ReverbHadamardSign(k, i);
      EXPECT_EQ(dot, j == k ? 8.0 : 0.0) << j << "," << k;  // H Hᵀ = 8 I
    }
  }
  // Sylvester's construction: H2 = [[1, 1], [1, -1]], H8 = H2 (x) H2 (x) H2.
  const double h2[2][2] = {{1, 1}, {1, -1}};
  for (int j = 0; j < 8; ++j) {
    for (int i = 0; i < 8; ++i) {
      const double kron = h2[(j >> 2) & 1][(i >> 2) & 1] * h2[(j >> 1) & 1][(i >> 1) & 1] * h2[j & 1][i & 1];
      EXPECT_EQ(dsp::ReverbHadamardSign(j, i), kron) << j << "," << i;
    }
  }
  // The fast transform applied to each unit vector gives that column of the matrix.
  for (int i = 0; i < 8; ++i) {
    double x[8] = {};
    double y[8];
    x[i] = 1.0;
    dsp::ReverbHadamard8(x, y);
    for (int j = 0; j < 8; ++j) EXPECT_EQ(y[j], dsp::ReverbHadamardSign(j, i)) << j << "," << i;
  }
}

// ---- The line sweeps ------------------------------------------------------------------------

// The cores' own sine must be the sine: checked against the library over the whole turn, with the
// fold points (pi/2, pi, 3pi/2) and both ends included.
TEST(ReverbSine, MatchesTheLibrarySineOverAFullTurn) {
  constexpr int kSteps = 1 << 20;
  double worst = 0.0;
  for (int i = 0; i <= kSteps; ++i) {
    const double phase = 2.0 * M_PI * i / kSteps;
    worst = std::max(worst, std::fabs(dsp::ReverbSine(phase) - std::sin(phase)));
  }
  for (double phase : {0.0, M_PI / 2.0, M_PI, 1.5 * M_PI, 2.0 * M_PI, std::nextafter(M_PI, 0.0)}) {
    worst = std::max(worst, std::fabs(dsp::ReverbSine(phase) - std::sin(phase)));
  }
  EXPECT_LE(worst, 1e-15);
}

// ---- Decay ---------------------------------------------------------------------------------

struct CoreCase {
  const char* name;
  std::function<std::unique_ptr<ReverbCore>()> make;
  bool resetKeepsLfoPhase;  // the hall and room sweep on through a reset; the plate restarts
};
void PrintTo(const CoreCase& c, std::ostream* os) { *os << c.name; }

const std::vector<CoreCase>& Cores() {
  static const std::vector<CoreCase> cases{
      {"Hall", [] { return std::unique_ptr<ReverbCore>(new HallCore()); }, true},
      {"Plate", [] { return std::unique_ptr<ReverbCore>(new PlateCore()); }, false},
      {"Room", [] { return std::unique_ptr<ReverbCore>(new RoomCore()); }, true},
  };
  return cases;
}

class ReverbCoreTest : public ::testing::TestWithParam<CoreCase> {};
std::string CoreName(const ::testing::TestParamInfo<CoreCase>& info) { return info.param.name; }

std::vector<double> ImpulseEnergy(ReverbCore& core, int frames) {
  std::vector<double> energy(static_cast<std::size_t>(frames));
  for (int n = 0; n < frames; ++n) {
    double l = 0.0;
    double r = 0.0;
    core.Process(n == 0 ? 1.0 : 0.0, l, r);
    energy[static_cast<std::size_t>(n)] = l * l + r * r;
  }
  return energy;
}

// Reverberation time from Schroeder's backward-integrated energy decay: the time the curve
// takes from -5 dB to -25 dB, times three (the T20 estimate of the 60 dB time).
double MeasuredDecaySeconds(const std::vector<double>& energy, double rate) {
  std::vector<double> edc(energy.size());
  double sum = 0.0;
  for (std::size_t n = energy.size(); n-- > 0;) edc[n] = (sum += energy[n]);
  const double total = edc[0];
  std::size_t t5 = 0;
  while (t5 < edc.size() && edc[t5] > total * std::pow(10.0, -0.5)) ++t5;
  std::size_t t25 = t5;
  while (t25 < edc.size() && edc[t25] > total * std::pow(10.0, -2.5)) ++t25;
  return 3.0 * static_cast<double>(t25 - t5) / rate;
}

// The tail must last longer the longer the Decay; this checks the network, not the gain formula.
TEST_P(ReverbCoreTest, MeasuredDecayTimeGrowsWithTheDecaySetting) {
  constexpr double kRate = 48000.0;
  double previous = 0.0;
  for (double seconds : {1.0, 2.0, 4.0, 8.0}) {
    auto core = GetParam().make();
    core->Prepare(kRate);
    core->SetDamping(0.0);
    core->SetDecay(seconds);
    const auto energy = ImpulseEnergy(*core, static_cast<int>((seconds + 0.5) * kRate));
    const double measured = MeasuredDecaySeconds(energy, kRate);
    EXPECT_GT(measured, 1.3 * previous) << "decay " << seconds << " s measured " << measured << " s";
    previous = measured;
  }
}

// A network of loop time L loses 60 dB (a factor 10^-3) in T seconds when each pass multiplies
// by 10^(-3 L / T). The loop times come from the cores' published or listed line lengths.
double SixtyDbGain(double loopSeconds, double decaySeconds) {
  return std::pow(10.0, -3.0 * loopSeconds / decaySeconds);
}

TEST(ReverbCoreGains, FeedbackFloorsAndGainsAtTheDecayPoints) {
  const double hallLines[8] = {0.065, 0.078, 0.092, 0.107, 0.121, 0.134, 0.149, 0.165};
  const double roomLines[8] = {0.019, 0.022, 0.025, 0.028, 0.031, 0.034, 0.037, 0.041};
  const double hallMean = std::accumulate(std::begin(hallLines), std::end(hallLines), 0.0) / 8.0;
  const double roomMean = std::accumulate(std::begin(roomLines), std::end(roomLines), 0.0) / 8.0;
  // The plate meets its gain twice per loop: once per half, half the loop of the published tank.
  const double plateHalfLoop = (672 + 4453 + 1800 + 3720 + 908 + 4217 + 2656 + 3163) / 2.0 / 29761.0;

  auto hall = std::make_unique<HallCore>();
  auto plate = std::make_unique<PlateCore>();
  auto room = std::make_unique<RoomCore>();

  hall->SetDecay(10.0);
  EXPECT_NEAR(hall->FeedbackGain(), SixtyDbGain(hallMean, 10.0), 1e-12);
  EXPECT_NEAR(hall->FeedbackGain(), 0.9244, 5e-5);
  hall->SetDecay(0.3);
  EXPECT_NEAR(SixtyDbGain(hallMean, 0.3), 0.073, 5e-4);  // what the relation asks for ...
  EXPECT_EQ(hall->FeedbackGain(), 0.3);                  // ... raised to the floor

  plate->SetDecay(10.0);
  EXPECT_NEAR(plate->DecayGain(), SixtyDbGain(plateHalfLoop, 10.0), 1e-9);
  EXPECT_NEAR(plate->DecayGain(), 0.778, 5e-4);
  plate->SetDecay(0.3);
  EXPECT_EQ(plate->DecayGain(), 0.05);

  // The room uses half the time it is given: 2 s decays like 1 s.
  room->SetDecay(2.0);
  EXPECT_NEAR(room->FeedbackGain(), SixtyDbGain(roomMean, 1.0), 1e-12);
  room->SetDecay(0.1);
  EXPECT_EQ(room->FeedbackGain(), 0.05);
  room->SetDecay(100.0);
  EXPECT_EQ(room->FeedbackGain(), 0.97);
}

// The room is given the Reverb's decay time and uses half of it: its gain at a setting of 2T is
// the 60 dB gain for T over its mean line length.
TEST(RoomCore, UsesHalfTheDecayTime) {
  const double roomMean = (0.019 + 0.022 + 0.025 + 0.028 + 0.031 + 0.034 + 0.037 + 0.041) / 8.0;
  for (double seconds : {0.6, 2.0, 7.0}) {
    auto room = std::make_unique<RoomCore>();
    room->SetDecay(seconds);
    EXPECT_NEAR(room->FeedbackGain(), SixtyDbGain(roomMean, seconds / 2.0), 1e-12) << seconds;
  }
}

// ---- Damping ---------------------------------------------------------------------------------

// Never silenced before the first SetDamping: a core straight from construction rings.
TEST_P(ReverbCoreTest, RingsWithoutEverBeingToldItsDamping) {
  auto core = GetParam().make();
  core->Prepare(48000.0);
  const auto energy = ImpulseEnergy(*core, 24000);
  const double late = std::accumulate(energy.begin() + 12000, energy.end(), 0.0);
  EXPECT_GT(late, 1e-6);
}

// The damping is kept as an amount: a Prepare at a new rate retunes it, so a core told its damping
// at 48 kHz and then prepared at 96 kHz sounds like one prepared at 96 kHz and then told.
TEST_P(ReverbCoreTest, DampingFollowsARateChange) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::vector<double> input(20000);
  for (double& x : input) x = noise(rng);

  auto early = GetParam().make();
  early->Prepare(48000.0);
  early->SetDamping(0.8);
  early->Prepare(96000.0);
  auto late = GetParam().make();
  late->Prepare(96000.0);
  late->SetDamping(0.8);
  for (double x : input) {
    double l1, r1, l2, r2;
    early->Process(x, l1, r1);
    late->Process(x, l2, r2);
    ASSERT_EQ(l1, l2);
    ASSERT_EQ(r1, r2);
  }
}

// ---- Reset -----------------------------------------------------------------------------------

// A reset forgets the lines in constant time instead of zeroing them. Whatever was played
// before, and however long ago the last reset was, a reset core must sound exactly like one whose
// lines hold nothing: a new core that has run the same number of silent samples (so its LFOs
// stand where the reset core's do, for the cores whose reset keeps them).
TEST_P(ReverbCoreTest, ResetSoundsExactlyLikeAClearedCore) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::vector<double> input(30000);
  for (double& x : input) x = noise(rng);
  input[0] = 1.0;
  const auto setUp = [](ReverbCore& core) {
    core.Prepare(48000.0);
    core.SetDecay(6.0);
    core.SetDiffusion(0.7);
    core.SetDamping(0.2);
  };

  for (int playedBefore : {300, 5000, 60000}) {  // inside and beyond the longest line
    auto used = GetParam().make();
    auto cleared = GetParam().make();
    setUp(*used);
    setUp(*cleared);
    for (int n = 0; n < playedBefore; ++n) {
      double l, r;
      used->Process(noise(rng), l, r);
      if (GetParam().resetKeepsLfoPhase) cleared->Process(0.0, l, r);
    }
    used->Reset();

    for (std::size_t n = 0; n < input.size(); ++n) {
      double l1, r1, l2, r2;
      used->Process(input[n], l1, r1);
      cleared->Process(input[n], l2, r2);
      ASSERT_EQ(l1, l2) << "played " << playedBefore << ", sample " << n;
      ASSERT_EQ(r1, r2) << "played " << playedBefore << ", sample " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, ReverbCoreTest, ::testing::ValuesIn(Cores()), CoreName);

// ---- Room diffusion -----------------------------------------------------------------------------

// With diffusion 0 the diffusers are plain delays: nothing comes out before the input has passed
// all three of them and the first early tap, and then it is the undiffused click (through the
// early-reflection low-pass), not a smeared one.
TEST(RoomCore, DiffusionZeroTurnsTheDiffusersIntoPlainDelays) {
  constexpr double kRate = 48000.0;
  auto room = std::make_unique<RoomCore>();
  room->Prepare(kRate);
  room->SetDiffusion(0.0);
  int through = 0;
  for (int i = 0; i < 3; ++i) through += room->DiffuserLength(i);
  const int firstLeft = through + room->EarlyTap(0) - 1;  // the early tap reads after its write
  const int firstRight = through + room->EarlyTap(6) - 1;
  const double step = 1.0 - std::exp(-2.0 * M_PI * 9000.0 / kRate);
  for (int n = 0; n <= firstRight; ++n) {
    double l, r;
    room->Process(n == 0 ? 1.0 : 0.0, l, r);
    if (n < firstLeft) {
      ASSERT_EQ(l, 0.0) << n;
    } else if (n == firstLeft) {
      EXPECT_NEAR(l, 0.65 * step / std::sqrt(6.0), 1e-15);
    }
    if (n < firstRight) {
      ASSERT_EQ(r, 0.0) << n;
    } else if (n == firstRight) {
      EXPECT_NEAR(r, 0.65 * step / std::sqrt(6.0), 1e-15);
    }
  }
  // With full diffusion the first all-pass answers at once (g x), so the output starts earlier.
  auto diffuse = std::make_unique<RoomCore>();
  diffuse->Prepare(kRate);
  diffuse->SetDiffusion(1.0);
  bool early = false;
  for (int n = 0; n < firstLeft; ++n) {
    double l, r;
    diffuse->Process(n == 0 ? 1.0 : 0.0, l, r);
    early = early || l != 0.0;
  }
  EXPECT_TRUE(early);
}

// ---- Every bit of each core's output, pinned -----------------------------------------------
//
// A hash of each core's output bits over a scene that touches every path: an impulse and noise at
// three rates, every setter moved mid-stream (the guarded start, the plain path after it), and a
// reset with a second run. The expected values are the cores' own output when the scene was
// written; a change to a core that is meant to keep its sound must keep them. To take new ones
// after a change that is meant to alter the sound, print `SceneHash` and paste it here.
std::uint64_t SceneHash(ReverbCore& core) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the output doubles' bits
  const auto mix = [&hash](double x) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    for (int b = 0; b < 8; ++b) {
      hash ^= (bits >> (8 * b)) & 0xffu;
      hash *= 1099511628211ull;
    }
  };
  std::mt19937 noise(2024);
  std::uniform_real_distribution<double> uniform(-0.5, 0.5);
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    core.Prepare(rate);
    core.SetDecay(2.5);
    core.SetDamping(0.3);
    core.SetDiffusion(0.8);
    for (int n = 0; n < 24000; ++n) {
      if (n == 6000) core.SetDecay(0.4);
      if (n == 9000) core.SetDamping(0.9);
      if (n == 12000) core.SetDiffusion(0.2);
      if (n == 15000) core.Reset();
      if (n == 18000) core.SetDecay(12.0);
      const double in = n == 0 || n == 15000 ? 1.0 : (n > 20000 ? uniform(noise) : 0.0);
      double l = 0.0;
      double r = 0.0;
      core.Process(in, l, r);
      mix(l);
      mix(r);
    }
  }
  return hash;
}

TEST(ReverbCores, EveryOutputBitIsKept) {
  const std::pair<const char*, std::uint64_t> expected[] = {
      {"Hall", 0x7f79d44b05ce667bull},
      {"Plate", 0xb0e59fc10c32b0fdull},
      {"Room", 0x1abd3770dc0e4a2eull},
  };
  for (const auto& [name, want] : expected) {
    const auto it = std::find_if(Cores().begin(), Cores().end(),
                                 [&](const CoreCase& c) { return std::string(c.name) == name; });
    ASSERT_NE(it, Cores().end()) << name;
    auto core = it->make();
    EXPECT_EQ(SceneHash(*core), want) << name << " 0x" << std::hex << SceneHash(*core);
  }
}

}  // namespace
}  // namespace mv7::test
