// Cost per sample of each per-voice block at 48 kHz: the oscillator in each waveform (the pulse
// with its width moving every sample, as under PWM; the saw hard-synced by a master), the noise
// generator, an envelope cycling through its stages (plain, and configured as a filter copy with
// the curved decay and peak term), the LFO (triangle and random) and the delay ramp while it rises.
// Counter "per_sample": time per sample, shown as seconds with an SI prefix.
#include <benchmark/benchmark.h>

#include "dsp/voice/DelayRamp.h"
#include "dsp/voice/Envelope.h"
#include "dsp/voice/Lfo.h"
#include "dsp/voice/Oscillator.h"

namespace {

using namespace mv7::dsp;

constexpr double kRate = 48000.0;
constexpr int kBlock = 4096;

void SetCounters(benchmark::State& state) {
  using benchmark::Counter;
  state.counters["per_sample"] = Counter(kBlock, Counter::kIsIterationInvariantRate | Counter::kInvert);
}

void BM_Oscillator(benchmark::State& state) {
  Oscillator o;
  o.Prepare(kRate);
  o.SetWaveform(static_cast<Waveform>(state.range(0)));
  o.SetFrequency(261.63);
  for (auto _ : state) {
    double sum = 0.0;
    for (int n = 0; n < kBlock; ++n) sum += o.Tick();
    benchmark::DoNotOptimize(sum);
  }
  SetCounters(state);
}
BENCHMARK(BM_Oscillator)->ArgName("wave")->Arg(0)->Arg(1)->Arg(3);

void BM_OscillatorPwm(benchmark::State& state) {
  Oscillator o;
  o.Prepare(kRate);
  o.SetWaveform(Waveform::Pulse);
  o.SetFrequency(261.63);
  double w = 0.1;
  for (auto _ : state) {
    double sum = 0.0;
    for (int n = 0; n < kBlock; ++n) {
      w += 1e-4;
      if (w > 0.9) w = 0.1;
      o.SetPulseWidth(w);
      sum += o.Tick();
    }
    benchmark::DoNotOptimize(sum);
  }
  SetCounters(state);
}
BENCHMARK(BM_OscillatorPwm);

// A master and a synced slave saw, as a voice runs them: the cost counts both oscillators.
void BM_OscillatorHardSync(benchmark::State& state) {
  Oscillator master, slave;
  for (Oscillator* o : {&master, &slave}) {
    o->Prepare(kRate);
    o->SetWaveform(Waveform::Sawtooth);
  }
  master.SetFrequency(220.0);
  slave.SetFrequency(587.0);
  for (auto _ : state) {
    double sum = 0.0;
    for (int n = 0; n < kBlock; ++n) {
      sum += master.Tick() + slave.Tick();
      if (master.Wrapped()) slave.HardSync(master.Phase() / master.Increment());
    }
    benchmark::DoNotOptimize(sum);
  }
  SetCounters(state);
}
BENCHMARK(BM_OscillatorHardSync);

void BM_Noise(benchmark::State& state) {
  Oscillator o;
  o.Prepare(kRate);
  o.SetWaveform(Waveform::Noise);
  for (auto _ : state) {
    double sum = 0.0;
    for (int n = 0; n < kBlock; ++n) sum += o.Tick();
    benchmark::DoNotOptimize(sum);
  }
  SetCounters(state);
}
BENCHMARK(BM_Noise);

// Gate on for a block, off for a block: attack, decay, sustain and release all show up.
void BM_Envelope(benchmark::State& state) {
  const bool filterCopy = state.range(0) != 0;
  Envelope e;
  e.Prepare(kRate);
  e.SetAttack(5.0);
  e.SetDecay(40.0);
  e.SetSustain(0.4);
  e.SetRelease(40.0);
  e.SetDecayFactorVariant(filterCopy);
  e.SetDecayCurve(filterCopy);
  e.SetVelocity(0.8);
  bool gate = false;
  for (auto _ : state) {
    gate = !gate;
    if (gate)
      e.GateOn(false);
    else
      e.GateOff();
    double sum = 0.0;
    for (int n = 0; n < kBlock; ++n) sum += e.Tick();
    benchmark::DoNotOptimize(sum);
  }
  SetCounters(state);
}
BENCHMARK(BM_Envelope)->ArgName("filter_copy")->Arg(0)->Arg(1);

void BM_Lfo(benchmark::State& state) {
  Lfo l;
  l.Prepare(kRate);
  l.SetWaveform(static_cast<LfoWave>(state.range(0)));
  l.SetRate(5.0);
  l.SetRandomRate(40.0);
  for (auto _ : state) {
    double sum = 0.0;
    for (int n = 0; n < kBlock; ++n) sum += l.Tick();
    benchmark::DoNotOptimize(sum);
  }
  SetCounters(state);
}
BENCHMARK(BM_Lfo)->ArgName("wave")->Arg(0)->Arg(4);

// Restarted every block with a delay shorter than the block, so it counts down and rises.
void BM_DelayRamp(benchmark::State& state) {
  DelayRamp r;
  r.Prepare(kRate);
  r.SetDelay(20.0);
  for (auto _ : state) {
    r.Restart();
    double sum = 0.0;
    for (int n = 0; n < kBlock; ++n) sum += r.Tick();
    benchmark::DoNotOptimize(sum);
  }
  SetCounters(state);
}
BENCHMARK(BM_DelayRamp);

}  // namespace
