// Cost per stereo sample of each effect at a 48 kHz host rate, in a setting that exercises its
// expensive paths (feedback, time modulation, the heaviest character), and of a full rack of five
// busy slots. Adding an effect is one line in kEffects. Counter "per_sample": time per sample.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "dsp/effects/Compressor.h"
#include "dsp/effects/Delay.h"
#include "dsp/effects/Distortion.h"
#include "dsp/effects/EQ3Band.h"
#include "dsp/effects/EffectBase.h"
#include "dsp/effects/EffectRack.h"

namespace {

using mv7::dsp::EffectBase;
using mv7::dsp::EffectType;

constexpr double kRate = 48000.0;
constexpr int kBlock = 4096;
constexpr int kEventBlock = 64;  // the host block the rack events are timed around

struct Signal {
  double l[kBlock];
  double r[kBlock];
  Signal() {
    for (int n = 0; n < kBlock; ++n) {
      l[n] = 0.6 * std::sin(n * 0.031) + 0.2 * std::sin(n * 0.57);
      r[n] = 0.6 * std::sin(n * 0.029 + 1.0) + 0.2 * std::sin(n * 0.61);
    }
  }
};
const Signal kSignal;

struct EffectBench {
  const char* name;
  std::unique_ptr<EffectBase> (*make)();
  std::array<double, mv7::dsp::kEffectParamCount> values;
};

template <typename T>
std::unique_ptr<EffectBase> Make() {
  return std::make_unique<T>();
}

const EffectBench kEffects[] = {
    {"Delay", &Make<mv7::dsp::Delay>, {1.0, 0.0, 0.6, 1.0, 0.6, 0.5, 0.7, 0.5}},
    {"EQ3Band", &Make<mv7::dsp::EQ3Band>, {0.3, 0.5, 0.8, 0.5, 0.2, 0.5, 0.0, 0.0}},
    {"CompressorClean", &Make<mv7::dsp::Compressor>, {0.6, 0.5, 0.3, 0.5, 0.8, 0.0, 0.25, 0.0}},
    {"CompressorOpto", &Make<mv7::dsp::Compressor>, {0.6, 0.5, 0.3, 0.5, 0.8, 1.0 / 3.0, 0.25, 0.0}},
    {"CompressorFET", &Make<mv7::dsp::Compressor>, {0.6, 0.5, 0.3, 0.5, 0.8, 2.0 / 3.0, 0.25, 0.0}},
    {"DistortionOverdrive", &Make<mv7::dsp::Distortion>, {0.25, 0.5, 0.4, 0.7, 0.0, 0.0, 0.0, 0.0}},
    {"DistortionTube", &Make<mv7::dsp::Distortion>, {0.75, 0.5, 0.4, 0.7, 0.0, 0.0, 0.0, 0.0}},
};

void SetCounters(benchmark::State& state, int frames = kBlock) {
  using benchmark::Counter;
  state.counters["per_sample"] = Counter(frames, Counter::kIsIterationInvariantRate | Counter::kInvert);
}

void BM_Effect(benchmark::State& state, const EffectBench& bench) {
  auto effect = bench.make();
  effect->Prepare(kRate);
  for (int i = 0; i < mv7::dsp::kEffectParamCount; ++i)
    effect->SetParameter(i, bench.values[static_cast<std::size_t>(i)]);
  effect->Reset();
  for (auto _ : state) {
    for (int n = 0; n < kBlock; ++n) {
      double l = kSignal.l[n], r = kSignal.r[n];
      effect->Process(l, r);
      benchmark::DoNotOptimize(l);
      benchmark::DoNotOptimize(r);
    }
  }
  SetCounters(state);
}

// Five slots in use: the whole chain of the output stage for one sample.
void BM_RackFiveSlots(benchmark::State& state) {
  auto rack = std::make_unique<mv7::dsp::EffectRack>();
  rack->PrepareAll(kRate);
  const EffectType types[] = {EffectType::EQ3Band, EffectType::Distortion, EffectType::Compressor,
                              EffectType::Delay, EffectType::EQ3Band};
  const std::array<double, 8> values{0.4, 0.5, 0.6, 0.5, 0.6, 0.5, 0.5, 0.5};
  for (int s = 0; s < mv7::dsp::EffectRack::kSlotCount; ++s) {
    rack->SetSlotType(s, types[s]);
    rack->SetSlotParameters(s, values);
  }
  rack->ResetAll();
  for (auto _ : state) {
    for (int n = 0; n < kBlock; ++n) {
      double l = kSignal.l[n], r = kSignal.r[n];
      rack->Process(l, r);
      benchmark::DoNotOptimize(l);
      benchmark::DoNotOptimize(r);
    }
  }
  SetCounters(state);
}

// A rack of five slots of one delay-line effect at 192 kHz, one 64-frame block per iteration.
// "normal": the block alone; "bypass": the block with one slot bypassed and enabled again around
// it; "reset": the block with every slot reset before it. A reset forgets the lines instead of
// clearing them, so the three cost about the same (the goal: within 10 % of "normal").
enum class RackEvent { kNone, kBypass, kReset };

void BM_RackEvent192k(benchmark::State& state, EffectType type, RackEvent event) {
  constexpr double kHighRate = 192000.0;
  auto rack = std::make_unique<mv7::dsp::EffectRack>();
  rack->PrepareAll(kHighRate);
  const std::array<double, 8> values{0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
  for (int s = 0; s < mv7::dsp::EffectRack::kSlotCount; ++s) rack->SetSlotType(s, type, values);
  rack->ResetAll();
  int slot = 0;
  for (auto _ : state) {
    if (event == RackEvent::kBypass) {
      rack->SetSlotBypass(slot, true);  // resets the slot's effect
      rack->SetSlotBypass(slot, false);
      slot = (slot + 1) % mv7::dsp::EffectRack::kSlotCount;
    } else if (event == RackEvent::kReset) {
      rack->ResetActiveEffects();
    }
    for (int n = 0; n < kEventBlock; ++n) {
      double l = kSignal.l[n], r = kSignal.r[n];
      rack->Process(l, r);
      benchmark::DoNotOptimize(l);
      benchmark::DoNotOptimize(r);
    }
  }
  SetCounters(state, kEventBlock);
}

const bool kRegistered = [] {
  const std::pair<const char*, EffectType> lineEffects[] = {{"Delay", EffectType::Delay},
                                                            {"Flanger", EffectType::Flanger},
                                                            {"SynthChorus", EffectType::SynthChorus},
                                                            {"StudioChorus", EffectType::StudioChorus},
                                                            {"DigitalChorus", EffectType::DigitalChorus},
                                                            {"PitchChorus", EffectType::PitchChorus},
                                                            {"Phaser", EffectType::Phaser},
                                                            {"Reverb", EffectType::Reverb}};
  for (const auto& [name, type] : lineEffects) {
    for (const auto& [label, event] :
         {std::pair{"normal", RackEvent::kNone}, std::pair{"bypass", RackEvent::kBypass},
          std::pair{"reset", RackEvent::kReset}}) {
      benchmark::RegisterBenchmark((std::string("BM_RackEvent192k/") + name + "/" + label).c_str(),
                                   BM_RackEvent192k, type, event);
    }
  }
  for (const EffectBench& b : kEffects)
    benchmark::RegisterBenchmark((std::string("BM_Effect/") + b.name).c_str(), BM_Effect, b);
  benchmark::RegisterBenchmark("BM_RackFiveSlots", BM_RackFiveSlots);
  return true;
}();

}  // namespace
