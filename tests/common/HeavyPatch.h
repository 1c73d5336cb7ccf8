// The heavy patch the engine test and the engine benchmark both play: both VCOs, cross-modulation,
// hard sync, resonance 0.85 with the filter envelope, PWM from LFO-1, vibrato, tremolo and glide,
// with slow envelopes so every stage stays busy. One definition, so the test checks exactly the
// work the benchmark times.
#pragma once

#include "dsp/voice/ToneEngine.h"

namespace mv7::dsp::scenes {

inline void SetEnvelopes(ToneEngine& e, VoiceEnvelope which, double a, double d, double s, double r) {
  for (int i = 0; i < ToneEngine::kNumVoices; ++i) {
    Envelope& env = e.VoiceAt(i).Env(which);
    env.SetAttack(a);
    env.SetDecay(d);
    env.SetSustain(s);
    env.SetRelease(r);
  }
}

inline void ApplyHeavyPatch(ToneEngine& e) {
  e.SetVco1Wave(Waveform::Sawtooth);
  e.SetVco2Wave(Waveform::Pulse);
  e.SetVco2Range(4);
  e.SetVco2FineTune(7.0);
  e.SetVcoMix(0.5);
  e.SetXModManual(0.3);
  e.SetXModEnv1Amount(0.4);
  e.SetVcoSync(VcoSyncMode::OneToTwo);
  e.SetVcoModLfoAmount(0.3);
  e.SetVcoModEnv1Amount(2.0);
  e.SetPwmAmount(0.6);
  e.SetPwmSource(PwmSource::Lfo1);
  e.SetHpfCutoff(40.0);
  e.SetVcfCutoff(800.0);
  e.SetVcfResonance(0.85);
  e.SetVcfEnvAmount(40.0);
  e.SetVcfKeyFollow(0.5);
  e.SetVcfLfoAmount(0.5);
  e.SetVcaLevel(0.8);
  e.SetVcaLfoAmount(0.2);
  e.SetLfo1Rate(5.3);
  e.SetLfo2Rate(3.1);
  e.SetLfo2Mode(Lfo2Mode::Vco);
  e.SetAftertouch(0.3);
  e.SetAftertouchSensitivity(0.7);
  e.SetPortamentoTime(30.0);
  SetEnvelopes(e, VoiceEnvelope::Env1Pitch, 300.0, 1500.0, 0.3, 500.0);
  SetEnvelopes(e, VoiceEnvelope::Env1Vcf, 300.0, 1500.0, 0.3, 500.0);
  SetEnvelopes(e, VoiceEnvelope::Env2Vca, 50.0, 2000.0, 0.6, 800.0);
  SetEnvelopes(e, VoiceEnvelope::Env2Vcf, 50.0, 2000.0, 0.6, 800.0);
}

}  // namespace mv7::dsp::scenes
