// Reverb costs at a 48 kHz host rate.
//
// BM_Core/<name>: one core alone, per mono-in stereo-out sample (counter "per_sample").
// BM_Reverb/<mode>: the whole effect per stereo sample, one core running; "Crossfade" keeps two
// cores running, as during a mode change.
// BM_RackReset/<kind>: a rack whose five slots all hold a busy Reverb, rendered in 64-frame blocks.
// Every cycle resets the reverbs the way the plug-in does (a patch load resets every active effect,
// a bypass resets its slot, a type change resets the new effect) inside the first block, then
// renders 160 more blocks: long enough for every core to leave its guarded path after the reset.
// Counters, in microseconds: the first five blocks of each cycle, which hold the reset (p99, max;
// a type change resets at the end of its 5 ms fade-out), every block of the cycle (p99, max) and
// a steady block (median). The budget of a 64-frame block at 48 kHz is 1333 us.
// BM_ClearFiveReverbsWholesale: for comparison, what zeroing five reverbs' memory would cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dsp/effects/EffectRack.h"
#include "dsp/effects/HallCore.h"
#include "dsp/effects/PlateCore.h"
#include "dsp/effects/Reverb.h"
#include "dsp/effects/RoomCore.h"

namespace {

using mv7::dsp::EffectRack;
using mv7::dsp::EffectType;
using mv7::dsp::Reverb;

constexpr double kRate = 48000.0;
constexpr int kBlock = 4096;
constexpr int kAudioBlock = 64;

struct Signal {
  double l[kBlock];
  double r[kBlock];
  Signal() {
    unsigned seed = 12345;
    for (int n = 0; n < kBlock; ++n) {
      seed = seed * 1664525u + 1013904223u;
      const double noise = static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
      l[n] = 0.5 * std::sin(n * 0.031) + 0.3 * noise;
      r[n] = 0.5 * std::sin(n * 0.029 + 1.0) - 0.3 * noise;
    }
  }
};
const Signal kSignal;

void PerSample(benchmark::State& state) {
  using benchmark::Counter;
  state.counters["per_sample"] = Counter(kBlock, Counter::kIsIterationInvariantRate | Counter::kInvert);
}

template <typename Core>
void BM_Core(benchmark::State& state) {
  auto core = std::make_unique<Core>();
  core->Prepare(kRate);
  core->SetDecay(2.5);
  core->SetDamping(0.3);
  core->SetDiffusion(0.8);
  for (int n = 0; n < 16384; ++n) {  // past the guarded stretch after a reset
    double l, r;
    core->Process(kSignal.l[n % kBlock], l, r);
  }
  for (auto _ : state) {
    for (int n = 0; n < kBlock; ++n) {
      double l, r;
      core->Process(kSignal.l[n], l, r);
      benchmark::DoNotOptimize(l);
      benchmark::DoNotOptimize(r);
    }
  }
  PerSample(state);
}

// mode 0..2, or 3 for a crossfade that never ends (two cores running).
void BM_Reverb(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  auto reverb = std::make_unique<Reverb>();
  reverb->Prepare(kRate);
  const std::array<double, 8> values{0.5 * (mode % 3), 0.1, 0.6, 0.3, 0.8, 0.6, 0.7, 0.5};
  for (int i = 0; i < 8; ++i) reverb->SetParameter(i, values[static_cast<std::size_t>(i)]);
  reverb->Reset();
  for (int n = 0; n < 16384; ++n) {
    double l = kSignal.l[n % kBlock], r = kSignal.r[n % kBlock];
    reverb->Process(l, r);
  }
  int flip = 0;
  for (auto _ : state) {
    if (mode == 3) reverb->SetParameter(0, 0.5 * (flip++ & 1));  // hall <-> plate, never settling
    for (int n = 0; n < kBlock; ++n) {
      double l = kSignal.l[n], r = kSignal.r[n];
      reverb->Process(l, r);
      benchmark::DoNotOptimize(l);
      benchmark::DoNotOptimize(r);
    }
  }
  PerSample(state);
}

enum ResetKind { kPatchLoad = 0, kBypass = 1, kTypeChange = 2 };

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
  return v[std::min(i, v.size() - 1)];
}

