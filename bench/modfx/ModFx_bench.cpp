// Cost per stereo sample of each modulation effect at 48 kHz, through the virtual Process call
// the rack makes, with a setting that exercises its whole path (wet, feedback, most voices or
// sections). Counter: ns per sample.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>

#include "dsp/effects/DigitalChorus.h"
#include "dsp/effects/EffectBase.h"
#include "dsp/effects/Flanger.h"
#include "dsp/effects/Phaser.h"
#include "dsp/effects/PitchChorus.h"
#include "dsp/effects/StudioChorus.h"
#include "dsp/effects/SynthChorus.h"

namespace {

using mv7::dsp::EffectBase;

constexpr double kRate = 48000.0;
// Samples per timed iteration; the ns/sample counter divides by this same count.
constexpr int kBlock = 4096;

// A fixed stereo block: two detuned saws with a little wobble, about unit level.
struct Signal {
  double left[kBlock];
  double right[kBlock];
  // Each saw phase steps by a fixed increment (0.0123 left, 0.0131 right) and wraps at 1, so 2a-1
  // spans -1..1; the left channel's 0.1 sine wobble lifts its peak to about 1.1.
  Signal() {
    double a = 0.0;
    double b = 0.0;
    for (int n = 0; n < kBlock; ++n) {
      a += 0.0123;
      b += 0.0131;
      if (a >= 1.0) a -= 1.0;
      if (b >= 1.0) b -= 1.0;
      left[n] = 2.0 * a - 1.0 + 0.1 * std::sin(n * 0.37);
      right[n] = 2.0 * b - 1.0;
    }
  }
};
// Built once at static initialisation, so every case and iteration processes identical input.
const Signal kSignal;

template <typename T>
std::unique_ptr<EffectBase> Make() {
  return std::make_unique<T>();
}

void BM_Effect(benchmark::State& state, std::unique_ptr<EffectBase> (*make)(), std::array<double, 8> values) {
  std::unique_ptr<EffectBase> effect = make();
  effect->Prepare(kRate);
  // Each of the eight values goes to the parameter of the same index, once, before timing starts.
  for (int i = 0; i < 8; ++i) effect->SetParameter(i, values[static_cast<std::size_t>(i)]);
  double acc = 0.0;
  for (auto _ : state) {
    for (int n = 0; n < kBlock; ++n) {
      double l = kSignal.left[n];
      double r = kSignal.right[n];
      effect->Process(l, r);
      // Summing the in-place results and passing them to DoNotOptimize keeps the per-sample work
      // from being optimised away.
      acc += l + r;
    }
    benchmark::DoNotOptimize(acc);
  }
  using benchmark::Counter;
  // The rate flag multiplies kBlock*1e-9 by the iterations and divides by elapsed seconds; kInvert
  // flips it, so 10 iterations taking 409.6 us give 409.6e-6 / (10*4096e-9) = 10 ns per sample.
  state.counters["ns/sample"] = Counter(kBlock * 1e-9, Counter::kIsIterationInvariantRate | Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_Effect, SynthChorus, &Make<mv7::dsp::SynthChorus>, {1.0, 1.0, 0.8, 1.0, 0, 0, 0, 0});
BENCHMARK_CAPTURE(BM_Effect, StudioChorus, &Make<mv7::dsp::StudioChorus>, {0.34, 0.7, 0, 0, 0, 0, 0, 0});
BENCHMARK_CAPTURE(BM_Effect, DigitalChorus1Voice, &Make<mv7::dsp::DigitalChorus>,
                  {0.6, 0.5, 0.7, 0.8, 0.7, 0.0, 0.6, 0});
// Differs from the one-voice case only in value 5 (1.0 instead of 0.0).
BENCHMARK_CAPTURE(BM_Effect, DigitalChorus4Voices, &Make<mv7::dsp::DigitalChorus>,
                  {0.6, 0.5, 0.7, 0.8, 0.7, 1.0, 0.6, 0});
BENCHMARK_CAPTURE(BM_Effect, PitchChorus, &Make<mv7::dsp::PitchChorus>,
                  {0.8, 0.2, 0.02, 0.05, 0.5, 0.5, 0.6, 0.7});
BENCHMARK_CAPTURE(BM_Effect, Phaser4StagesMono, &Make<mv7::dsp::Phaser>,
                  {0.6, 0.8, 0.7, 0.0, 0.5, 0.0, 1.0, 0.5});
BENCHMARK_CAPTURE(BM_Effect, Phaser4Stages, &Make<mv7::dsp::Phaser>,
                  {0.6, 0.8, 0.7, 0.0, 0.5, 1.0, 1.0, 0.5});
// Differs from Phaser4Stages only in value 3 (1.0), which in turn differs from the mono case only
// in value 5.
BENCHMARK_CAPTURE(BM_Effect, Phaser12Stages, &Make<mv7::dsp::Phaser>,
                  {0.6, 0.8, 0.7, 1.0, 0.5, 1.0, 1.0, 0.5});
BENCHMARK_CAPTURE(BM_Effect, Flanger, &Make<mv7::dsp::Flanger>, {0.6, 0.5, 0.8, 0.4, 1.0, 1.0, 0.0, 0.0});
BENCHMARK_CAPTURE(BM_Effect, FlangerThroughZero, &Make<mv7::dsp::Flanger>,
                  {0.6, 0.5, 0.8, 0.4, 1.0, 1.0, 1.0, 1.0});

}  // namespace
