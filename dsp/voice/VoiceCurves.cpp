#include "dsp/voice/VoiceCurves.h"

#include "dsp/voice/Envelope.h"
#include "dsp/voice/VoiceCurveTables.h"

namespace mv7::dsp::curves {

using namespace tables;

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

double XmodDepth(double percent, int& hint) noexcept {
  return CurveLookup(kPercent5, kXmodOctaves, percent, hint);
}
double VcfEnv(double level, int& hint) noexcept { return CurveLookup(kVcfEnvIn, kVcfEnvOut, level, hint); }
double VcfAttack(double level, int& hint) noexcept {
  return CurveLookup(kVcfAttackIn, kVcfAttackOut, level, hint);
}
double VcaAttack(double u, int& hint) noexcept { return CurveLookup(kUnit5, kVcaAttackOut, u, hint); }
double VcaDecay(double u, int& hint) noexcept { return CurveLookup(kDecayIn, kDecayOut, u, hint); }
double VcaRelease(double u, int& hint) noexcept {
  return CurveLookup(kVcaReleaseIn, kVcaReleaseOut, u, hint);
}

double XmodDepth(double percent) noexcept { return CurveLookup(kPercent5, kXmodOctaves, percent); }
double VcfEnv(double level) noexcept { return CurveLookup(kVcfEnvIn, kVcfEnvOut, level); }
double VcfAttack(double level) noexcept { return CurveLookup(kVcfAttackIn, kVcfAttackOut, level); }
double VcaAttack(double u) noexcept { return CurveLookup(kUnit5, kVcaAttackOut, u); }
double VcaDecay(double u) noexcept { return EnvelopeDecayCurve(u); }
double VcaRelease(double u) noexcept { return CurveLookup(kVcaReleaseIn, kVcaReleaseOut, u); }
double AftertouchOctaves(double percent) noexcept {
  return CurveLookup(kAftertouchIn, kAftertouchOut, percent);
}
double MixPosition(double percent) noexcept { return CurveLookup(kPercent5, kMixOut, percent); }

double Vco2FinePosition(double cents) noexcept {
  return Clamp(CurveLookup(kFineCents, kPercent5, cents) / 100.0, 0.0, 1.0);
}

double HiSemitones(double percent) noexcept { return CurveLookup(kPercent5, kHiSemitones, percent); }

}  // namespace mv7::dsp::curves
