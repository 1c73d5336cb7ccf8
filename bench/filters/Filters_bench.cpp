// Cost per sample of one voice's filters at a 48 kHz host rate: the one-pole high-pass at the
// host rate, and the ladder at the engine rate of each oversampling factor (1x: 48 kHz with 4
// passes, 2x: 96 kHz with 2, 4x: 192 kHz with 1), on each core, with its cutoff moving every
// sample (coefficients recomputed, as under an envelope) or held (coefficients cached); and a
// whole part of 32 voices, ticked one by one or as a group across the vector lanes. Counters:
// time per engine sample and per 48 kHz host sample.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "dsp/voice/CpuFeatures.h"
#include "dsp/voice/HighPass.h"
#include "dsp/voice/Ladder.h"

namespace {

using mv7::dsp::SimdPath;

constexpr double kHostRate = 48000.0;
constexpr int kBlock = 4096;

// A fixed block of test signal: a saw with a little odd-harmonic wobble, about unit level.
struct Signal {
  double x[kBlock];
  Signal() {
    double phase = 0.0;
    for (int n = 0; n < kBlock; ++n) {
      phase += 0.0123;
      if (phase >= 1.0) phase -= 1.0;
      x[n] = 2.0 * phase - 1.0 + 0.1 * std::sin(n * 0.37);
    }
  }
};
const Signal kSignal;

// Time per engine sample and per 48 kHz host sample (shown as seconds with an SI prefix).
void SetCounters(benchmark::State& state, double hostSamplesPerEngineSample, double filtersPerSample = 1.0) {
  using benchmark::Counter;
  const double samples = kBlock * filtersPerSample;
  state.counters["per_sample"] = Counter(samples, Counter::kIsIterationInvariantRate | Counter::kInvert);
  state.counters["per_host_sample"] =
      Counter(samples * hostSamplesPerEngineSample, Counter::kIsIterationInvariantRate | Counter::kInvert);
}

const char* PathName(int path) {
  static const char* const kNames[] = {"scalar", "sse2", "avx2"};
  return kNames[path];
}

// Prepares `count` ladders on `path` at the engine rate; false (and the benchmark skipped) when
// the path is not available here.
bool PrepareOnPath(benchmark::State& state, mv7::dsp::LadderFilter* filters, int count, double rate) {
  const auto path = static_cast<SimdPath>(state.range(0));
  if (path == SimdPath::kAvx2 && !mv7::dsp::Avx2Available()) {
    state.SkipWithError("no AVX2 on this processor");
    return false;
  }
  mv7::dsp::ForceSimdPath(path);
  for (int i = 0; i < count; ++i) filters[i].Prepare(rate);
  mv7::dsp::ClearSimdPathOverride();
  if (filters[0].Path() != path) {
    state.SkipWithError("path not available in this build");
    return false;
  }
  return true;
}

void BM_HighPass(benchmark::State& state) {
  mv7::dsp::OnePoleHighPass hp;
  hp.Prepare(kHostRate);
  hp.SetCutoff(120.0);
  double acc = 0.0;
  for (auto _ : state) {
    for (int n = 0; n < kBlock; ++n) acc += hp.Tick(kSignal.x[n]);
    benchmark::DoNotOptimize(acc);
  }
  SetCounters(state, 1.0);
}
BENCHMARK(BM_HighPass);

// One voice's ladder. Args: path (0 scalar, 1 SSE2, 2 AVX2), oversampling factor, cutoff moving
// (1) or held (0).
void BM_Ladder(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(1));
  const bool moving = state.range(2) != 0;
  mv7::dsp::LadderFilter f;
  if (!PrepareOnPath(state, &f, 1, kHostRate * factor)) return;
  double cutoff[kBlock];
  for (int n = 0; n < kBlock; ++n) cutoff[n] = moving ? 800.0 * std::exp2(2.0 * std::sin(n * 0.002)) : 1200.0;
  double acc = 0.0;
  for (auto _ : state) {
    for (int n = 0; n < kBlock; ++n) {
      f.Set(cutoff[n], 0.5);
      acc += f.Tick(kSignal.x[n]);
    }
    benchmark::DoNotOptimize(acc);
  }
  SetCounters(state, 1.0 / factor);
  state.SetLabel(std::string(PathName(state.range(0))) + " " + std::to_string(factor) + "x, " +
                 std::to_string(f.Passes()) + " passes, cutoff " + (moving ? "moving" : "held"));
}
BENCHMARK(BM_Ladder)->ArgsProduct({{0, 1, 2}, {1, 2, 4}, {1, 0}});

// A full part: 32 voices' ladders per sample, each Set with its own moving cutoff and ticked one
// by one. Counters are per voice. Args: path, oversampling factor.
void BM_LadderPart(benchmark::State& state) {
  constexpr int kVoices = 32;
  const int factor = static_cast<int>(state.range(1));
  static mv7::dsp::LadderFilter filters[kVoices];
  if (!PrepareOnPath(state, filters, kVoices, kHostRate * factor)) return;
  double acc = 0.0;
  for (auto _ : state) {
    for (int n = 0; n < kBlock; ++n) {
      double in[kVoices], out[kVoices];
      for (int v = 0; v < kVoices; ++v) {
        filters[v].Set(600.0 + 40.0 * v + 0.05 * n, 0.5);
        in[v] = kSignal.x[(n + 97 * v) % kBlock];
      }
      for (int v = 0; v < kVoices; ++v) out[v] = filters[v].Tick(in[v]);
      for (int v = 0; v < kVoices; ++v) acc += out[v];
    }
    benchmark::DoNotOptimize(acc);
  }
  SetCounters(state, 1.0 / factor, kVoices);
  state.SetLabel(std::string(PathName(state.range(0))) + " " + std::to_string(factor) + "x");
}
BENCHMARK(BM_LadderPart)->ArgsProduct({{0, 1, 2}, {1, 2, 4}});

}  // namespace
