// What each factory patch costs to play: every patch of the embedded factory set, and the built-in
// Init patch, loaded into a fresh plug-in object (48 kHz, 64-frame blocks, polyphony 24) that holds
// an eight-note chord (C2 G2 C3 E3 G3 C4 E4 G4, velocity 100) through the whole plug-in: both
// parts, the decimators, the rack and the output stage. After a quarter of a second (past the
// attacks) every block is timed alone. For each oversampling factor it prints every patch, the
// costliest first: its mean block time against Init's ("x_init"), its median and 99th-percentile
// block (the latter also as a share of the 1333 us a block lasts), the voices sounding at the end,
// and how many patches exceed 6 x Init or a p99 block of half the deadline.
//
// Usage: mv7_bench_patches [--seconds=S] [--rounds=N] [--os=1,2] [--filter=TEXT] [--top=N] [--wall]
//                           [--smoke]
//   --seconds  audio timed per patch and round (default 2)
//   --rounds   passes over the whole set; a patch's cost is the median of its rounds' means, its
//              block figures come from all its blocks together (default 1)
//   --os       the oversampling factors, of 1, 2 and 4 (default 1,2)
//   --filter   only the patches whose path contains TEXT (Init is always measured)
//   --top      print only the N costliest (default all)
//   --wall     time blocks by the wall clock; by default a block's time is the CPU time this thread
//              spent in it, which leaves out the time slices other processes took on a shared
//              machine (the clock itself adds about a microsecond a block)
//   --smoke    a few blocks per patch: every patch loads and renders finite samples, the table is
//              complete and sorted (for CI; no timing is judged). Exit status 1 when a check fails.
// Init is measured at the start, in the middle and at the end of each pass; its cost is the median
// of those. Run it pinned to one core (taskset -c N) and force a vector path with MV7_SIMD.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dsp/voice/CpuFeatures.h"
#include "params/ParamId.h"
#include "params/ParamKeyTables.h"
#include "plugin/PluginInstance.h"
#include "presets/EmbeddedInitPatch.h"
#include "presets/FactoryPresetTable.h"
#include "presets/PatchDocument.h"

namespace {

using mv7::plugin::Morva7;
namespace params = mv7::params;

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
constexpr double kDeadlineUs = kBlock / kRate * 1e6;
constexpr double kWarmUpSeconds = 0.25;
constexpr int kChord[] = {36, 43, 48, 52, 55, 60, 64, 67};
constexpr double kPolyphonyChoice = 4;  // 24 voices
constexpr double kCostGoal = 6.0;       // times Init's cost
constexpr double kP99Goal = 0.5;        // of the deadline

struct Options {
  double seconds = 2.0;
  int rounds = 1;
  std::vector<int> factors = {1, 2};
  std::string filter;
  size_t top = 0;
  bool wall = false;
  bool smoke = false;
};

struct Patch {
  std::string path;
  nlohmann::json document;
};

struct Measure {
  std::vector<double> means;   // per round, seconds per block
  std::vector<double> blocks;  // every timed block, seconds
  int voices = 0;
  bool finite = true;
  double peak = 0.0;
};

struct Row {
  const Patch* patch;
  double cost, ratio, medianUs, p99Us;
  int voices;
};

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 != 0 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

int OversamplingChoice(int factor) { return factor == 4 ? 2 : factor == 2 ? 1 : 0; }

// Seconds on the chosen clock.
double Now(bool wall) {
  if (wall) return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One fresh plug-in object with the patch loaded, holding the chord; its blocks' times go to `m`.
void Play(const Patch& patch, int factor, int blocks, bool wall, Measure& m) {
  auto plugin = mv7::plugin::CreatePluginInstance({});
  Morva7& p = *plugin;
  nlohmann::json changes = nlohmann::json::object();
  mv7::presets::ApplyPatchDocument(p, patch.document, static_cast<int>(params::kPatchParamKeys.size()),
                                   changes);
  p.ParamAt(params::GlobalOversampling)->Set(OversamplingChoice(factor));
  p.ParamAt(params::GlobalPolyphony)->Set(kPolyphonyChoice);
  p.ChangeBlockSize(kBlock);
  p.SetSampleRate(kRate);
  p.OnReset();

  std::vector<double> left(kBlock), right(kBlock);
  double* outputs[2] = {left.data(), right.data()};
  const auto check = [&m, &left, &right] {
    for (int i = 0; i < kBlock; ++i) {
      if (!std::isfinite(left[size_t(i)]) || !std::isfinite(right[size_t(i)])) m.finite = false;
      m.peak = std::max({m.peak, std::fabs(left[size_t(i)]), std::fabs(right[size_t(i)])});
    }
  };
  for (int note : kChord) p.HandleMidiMsg(MidiMsg::NoteOn(0, note, 100));
  const int warmUp = std::max(1, static_cast<int>(kWarmUpSeconds * kRate / kBlock));
  for (int i = 0; i < warmUp; ++i) {
    p.RenderBlock(nullptr, outputs, kBlock);
    check();
  }
  double sum = 0.0;
  for (int b = 0; b < blocks; ++b) {
    const double t0 = Now(wall);
    p.RenderBlock(nullptr, outputs, kBlock);
    const double s = Now(wall) - t0;
    sum += s;
    m.blocks.push_back(s);
    check();
  }
  m.means.push_back(sum / blocks);
  m.voices = p.Upper().ActiveVoiceCount() + p.Lower().ActiveVoiceCount();
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&a](const char* name) -> const char* {
      const size_t n = std::strlen(name);
      return a.compare(0, n, name) == 0 ? a.c_str() + n : nullptr;
    };
    if (const char* v = value("--seconds=")) {
      o.seconds = std::atof(v);
    } else if (const char* v = value("--rounds=")) {
      o.rounds = std::max(1, std::atoi(v));
    } else if (const char* v = value("--os=")) {
      o.factors.clear();
      for (const char* s = v; *s != '\0';) {
        const int f = std::atoi(s);
        if (f != 1 && f != 2 && f != 4) return false;
        o.factors.push_back(f);
        s = std::strchr(s, ',');
        if (s == nullptr) break;
        ++s;
      }
    } else if (const char* v = value("--filter=")) {
      o.filter = v;
    } else if (const char* v = value("--top=")) {
      o.top = static_cast<size_t>(std::max(0, std::atoi(v)));
    } else if (a == "--wall") {
      o.wall = true;
    } else if (a == "--smoke") {
      o.smoke = true;
    } else {
      return false;
    }
  }
  if (o.smoke) {
    o.seconds = 0.02;
    o.rounds = 1;
  }
  return o.seconds > 0.0 && !o.factors.empty();
}

