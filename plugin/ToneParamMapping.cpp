#include "plugin/ToneParamMapping.h"

#include <array>
#include <cmath>

#include "dsp/voice/Clamp.h"
#include "params/ParamId.h"
#include "params/ParamSpec.h"

namespace mv7::plugin {

namespace {

using dsp::VoiceEnvelope;

// Measured knob responses. Times in milliseconds at knob positions every 5 % unless noted.
constexpr std::array<CurvePoint, 21> kAttackTime{{
    {0, 2.5312},     {5, 5.2917},      {10, 7.2292},      {15, 9.7396},    {20, 16.0729},   {25, 23.0208},
    {30, 36.3333},   {35, 54.6354},    {40, 84.1146},     {45, 136.3021},  {50, 206.625},   {55, 338.3333},
    {60, 506.3646},  {65, 787.9167},   {70, 1271.5208},   {75, 1930.0729}, {80, 2897.3125}, {85, 4811.4479},
    {90, 7411.0625}, {95, 11648.1458}, {100, 20352.0833},
}};

constexpr std::array<CurvePoint, 21> kDecayTime{{
    {0, 7.5},         {5, 7.6042},      {10, 8.1875},      {15, 11.8854},   {20, 22.6042},   {25, 35.0729},
    {30, 60.2917},    {35, 99.5312},    {40, 155.4688},    {45, 254.7396},  {50, 388.8438},  {55, 631.6875},
    {60, 942.1979},   {65, 1446.25},    {70, 2314.2708},   {75, 3451.4896}, {80, 4974.4271}, {85, 7606.6458},
    {90, 10442.0104}, {95, 14915.8229}, {100, 19744.8125},
}};

constexpr std::array<CurvePoint, 21> kReleaseTime{{
    {0, 9.8125},      {5, 10.2604},     {10, 11.9271},     {15, 16.8333},   {20, 26.125},    {25, 39.3229},
    {30, 63.9583},    {35, 102.6146},   {40, 156.6146},    {45, 252.5208},  {50, 382.4167},  {55, 626.0312},
    {60, 924.8646},   {65, 1427.625},   {70, 2266.0625},   {75, 3387.5417}, {80, 4839.0312}, {85, 7458.625},
    {90, 10199.6667}, {95, 14410.7708}, {100, 19191.2292},
}};

// The ENV-1 filter copy's attack, as a factor of 1.4 x the pitch copy's.
constexpr std::array<CurvePoint, 16> kEnv1FilterAttack{{
    {0, 0.5},
    {30, 0.5},
    {35, 0.52},
    {40, 0.56},
    {45, 0.62},
    {50, 0.68},
    {55, 0.74},
    {60, 0.8},
    {65, 0.85},
    {70, 0.89},
    {75, 0.93},
    {80, 0.96},
    {85, 0.98},
    {90, 1.0},
    {95, 1.0},
    {100, 1.0},
}};

// Output in the filter's knob-percent units.
constexpr std::array<CurvePoint, 17> kVcfEnvAmount{{
    {0, 0},
    {25, 21.02},
    {30, 25.56},
    {35, 28.58},
    {40, 32.77},
    {45, 37.36},
    {50, 40.43},
    {55, 44.85},
    {60, 50.05},
    {65, 52.92},
    {70, 57.62},
    {75, 62.0},
    {80, 65.14},
    {85, 69.51},
    {90, 73.46},
    {95, 78.51},
    {100, 82.34},
}};

constexpr std::array<CurvePoint, 21> kEnv2Sustain{{
    {0, 0},         {5, 0.001171},  {10, 0.001391}, {15, 0.003908}, {20, 0.012936}, {25, 0.035735},
    {30, 0.080657}, {35, 0.129161}, {40, 0.18366},  {45, 0.251542}, {50, 0.3125},   {55, 0.385647},
    {60, 0.449707}, {65, 0.513671}, {70, 0.589481}, {75, 0.654561}, {80, 0.719888}, {85, 0.795591},
    {90, 0.860003}, {95, 0.925316}, {100, 1.0},
}};

// Every 10 %.
constexpr std::array<CurvePoint, 11> kEnv2KeyFollow{{
    {0, 0},
    {10, 0.072521},
    {20, 0.225826},
    {30, 0.301446},
    {40, 0.446591},
    {50, 0.515702},
    {60, 0.683884},
    {70, 0.808058},
    {80, 0.869938},
    {90, 0.980785},
    {100, 1.021178},
}};

// Hertz.
constexpr std::array<CurvePoint, 21> kLfo1RandomRate{{
    {0, 0.02},   {5, 0.035},  {10, 0.05},   {15, 0.06},   {20, 0.08},   {25, 0.12},   {30, 0.16},
    {35, 0.23},  {40, 0.36},  {45, 0.6},    {50, 0.745},  {55, 2.034},  {60, 2.665},  {65, 3.527},
    {70, 4.623}, {75, 5.749}, {80, 11.266}, {85, 17.044}, {90, 24.852}, {95, 31.795}, {100, 124.449},
}};

// Input: the dynamics level's 0..1 value.
constexpr std::array<CurvePoint, 5> kDynamicsLevel{{
    {0, 0},
    {0.26, 0.342},
    {0.52, 0.58},
    {0.78, 0.811},
    {1.0, 1.0},
}};

// The envelope copies that a row names, in the order each voice receives them.
constexpr VoiceEnvelope kEnv1Copies[] = {VoiceEnvelope::Env1Pitch, VoiceEnvelope::Env1Vcf};
constexpr VoiceEnvelope kEnv2Copies[] = {VoiceEnvelope::Env2Vca, VoiceEnvelope::Env2Vcf};
constexpr VoiceEnvelope kAllCopies[] = {VoiceEnvelope::Env1Pitch, VoiceEnvelope::Env1Vcf,
                                        VoiceEnvelope::Env2Vca, VoiceEnvelope::Env2Vcf};

// f(envelope) on the named copies of every voice, voice by voice.
template <typename F, std::size_t N>
void ForEachEnvelope(dsp::ToneEngine& part, const VoiceEnvelope (&copies)[N], F&& f) noexcept {
  for (int v = 0; v < dsp::ToneEngine::kNumVoices; ++v) {
    dsp::Voice& voice = part.VoiceAt(v);
    for (VoiceEnvelope which : copies) f(voice.Env(which));
  }
}

// A choice in [0, count) as the enum, any other value as `fallback`.
template <typename E>
E ChoiceOr(int choice, int count, E fallback) noexcept {
  return choice >= 0 && choice < count ? static_cast<E>(choice) : fallback;
}

}  // namespace

double EvalCurve(std::span<const CurvePoint> curve, double u) noexcept {
  if (curve.empty()) return 0.0;
  if (curve.size() == 1) return curve[0].out;
  u = dsp::Clamp(u, curve.front().in, curve.back().in);
  std::size_t k = 1;
  while (k + 1 < curve.size() && curve[k].in < u) ++k;
  const CurvePoint& a = curve[k - 1];
  const CurvePoint& b = curve[k];
  const double span = b.in - a.in;
  if (!(span > 0.0)) return b.out;
  return a.out + (u - a.in) / span * (b.out - a.out);
}

std::span<const CurvePoint> AttackTimeCurve() noexcept { return kAttackTime; }
std::span<const CurvePoint> DecayTimeCurve() noexcept { return kDecayTime; }
std::span<const CurvePoint> ReleaseTimeCurve() noexcept { return kReleaseTime; }
std::span<const CurvePoint> Env1FilterAttackFactor() noexcept { return kEnv1FilterAttack; }
std::span<const CurvePoint> VcfEnvAmountCurve() noexcept { return kVcfEnvAmount; }
std::span<const CurvePoint> Env2SustainCurve() noexcept { return kEnv2Sustain; }
std::span<const CurvePoint> Env2KeyFollowCurve() noexcept { return kEnv2KeyFollow; }
std::span<const CurvePoint> Lfo1RandomRateCurve() noexcept { return kLfo1RandomRate; }
std::span<const CurvePoint> DynamicsLevelCurve() noexcept { return kDynamicsLevel; }

int TruncateChoice(double value) noexcept {
  if (!std::isfinite(value) || std::fabs(value) > 2147483647.0) return 0;
  return static_cast<int>(value);
}

void SetPatchParam(dsp::ToneEngine& part, int paramIdx, int k, double x) noexcept {
  const double b = params::NormalizedToReal(paramIdx, x);
  const int r = RoundChoice(b);
  switch (k) {
    case params::OctaveShift:
      part.SetOctaveShift(r - 2);
      break;
    case params::AssignMode:
      part.SetAssignMode(ChoiceOr(r, 5, dsp::AssignMode::Poly1));
      break;
    case params::UnisonDetune:
      part.SetUnisonDetune(b);
      break;
    case params::HoldMode:
      part.SetHoldMode(r);
      break;
    case params::PortamentoTime:
      part.SetPortamentoTime(b);
      break;
    case params::BendRange:
      part.SetBendRange(b);
      break;
    case params::VCO1BendMode:
      part.SetVco1BendMode(r == 0 || r == 2 ? static_cast<dsp::BendMode>(r) : dsp::BendMode::Norm);
      break;
    case params::VCO2BendMode:
      part.SetVco2BendMode(r == 0 || r == 2 ? static_cast<dsp::BendMode>(r) : dsp::BendMode::Norm);
      break;
    case params::AftertouchSensitivity:
      part.SetAftertouchSensitivity(b);
      break;
    case params::LFO2Rate:
      part.SetLfo2Rate(b);
      break;
    case params::LFO2Mode:
      part.SetLfo2Mode(r != 0 ? dsp::Lfo2Mode::Vcf : dsp::Lfo2Mode::Vco);
      break;
    case params::LFO2SyncOn:
      part.SetLfo2SyncOn(r != 0);
      break;
    case params::LFO2SyncDiv:
      part.SetLfo2SyncDiv(r);
      break;
    default:
      break;
  }
}

void SetToneParam(dsp::ToneEngine& part, int paramIdx, int k, double x) noexcept {
  const double real = params::NormalizedToReal(paramIdx, x);
  const int choice = RoundChoice(real);
  const double knob = dsp::Clamp(x, 0.0, 1.0) * 100.0;

  switch (k) {
    case params::RevSelect:
      break;
    case params::VCOKeyFollow:
      part.SetVcoKeyFollow(real);
      break;
    case params::VCOKeyFollowSel:
      part.SetVcoKeyFollowSel(ChoiceOr(choice, 3, dsp::KeyFollowSel::Off));
      break;
    case params::VCO1ModMode:
      part.SetVco1ModMode(ChoiceOr(choice, 3, dsp::VcoModMode::Nrm));
      break;
    case params::VCO1Range:
      part.SetVco1Range(choice - 2);
      break;
    case params::VCO1Wave:
      part.SetVco1Wave(ChoiceOr(choice, 4, dsp::Waveform::Sawtooth));
      break;
    case params::VCO2ModMode:
      part.SetVco2ModMode(ChoiceOr(choice, 3, dsp::VcoModMode::Nrm));
      break;
    case params::VCO2Range:
      part.SetVco2Range(choice);
      break;
    case params::VCO2Wave:
      part.SetVco2Wave(choice == 3 ? dsp::Waveform::Noise : ChoiceOr(choice, 3, dsp::Waveform::Sawtooth));
      break;
    case params::VCO2FineTune:
      part.SetVco2FineTune(real);
      break;
    case params::VCOMix:
      part.SetVcoMix(real);
      break;
    case params::HPFCutoff:
      part.SetHpfCutoff(real);
      break;
    case params::VCFCutoff:
      part.SetVcfCutoff(real);
      break;
    case params::VCFResonance:
      part.SetVcfResonance(real);
      break;
    case params::VCFEnvSelect:
      part.SetVcfEnvSelect(choice);
      break;
    case params::VCFEnvPolarity:
      part.SetVcfEnvPolarity(choice != 0);
      break;
    case params::VCFEnvAmount:
      part.SetVcfEnvAmount(EvalCurve(kVcfEnvAmount, knob));
      break;
    case params::VCFLFOAmount:
      part.SetVcfLfoAmount(real);
      break;
    case params::VCFKeyFollow:
      part.SetVcfKeyFollow(real);
      break;
    case params::VCALevel:
      part.SetVcaLevel(real);
      break;
    case params::VCALFOAmount:
      part.SetVcaLfoAmount(real);
      break;

    case params::Env1Attack: {
      const double a = EvalCurve(kAttackTime, knob);
      const double filter = a * 1.4 * EvalCurve(kEnv1FilterAttack, knob);
      for (int v = 0; v < dsp::ToneEngine::kNumVoices; ++v) {
        dsp::Voice& voice = part.VoiceAt(v);
        voice.Env(VoiceEnvelope::Env1Pitch).SetAttack(a);
        voice.Env(VoiceEnvelope::Env1Vcf).SetAttack(filter);
      }
      break;
    }
    case params::Env1Decay: {
      const double d = EvalCurve(kDecayTime, knob);
      ForEachEnvelope(part, kEnv1Copies, [d](dsp::Envelope& e) { e.SetDecay(d); });
      break;
    }
    case params::Env1Sustain:
      ForEachEnvelope(part, kEnv1Copies, [real](dsp::Envelope& e) { e.SetSustain(real); });
      break;
    case params::Env1Release: {
      const double r = EvalCurve(kReleaseTime, knob);
      ForEachEnvelope(part, kEnv1Copies, [r](dsp::Envelope& e) { e.SetRelease(r); });
      break;
    }
    case params::Env1KeyFollow:
      ForEachEnvelope(part, kEnv1Copies, [real](dsp::Envelope& e) { e.SetKeyFollow(real); });
      break;
    case params::Env1DynamicsOn:  // choice 0 is "On"
      ForEachEnvelope(part, kEnv1Copies, [on = choice == 0](dsp::Envelope& e) { e.SetDynamicsOn(on); });
      break;
    case params::Env2Attack: {
      const double a = EvalCurve(kAttackTime, knob) * 1.244;
      ForEachEnvelope(part, kEnv2Copies, [a](dsp::Envelope& e) { e.SetAttack(a); });
      break;
    }
    case params::Env2Decay: {
      const double d = EvalCurve(kDecayTime, knob) * 0.64;
      ForEachEnvelope(part, kEnv2Copies, [d](dsp::Envelope& e) { e.SetDecay(d); });
      break;
    }
    case params::Env2Sustain: {
      const double s = dsp::Clamp(EvalCurve(kEnv2Sustain, knob), 0.0, 1.0);
      ForEachEnvelope(part, kEnv2Copies, [s](dsp::Envelope& e) { e.SetSustain(s); });
      break;
    }
    case params::Env2Release: {
      const double r = EvalCurve(kReleaseTime, knob) * 0.87;
      ForEachEnvelope(part, kEnv2Copies, [r](dsp::Envelope& e) { e.SetRelease(r); });
      break;
    }
    case params::Env2KeyFollow: {
      const double f = EvalCurve(kEnv2KeyFollow, knob);
      ForEachEnvelope(part, kEnv2Copies, [f](dsp::Envelope& e) { e.SetKeyFollow(f); });
      break;
    }
    case params::Env2DynamicsOn:
      ForEachEnvelope(part, kEnv2Copies, [on = choice == 0](dsp::Envelope& e) { e.SetDynamicsOn(on); });
      break;

    case params::LFO1Rate:
      part.SetLfo1Rate(real);
      part.SetLfo1RandomRate(EvalCurve(kLfo1RandomRate, knob));
      break;
    case params::LFO1Wave:
      part.SetLfo1Wave(ChoiceOr(choice, 5, dsp::LfoWave::Triangle));
      break;
    case params::LFO1Delay:
      part.SetLfo1Delay(real);
      break;
    case params::VCOModLFOAmount:
      part.SetVcoModLfoAmount(real);
      break;
    case params::VCOModEnv1Amount:
      part.SetVcoModEnv1Amount(real);
      break;
    case params::PulseWidth:
      part.SetPulseWidth(real);
      break;
    case params::PWMAmount:
      part.SetPwmAmount(real);
      break;
    case params::PWMSource:
      part.SetPwmSource(ChoiceOr(choice, 3, dsp::PwmSource::Lfo1));
      break;
    case params::PWMPolarity:
      part.SetPwmPolarity(choice != 0);
      break;
    case params::XModManual:
      part.SetXModManual(real);
      break;
    case params::XModEnv1Amount:
      part.SetXModEnv1Amount(real);
      break;
    case params::XModPolarity:
      part.SetXModPolarity(choice != 0);
      break;
    case params::VCOSync:
      part.SetVcoSync(ChoiceOr(choice, 3, dsp::VcoSyncMode::Off));
      break;
    case params::DynamicsTime: {
      const double t = dsp::Clamp(x, 0.0, 1.0);  // the normalised value, not the real one
      ForEachEnvelope(part, kAllCopies, [t](dsp::Envelope& e) { e.SetDynamicsTime(t); });
      break;
    }
    case params::DynamicsLevel: {
      const double l = EvalCurve(kDynamicsLevel, dsp::Clamp(real, 0.0, 1.0));
      ForEachEnvelope(part, kAllCopies, [l](dsp::Envelope& e) { e.SetDynamicsLevel(l); });
      break;
    }
    case params::EGReset:
      ForEachEnvelope(part, kAllCopies, [on = choice == 0](dsp::Envelope& e) { e.SetEgReset(on); });
      break;

    case params::LFO1SyncOn:
      part.SetLfo1SyncOn(choice != 0);
      break;
    case params::LFO1SyncDiv:
      part.SetLfo1SyncDiv(choice);
      break;
    default:
      break;
  }
}

}  // namespace mv7::plugin
