// The effect build's block: 64 frames of stereo input at 48 kHz through the output stage and an
// empty rack. The argument is the number of notes held in each part (Dual key mode): the parts
// receive them but are never rendered, so the cost must not move with it (within a few per
// cent, i.e. within the noise). Counter "rtf": mean block time / block duration.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "params/ParamId.h"
#include "plugin/PluginInstance.h"

namespace {

using mv7::plugin::Morva7;
namespace params = mv7::params;

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

void BM_EffectBlock(benchmark::State& state) {
  auto plugin = mv7::plugin::CreatePluginInstance({});
  Morva7& p = *plugin;
  p.ParamAt(params::KeyMode)->Set(3);  // Dual: every note reaches both parts
  p.ChangeBlockSize(kBlock);
  p.SetSampleRate(kRate);
  p.OnParamsReset(ParamChangeSource::Reset);
  p.OnReset();

  std::vector<double> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
  for (int i = 0; i < kBlock; ++i) {
    inL[i] = 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / kRate);
    inR[i] = 0.5 * std::cos(2.0 * std::numbers::pi * 1000.0 * i / kRate);
  }
  double* inputs[2] = {inL.data(), inR.data()};
  double* outputs[2] = {outL.data(), outR.data()};
  const int notes = static_cast<int>(state.range(0));
  for (int n = 0; n < notes; ++n) p.HandleMidiMsg(MidiMsg::NoteOn(0, 48 + 2 * n, 100));
  for (int i = 0; i < 200; ++i) p.RenderBlock(inputs, outputs, kBlock);

  double total = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    p.RenderBlock(inputs, outputs, kBlock);
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(outL.data());
    total += std::chrono::duration<double>(t1 - t0).count();
  }
  state.counters["rtf"] = state.iterations() ? total / state.iterations() / (kBlock / kRate) : 0.0;
  state.counters["held"] = p.Upper().CountHeldNotes() + p.Lower().CountHeldNotes();
  state.SetItemsProcessed(state.iterations() * kBlock);
}

}  // namespace

BENCHMARK(BM_EffectBlock)->Arg(0)->Arg(8)->Unit(benchmark::kMicrosecond);
