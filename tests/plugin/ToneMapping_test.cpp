// The tone parameter mapping: the calibration points of the knob curves land on the envelopes of
// every voice (and only on the copies a parameter names), the random LFO rate follows its own
// curve, and the noise waveform raises the part's noise flag.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dsp/voice/ToneEngine.h"
#include "params/ParamId.h"
#include "params/ParamSpec.h"
#include "plugin/ToneParamMapping.h"

namespace mv7::plugin {
namespace {

using dsp::ToneEngine;
using dsp::VoiceEnvelope;

std::unique_ptr<ToneEngine> PreparedPart() {
  params::BuildParamSpecTable();
  auto part = std::make_unique<ToneEngine>();
  part->Prepare(48000.0);
  return part;
}

// The value of one envelope copy on every voice; fails when the voices disagree.
double OnEveryVoice(const ToneEngine& part, VoiceEnvelope which, double (dsp::Envelope::*get)() const) {
  const double first = (part.VoiceAt(0).Env(which).*get)();
  for (int v = 1; v < ToneEngine::kNumVoices; ++v) {
    EXPECT_EQ((part.VoiceAt(v).Env(which).*get)(), first) << "voice " << v;
  }
  return first;
}

TEST(ToneMapping, Env1AttackAtHalfGivesTheFilterCopyItsSlowerAttack) {
  auto part = PreparedPart();
  SetToneParam(*part, params::Env1Attack, params::Env1Attack, 0.5);
  EXPECT_DOUBLE_EQ(OnEveryVoice(*part, VoiceEnvelope::Env1Pitch, &dsp::Envelope::Attack), 206.625);
  // 206.625 x 1.4 x 0.68
  EXPECT_NEAR(OnEveryVoice(*part, VoiceEnvelope::Env1Vcf, &dsp::Envelope::Attack), 196.707, 1e-9);
}

TEST(ToneMapping, Env2TimesAtTheEndsOfTheirKnobs) {
  auto part = PreparedPart();
  const double env1AttackBefore = part->VoiceAt(0).Env(VoiceEnvelope::Env1Pitch).Attack();
  SetToneParam(*part, params::Env2Attack, params::Env2Attack, 0.0);
  SetToneParam(*part, params::Env2Decay, params::Env2Decay, 1.0);
  for (VoiceEnvelope copy : {VoiceEnvelope::Env2Vca, VoiceEnvelope::Env2Vcf}) {
    EXPECT_NEAR(OnEveryVoice(*part, copy, &dsp::Envelope::Attack), 2.5312 * 1.244, 1e-12);  // 3.1488 ms
    EXPECT_NEAR(OnEveryVoice(*part, copy, &dsp::Envelope::Decay), 12636.68, 1e-9);
  }
  // ENV-2's rows leave ENV-1 alone.
  EXPECT_EQ(OnEveryVoice(*part, VoiceEnvelope::Env1Pitch, &dsp::Envelope::Attack), env1AttackBefore);
}

TEST(ToneMapping, Env2SustainFollowsItsCurveBetweenPoints) {
  auto part = PreparedPart();
  SetToneParam(*part, params::Env2Sustain, params::Env2Sustain, 0.5);
  EXPECT_DOUBLE_EQ(OnEveryVoice(*part, VoiceEnvelope::Env2Vca, &dsp::Envelope::Sustain), 0.3125);
  SetToneParam(*part, params::Env2Sustain, params::Env2Sustain, 0.025);
  // Halfway between the 0 % and 5 % points.
  EXPECT_NEAR(OnEveryVoice(*part, VoiceEnvelope::Env2Vca, &dsp::Envelope::Sustain), 0.0005855, 1e-12);
  EXPECT_NEAR(OnEveryVoice(*part, VoiceEnvelope::Env2Vcf, &dsp::Envelope::Sustain), 0.0005855, 1e-12);
}

TEST(ToneMapping, Env2KeyFollowAndReleaseUseTheirCurves) {
  auto part = PreparedPart();
  SetToneParam(*part, params::Env2KeyFollow, params::Env2KeyFollow, 1.0);
  EXPECT_DOUBLE_EQ(OnEveryVoice(*part, VoiceEnvelope::Env2Vcf, &dsp::Envelope::KeyFollow), 1.021178);
  SetToneParam(*part, params::Env2Release, params::Env2Release, 0.5);
  EXPECT_NEAR(OnEveryVoice(*part, VoiceEnvelope::Env2Vca, &dsp::Envelope::Release), 382.4167 * 0.87, 1e-9);
  SetToneParam(*part, params::Env1Decay, params::Env1Decay, 0.25);
  EXPECT_DOUBLE_EQ(OnEveryVoice(*part, VoiceEnvelope::Env1Vcf, &dsp::Envelope::Decay), 35.0729);
}

TEST(ToneMapping, VcfEnvAmountAtAnEighthIsHalfTheFirstSegment) {
  EXPECT_DOUBLE_EQ(EvalCurve(VcfEnvAmountCurve(), 12.5), 10.51);

  // The voices hold no read-out of the amount: a part set through the mapping must sound
  // exactly like one given 10.51 directly, and unlike one given none.
  auto mapped = PreparedPart();
  auto direct = PreparedPart();
  auto none = PreparedPart();
  for (ToneEngine* p : {mapped.get(), direct.get(), none.get()}) {
    p->SetVco1Wave(dsp::Waveform::Sawtooth);
    p->SetVcoMix(0.0);
    p->SetVcaLevel(0.8);
    p->SetVcfCutoff(200.0);
    p->SetVcfEnvSelect(1);
  }
  SetToneParam(*mapped, params::VCFEnvAmount, params::VCFEnvAmount, 0.125);
  direct->SetVcfEnvAmount(10.51);
  none->SetVcfEnvAmount(0.0);
  std::vector<double> a, b, c;
  for (ToneEngine* p : {mapped.get(), direct.get(), none.get()}) p->NoteOn(48, 1.0);
  for (int i = 0; i < 4000; ++i) {
    a.push_back(mapped->Render(0.0));
    b.push_back(direct->Render(0.0));
    c.push_back(none->Render(0.0));
  }
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST(ToneMapping, Lfo1RandomRateAtFullKnobWhateverTheRate) {
  auto part = PreparedPart();
  SetToneParam(*part, params::LFO1Rate, params::LFO1Rate, 1.0);
  EXPECT_DOUBLE_EQ(part->Lfo1().RandomRateHz(), 124.449);
  EXPECT_NEAR(part->Lfo1().RateHz(), 64.0, 1e-9);  // the rate itself, as far as the LFO goes
  SetToneParam(*part, params::LFO1Rate, params::LFO1Rate, 0.0);
  EXPECT_DOUBLE_EQ(part->Lfo1().RandomRateHz(), 0.02);
}

TEST(ToneMapping, NoiseWaveformRaisesThePartsNoiseFlag) {
  auto part = PreparedPart();
  SetToneParam(*part, params::VCO2Wave, params::VCO2Wave, 1.0);  // choice 3 of 0..3
  EXPECT_TRUE(part->NoiseUsed());
  SetToneParam(*part, params::VCO2Wave, params::VCO2Wave, 2.0 / 3.0);  // Pulse
  EXPECT_FALSE(part->NoiseUsed());
}

TEST(ToneMapping, LowerPartNumberingMapsThroughItsOwnRange) {
  // The lower tone's index selects the range, the upper index the row: same mapping.
  auto upper = PreparedPart();
  auto lower = PreparedPart();
  SetToneParam(*upper, params::Env1Release, params::Env1Release, 0.7);
  SetToneParam(*lower, params::Env1Release + params::kToneParamCount, params::Env1Release, 0.7);
  EXPECT_EQ(lower->VoiceAt(3).Env(VoiceEnvelope::Env1Pitch).Release(),
            upper->VoiceAt(3).Env(VoiceEnvelope::Env1Pitch).Release());
  EXPECT_DOUBLE_EQ(upper->VoiceAt(3).Env(VoiceEnvelope::Env1Pitch).Release(), 2266.0625);
}

TEST(ToneMapping, CurvesHoldTheirEndsAndInterpolateLinearly) {
  EXPECT_DOUBLE_EQ(EvalCurve(AttackTimeCurve(), -20.0), 2.5312);
  EXPECT_DOUBLE_EQ(EvalCurve(AttackTimeCurve(), 250.0), 20352.0833);
  EXPECT_DOUBLE_EQ(EvalCurve(Env1FilterAttackFactor(), 12.0), 0.5);  // flat first segment
  EXPECT_DOUBLE_EQ(EvalCurve(DynamicsLevelCurve(), 0.13), 0.171);
  EXPECT_DOUBLE_EQ(EvalCurve(Lfo1RandomRateCurve(), 97.5), (31.795 + 124.449) / 2.0);
}

}  // namespace
}  // namespace mv7::plugin
