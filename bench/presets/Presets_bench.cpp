// BM_ListFactorySizedLibrary: ListPresetFolder over 298 patch documents of about 6 KB in ten
// folders (the factory set's shape); the goal is under 50 ms per listing.
// BM_LoadResetBlock: one 64-frame block at 48 kHz that performs a patch load's all-notes-off and
// effect reset with five busy reverbs in the rack (the load asks for no gap here, so the reset
// lands in this block); the goal is that it fits the block's 1.33 ms.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dsp/effects/EffectBase.h"
#include "params/ParamId.h"
#include "plugin/Morva7.h"
#include "plugin/PluginInstance.h"
#include "presets/PatchDocument.h"
#include "presets/PresetLibrary.h"

namespace {

namespace fs = std::filesystem;
using mv7::plugin::Morva7;

std::unique_ptr<Morva7> MakePlugin() {
  iplug::InstanceInfo info;
  return mv7::plugin::CreatePluginInstance(info);
}

void BM_ListFactorySizedLibrary(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("mv7-bench-presets-" + std::to_string(::getpid()));
  auto plugin = MakePlugin();
  const std::string text = mv7::presets::BuildPatchDocument(*plugin).dump(2) + "\n";
  for (int i = 0; i < 298; ++i) {
    const fs::path file =
        root / ("Folder " + std::to_string(i % 10)) / ("Patch " + std::to_string(i) + ".mvp");
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  std::size_t listed = 0;
  for (auto _ : state) {
    const auto list = mv7::presets::ListPresetFolder(root);
    listed = list.size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["files"] = static_cast<double>(listed);
  fs::remove_all(root);
}
BENCHMARK(BM_ListFactorySizedLibrary)->Unit(benchmark::kMillisecond);

void BM_LoadResetBlock(benchmark::State& state) {
  auto m = MakePlugin();
  for (int s = 0; s < 5; ++s) {
    iplug::IParam& type = *m->ParamAt(mv7::params::SlotTypeIndex(s));
    type.Set(static_cast<double>(mv7::dsp::EffectType::Reverb));
    m->ParamAt(mv7::params::SlotValueIndex(s, 2))->SetNormalized(1.0);  // the longest decay
  }
  m->OnParamsReset(ParamChangeSource::Reset);
  m->OnActivate(true);
  m->SetSampleRate(48000.0);
  m->ChangeBlockSize(64);
  m->OnReset();
  std::vector<double> l(64), r(64);
  double* outs[2] = {l.data(), r.data()};
  MidiMsg on = MidiMsg::NoteOn(0, 60, 100);
  m->HandleMidiMsg(on);
  for (int i = 0; i < 200; ++i) m->RenderBlock(nullptr, outs, 64);  // the reverbs ring
  for (auto _ : state) {
    m->RequestLoadSilence(true, true, true);
    m->RenderBlock(nullptr, outs, 64);
    benchmark::DoNotOptimize(l.data());
  }
  state.counters["block_budget_us"] = 64.0 / 48000.0 * 1e6;
}
BENCHMARK(BM_LoadResetBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