const char* PathName() {
  switch (mv7::dsp::ActiveSimdPath()) {
    case mv7::dsp::SimdPath::kAvx512:
      return "avx512";
    case mv7::dsp::SimdPath::kAvx2:
      return "avx2";
    case mv7::dsp::SimdPath::kSse2:
      return "sse2";
    default:
      return "scalar";
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fprintf(
        stderr,
        "usage: %s [--seconds=S] [--rounds=N] [--os=1,2] [--filter=TEXT] [--top=N] [--wall] [--smoke]\n",
        argv[0]);
    return 2;
  }
  int failures = 0;
  const auto fail = [&failures](const std::string& what) {
    std::printf("FAILED: %s\n", what.c_str());
    ++failures;
  };

  Patch init{"Init (built in)", nlohmann::json::parse(mv7::presets::EmbeddedInitPatch)};
  std::vector<Patch> patches;
  for (const auto& preset : mv7::presets::FactoryPresetTable()) {
    const std::string path(preset.path);
    if (!o.filter.empty() && path.find(o.filter) == std::string::npos) continue;
    nlohmann::json document = nlohmann::json::parse(preset.json, nullptr, false);
    if (document.is_discarded() || !mv7::presets::IsPatchDocument(document)) {
      fail(path + " is not a patch document");
      continue;
    }
    patches.push_back({path, std::move(document)});
  }
  if (o.filter.empty() && patches.size() != mv7::presets::FactoryPresetTable().size())
    fail("not every factory patch was measured");

  const int blocks = std::max(1, static_cast<int>(o.seconds * kRate / kBlock));
  std::printf(
      "%zu patches, an 8-note chord at polyphony 24, %.2f s of audio per patch and round, %d round(s), "
      "path %s, %s\n",
      patches.size(), o.seconds, o.rounds, PathName(), o.wall ? "wall-clock time" : "thread CPU time");
  for (int factor : o.factors) {
    Measure initMeasure;
    std::vector<Measure> measures(patches.size());
    for (int r = 0; r < o.rounds; ++r) {
      Play(init, factor, blocks, o.wall, initMeasure);
      for (size_t i = 0; i < patches.size(); ++i) {
        Play(patches[i], factor, blocks, o.wall, measures[i]);
        if (i + 1 == patches.size() / 2) Play(init, factor, blocks, o.wall, initMeasure);
      }
      Play(init, factor, blocks, o.wall, initMeasure);
    }
    const double initCost = Median(initMeasure.means);

    std::vector<Row> rows;
    for (size_t i = 0; i < patches.size(); ++i) {
      const Measure& m = measures[i];
      if (!m.finite) fail(patches[i].path + " rendered a sample that is not finite");
      if (m.peak <= 0.0) fail(patches[i].path + " is silent");
      const double cost = Median(m.means);
      rows.push_back({&patches[i], cost, initCost > 0.0 ? cost / initCost : 0.0,
                      Quantile(m.blocks, 0.5) * 1e6, Quantile(m.blocks, 0.99) * 1e6, m.voices});
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.ratio > b.ratio; });
    if (!std::is_sorted(rows.begin(), rows.end(),
                        [](const Row& a, const Row& b) { return a.ratio > b.ratio; }))
      fail("the table is not sorted");

    std::printf(
        "\n%dx oversampling: Init %.1f us a block (%.1f %% of real time), median %.1f us, p99 %.1f us "
        "of %.0f us\n",
        factor, initCost * 1e6, initCost * 1e6 / kDeadlineUs * 100.0, Quantile(initMeasure.blocks, 0.5) * 1e6,
        Quantile(initMeasure.blocks, 0.99) * 1e6, kDeadlineUs);
    std::printf("%4s %7s %9s %9s %9s %6s %6s  %s\n", "rank", "x_init", "mean_us", "med_us", "p99_us", "p99_%",
                "voices", "patch");
    int overCost = 0, overP99 = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      if (r.ratio > kCostGoal) ++overCost;
      if (r.p99Us > kP99Goal * kDeadlineUs) ++overP99;
      if (o.top != 0 && i >= o.top) continue;
      std::printf("%4zu %7.2f %9.1f %9.1f %9.1f %6.1f %6d  %s\n", i + 1, r.ratio, r.cost * 1e6, r.medianUs,
                  r.p99Us, r.p99Us / kDeadlineUs * 100.0, r.voices, r.patch->path.c_str());
    }
    std::printf("%dx: %d patch(es) above %.0f x Init, %d with a p99 block above %.0f %% of the deadline\n",
                factor, overCost, kCostGoal, overP99, kP99Goal * 100.0);
  }
  if (o.smoke) std::printf("%s\n", failures == 0 ? "smoke: every check passed" : "smoke: FAILED");
  return failures == 0 ? 0 : 1;
}
