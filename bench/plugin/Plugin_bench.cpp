// Whole-object rendering: a six-note chord held while 64-frame blocks render at 48 kHz, through
// both parts, the decimators, the rack and the output stage - the audio thread's real work.
//   default: the default patch (Whole, Poly-1, upper part only, empty rack)
//   heavy:   Dual (both parts), Unison-2 at 24 voices (three voices per note in each part),
//            noise on VCO-2 of the lower part, high resonance, five busy effect slots
// Arguments: oversampling choice (0 = 1x, 1 = 2x, 2 = 4x). Counters: "rtf", the real-time factor
// (mean block compute time / block duration; below 1 keeps up), and "p99_us", the 99th-percentile
// block time against the 1333 us a 64-frame block lasts, and "blk_med_us", the median block time.
// With --baseline=<another build's mv7_bench_plugin> it compares the two builds path by path
// (bench/common/Compare.h): the heavy patch at 2x unless --case names another.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "bench/common/Compare.h"
#include "params/ParamId.h"
#include "plugin/PluginInstance.h"

namespace {

using mv7::plugin::Morva7;
namespace params = mv7::params;

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
constexpr std::array<int, 6> kChord = {48, 55, 60, 64, 67, 72};

void SetReal(Morva7& p, int index, double value) { p.ParamAt(index)->Set(value); }

void MakeHeavy(Morva7& p) {
  using mv7::dsp::EffectType;
  SetReal(p, params::KeyMode, 3);          // Dual
  SetReal(p, params::GlobalPolyphony, 4);  // 24 voices
  SetReal(p, params::VCFResonance, 0.8);
  SetReal(p, params::VCFResonance + params::kToneParamCount, 0.8);
  SetReal(p, params::VCO2Wave + params::kToneParamCount, 3);  // noise: the shared source ticks
  const EffectType types[5] = {EffectType::SynthChorus, EffectType::Phaser, EffectType::Delay,
                               EffectType::Compressor, EffectType::Reverb};
  for (int s = 0; s < 5; ++s) {
    p.Rack().SetSlotType(s, types[s]);
    std::array<double, mv7::dsp::kEffectParamCount> values;
    values.fill(0.6);
    p.Rack().SetSlotParameters(s, values);
  }
}

void RenderChord(benchmark::State& state, bool heavy) {
  auto plugin = mv7::plugin::CreatePluginInstance({});
  Morva7& p = *plugin;
  SetReal(p, params::GlobalOversampling, static_cast<double>(state.range(0)));
  if (heavy) MakeHeavy(p);
  p.ChangeBlockSize(kBlock);
  p.SetSampleRate(kRate);
  p.OnReset();
  if (heavy) {
    p.Upper().SetAssignMode(mv7::dsp::AssignMode::Unison2);
    p.Lower().SetAssignMode(mv7::dsp::AssignMode::Unison2);
  }

  std::vector<double> left(kBlock), right(kBlock);
  double* outputs[2] = {left.data(), right.data()};
  for (int note : kChord) p.HandleMidiMsg(MidiMsg::NoteOn(0, note, 100));
  for (int i = 0; i < 200; ++i) p.RenderBlock(nullptr, outputs, kBlock);  // past the attacks

  std::vector<double> times;
  times.reserve(1 << 20);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    p.RenderBlock(nullptr, outputs, kBlock);
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(left.data());
    if (times.size() < times.capacity()) times.push_back(std::chrono::duration<double>(t1 - t0).count());
  }

  std::sort(times.begin(), times.end());
  double sum = 0.0;
  for (double t : times) sum += t;
  const double mean = times.empty() ? 0.0 : sum / static_cast<double>(times.size());
  const double p99 = times.empty() ? 0.0 : times[std::min(times.size() - 1, times.size() * 99 / 100)];
  state.counters["rtf"] = mean / (kBlock / kRate);
  state.counters["p99_us"] = p99 * 1e6;
  state.counters["blk_med_us"] = times.empty() ? 0.0 : times[times.size() / 2] * 1e6;
  state.counters["voices"] = p.Upper().ActiveVoiceCount() + p.Lower().ActiveVoiceCount();
  state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_ChordDefaultPatch(benchmark::State& state) { RenderChord(state, false); }
void BM_ChordHeavyPatch(benchmark::State& state) { RenderChord(state, true); }

}  // namespace

BENCHMARK(BM_ChordDefaultPatch)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChordHeavyPatch)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

MV7_BENCH_MAIN_WITH_COMPARE("^BM_ChordHeavyPatch/1$", "rtf", "blk_med_us", "p99_us")