void BM_RackReset(benchmark::State& state) {
  const auto kind = static_cast<ResetKind>(state.range(0));
  auto rack = std::make_unique<EffectRack>();
  rack->PrepareAll(kRate);
  for (int s = 0; s < EffectRack::kSlotCount; ++s) {
    rack->SetSlotType(s, EffectType::Reverb);
    // Hall, plate, room, hall, plate; long decays so every tail is busy.
    const std::array<double, 8> values{0.5 * (s % 3), 0.2, 0.8, 0.3, 0.8, 0.6, 0.7, 0.4};
    rack->SetSlotParameters(s, values);
  }
  rack->ResetAll();

  std::size_t frame = 0;
  const auto renderBlock = [&] {
    for (int n = 0; n < kAudioBlock; ++n, ++frame) {
      double l = kSignal.l[frame % kBlock], r = kSignal.r[frame % kBlock];
      rack->Process(l, r);
      benchmark::DoNotOptimize(l);
      benchmark::DoNotOptimize(r);
    }
  };
  for (int b = 0; b < 400; ++b) renderBlock();

  using Clock = std::chrono::steady_clock;
  std::vector<double> resetBlocks;
  std::vector<double> allBlocks;
  for (auto _ : state) {
    const auto start = Clock::now();
    switch (kind) {
      case kPatchLoad:
        rack->ResetActiveEffects();
        break;
      case kBypass:
        for (int s = 0; s < EffectRack::kSlotCount; ++s) {
          rack->SetSlotBypass(s, true);
          rack->SetSlotBypass(s, false);
        }
        break;
      case kTypeChange:  // Reverb again: the slot fades the old instance out, then resets it
        for (int s = 0; s < EffectRack::kSlotCount; ++s) {
          rack->SetSlotType(s, EffectType::Reverb);
          rack->ResetSlotEffect(s);
        }
        break;
    }
    renderBlock();
    const double first = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    resetBlocks.push_back(first);
    allBlocks.push_back(first);
    for (int b = 1; b < 161; ++b) {
      const auto t0 = Clock::now();
      renderBlock();
      const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
      allBlocks.push_back(us);
      if (b < 5) resetBlocks.push_back(us);  // a type change resets at the end of its 5 ms fade
    }
  }
  state.counters["reset_blocks_p99_us"] = Percentile(resetBlocks, 0.99);
  state.counters["reset_blocks_max_us"] = Percentile(resetBlocks, 1.0);
  state.counters["block_p99_us"] = Percentile(allBlocks, 0.99);
  state.counters["block_max_us"] = Percentile(allBlocks, 1.0);
  state.counters["steady_block_us"] = Percentile(allBlocks, 0.5);
}

// What a reset would cost if it zeroed the five reverbs' lines instead of forgetting them.
void BM_ClearFiveReverbsWholesale(benchmark::State& state) {
  std::vector<double> memory(5 * sizeof(Reverb) / sizeof(double), 1.0);
  for (auto _ : state) {
    std::fill(memory.begin(), memory.end(), 0.0);
    benchmark::DoNotOptimize(memory.data());
    benchmark::ClobberMemory();
  }
  state.counters["MB"] = static_cast<double>(memory.size() * sizeof(double)) / 1e6;
}

BENCHMARK_TEMPLATE(BM_Core, mv7::dsp::HallCore)->Name("BM_Core/Hall");
BENCHMARK_TEMPLATE(BM_Core, mv7::dsp::PlateCore)->Name("BM_Core/Plate");
BENCHMARK_TEMPLATE(BM_Core, mv7::dsp::RoomCore)->Name("BM_Core/Room");
BENCHMARK(BM_Reverb)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->ArgName("mode");
BENCHMARK(BM_RackReset)
    ->Arg(kPatchLoad)
    ->Arg(kBypass)
    ->Arg(kTypeChange)
    ->ArgName("kind")
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClearFiveReverbsWholesale)->Unit(benchmark::kMicrosecond);

}  // namespace
