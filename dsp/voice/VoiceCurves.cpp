#include "dsp/voice/VoiceCurves.h"

#include "dsp/voice/Envelope.h"

namespace mv7::dsp::curves {
namespace {

using T21 = std::array<double, 21>;

// Knob positions every 5 %, shared by the tables measured on that grid.
constexpr T21 kPercent5 = {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100};

// ENV-1: (knob %, level) pairs; the voice reads it from level back to position.
constexpr T21 kEnv1Level = {0,        0.00236,  0.003851, 0.01448,  0.036966, 0.072806, 0.126002,
                            0.176539, 0.231638, 0.298115, 0.356732, 0.426194, 0.486129, 0.546498,
                            0.617368, 0.678085, 0.738496, 0.809543, 0.870302, 0.931318, 1};

constexpr T21 kXmodOctaves = {0,    0,   0.08, 0.18, 0.4, 0.68, 0.95, 1.15, 1.35, 1.58, 1.82,
                              2.05, 2.25, 2.45, 2.7, 2.9, 3.1,  3.3,  3.52, 3.75, 3.95};

constexpr std::array<double, 26> kVcfEnvIn = {0,      0.0024, 0.0039, 0.0145, 0.037,  0.0728, 0.126,
                                              0.1765, 0.2316, 0.2981, 0.3567, 0.4262, 0.4861, 0.5465,
                                              0.6174, 0.6781, 0.7385, 0.81,   0.87,   0.93,   1,
                                              1.2991, 1.637,  1.915,  2.113,  2.264};
constexpr std::array<double, 26> kVcfEnvOut = {0,      0.0159, 0.0259, 0.0961, 0.2453, 0.2898, 0.3325,
                                               0.3624, 0.4148, 0.4652, 0.5188, 0.566,  0.6132, 0.6557,
                                               0.7156, 0.7568, 0.8049, 0.8457, 0.9131, 0.9593, 1,
                                               1.09,   1.34,   1.53,   1.65,   1.77};

constexpr T21 kVcfAttackIn = {0,      0.0024, 0.0039, 0.0145, 0.037,  0.0728, 0.126,
                              0.1765, 0.2316, 0.2981, 0.3567, 0.4262, 0.4861, 0.5465,
                              0.6174, 0.6781, 0.7385, 0.81,   0.87,   0.93,   1};
constexpr T21 kVcfAttackOut = {0,    0.0005, 0.001, 0.004, 0.012, 0.03, 0.07, 0.115, 0.16, 0.22, 0.28,
                               0.355, 0.43,  0.51,  0.59,  0.66,  0.86, 0.91, 0.95,  0.98, 1};

constexpr T21 kUnit5 = {0,    0.05, 0.1,  0.15, 0.2,  0.25, 0.3,  0.35, 0.4,  0.45, 0.5,
                        0.55, 0.6,  0.65, 0.7,  0.75, 0.8,  0.85, 0.9,  0.95, 1};
constexpr T21 kVcaAttackOut = {0,      0.0002, 0.0002, 0.0003, 0.0005, 0.0016, 0.0044,
                               0.0119, 0.0292, 0.0612, 0.097,  0.1491, 0.2115, 0.2753,
                               0.3529, 0.4369, 0.5305, 0.631,  0.7704, 0.8813, 1};

constexpr std::array<double, 30> kVcaReleaseIn = {0,    0.005, 0.01, 0.015, 0.02, 0.025, 0.03, 0.035, 0.04, 0.045,
                                                  0.05, 0.1,   0.15, 0.2,   0.25, 0.3,   0.35, 0.4,   0.45, 0.5,
                                                  0.55, 0.6,   0.65, 0.7,   0.75, 0.8,   0.85, 0.9,   0.95, 1};
constexpr std::array<double, 30> kVcaReleaseOut = {
    0,      0.0003, 0.0006, 0.0011, 0.0021, 0.0042, 0.0066, 0.0112, 0.0152, 0.0233,
    0.0306, 0.1168, 0.2029, 0.2817, 0.3461, 0.4087, 0.4707, 0.5222, 0.5694, 0.61,
    0.646,  0.6836, 0.7196, 0.7614, 0.8102, 0.8449, 0.8661, 0.9,    0.9481, 1};

// EnvelopeDecayCurve's 30 points, for the hinted search (tests hold it equal to the original).
constexpr std::array<double, 30> kDecayIn = {0,    0.005, 0.01, 0.015, 0.02, 0.025, 0.03, 0.035, 0.04, 0.045,
                                             0.05, 0.1,   0.15, 0.2,   0.25, 0.3,   0.35, 0.4,   0.45, 0.5,
                                             0.55, 0.6,   0.65, 0.7,   0.75, 0.8,   0.85, 0.9,   0.95, 1};
constexpr std::array<double, 30> kDecayOut = {0,      0.0009, 0.0046, 0.0137, 0.0266, 0.0418, 0.0599, 0.0766,
                                              0.0917, 0.1056, 0.1214, 0.239,  0.3251, 0.3999, 0.4561, 0.5175,
                                              0.5606, 0.6074, 0.6475, 0.6835, 0.7247, 0.763,  0.7915, 0.8173,
                                              0.8379, 0.8609, 0.8886, 0.921,  0.9581, 1};

constexpr std::array<double, 6> kAftertouchIn = {0, 20, 40, 60, 80, 100};
constexpr std::array<double, 6> kAftertouchOut = {0, 0.99, 2.22, 3.47, 4.62, 5.17};

constexpr T21 kMixOut = {0,        0,        0.114414, 0.202283, 0.247065, 0.296895, 0.363533,
                         0.39845,  0.446443, 0.507926, 0.553077, 0.612642, 0.658534, 0.709,
                         0.740727, 0.775134, 0.814711, 0.875086, 0.925168, 0.98,     1};

// VCO-2 fine: (knob %, cents); the voice reads it from cents back to position.
constexpr T21 kFineCents = {-49.862823, -41.65164, -33.40094, -27.878933, -22.338869, -19.562175, -13.99539,
                            -11.20527,  -8.411038, -5.611897, 0,          5.611897,   8.411038,   11.20527,
                            16.78102,   19.562175, 22.338869, 27.878933,  33.40094,   41.65164,   49.862823};

constexpr T21 kHiSemitones = {23.9,  25.9,  28.9,  30.89, 33.9,  35.9,  38.89, 40.89, 43.89, 45.88, 48.89,
                              50.88, 53.88, 55.88, 58.89, 60.89, 63.91, 65.92, 68.94, 70.95, 71.96};

}  // namespace

double Env1(double level) noexcept {
  if (!(level > 0.0)) return 0.0;
  if (level > kEnv1Level[20]) return 1.0;
  return Clamp(CurveLookup(kEnv1Level, kPercent5, level) / 100.0, 0.0, 1.0);
}

double Env1(double level, int& hint) noexcept {
  if (!(level > 0.0)) return 0.0;
  if (level > kEnv1Level[20]) return 1.0;
  return Clamp(CurveLookup(kEnv1Level, kPercent5, level, hint) / 100.0, 0.0, 1.0);
}

double XmodDepth(double percent, int& hint) noexcept { return CurveLookup(kPercent5, kXmodOctaves, percent, hint); }
double VcfEnv(double level, int& hint) noexcept { return CurveLookup(kVcfEnvIn, kVcfEnvOut, level, hint); }
double VcfAttack(double level, int& hint) noexcept { return CurveLookup(kVcfAttackIn, kVcfAttackOut, level, hint); }
double VcaAttack(double u, int& hint) noexcept { return CurveLookup(kUnit5, kVcaAttackOut, u, hint); }
double VcaDecay(double u, int& hint) noexcept { return CurveLookup(kDecayIn, kDecayOut, u, hint); }
double VcaRelease(double u, int& hint) noexcept { return CurveLookup(kVcaReleaseIn, kVcaReleaseOut, u, hint); }

double XmodDepth(double percent) noexcept { return CurveLookup(kPercent5, kXmodOctaves, percent); }
double VcfEnv(double level) noexcept { return CurveLookup(kVcfEnvIn, kVcfEnvOut, level); }
double VcfAttack(double level) noexcept { return CurveLookup(kVcfAttackIn, kVcfAttackOut, level); }
double VcaAttack(double u) noexcept { return CurveLookup(kUnit5, kVcaAttackOut, u); }
double VcaDecay(double u) noexcept { return EnvelopeDecayCurve(u); }
double VcaRelease(double u) noexcept { return CurveLookup(kVcaReleaseIn, kVcaReleaseOut, u); }
double AftertouchOctaves(double percent) noexcept { return CurveLookup(kAftertouchIn, kAftertouchOut, percent); }
double MixPosition(double percent) noexcept { return CurveLookup(kPercent5, kMixOut, percent); }

double Vco2FinePosition(double cents) noexcept {
  return Clamp(CurveLookup(kFineCents, kPercent5, cents) / 100.0, 0.0, 1.0);
}

double HiSemitones(double percent) noexcept { return CurveLookup(kPercent5, kHiSemitones, percent); }

}  // namespace mv7::dsp::curves
