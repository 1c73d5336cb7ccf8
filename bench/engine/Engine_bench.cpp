// Both tone parts rendered offline, the way the block renderer drives them: 64-frame blocks at
// 48 kHz, each output frame rendering `os` sub-samples of the upper and the lower part, with
// flush-to-zero and denormals-are-zero set in MXCSR for the run. (The decimator and the output
// stage that follow in the plug-in are not part of this cost.)
//
// Arguments: oversampling (1, 2, 4), voices per part (1, 8, 16, 24, and 32 through a direct
// SetPolyphony(32)), patch (0 light: one saw into an open filter, notes held; 1 heavy: the engine
// test's heavy patch (tests/common/HeavyPatch.h), every voice retriggered in turn so all four
// envelopes keep moving).
//
// With --baseline=<another build's mv7_bench_engine> it compares the two builds path by path
// instead (bench/common/Compare.h): heavy, 24 + 24 voices, 2x unless --case names another.
// With --scene-hash it prints, for every vector path this machine runs, a hash of the samples of
// the benchmark's scenes (light and heavy, 8, 24 and 32 voices, 1x and 2x), so two builds can be
// shown to give the same bits.
//
// Counters:
//   rtf            compute time over audio time on one core (1.0 = just real time)
//   ns_voice_smp   nanoseconds per active voice per oversampled sample
//   blk_med_us, blk_p99_us, blk_max_us   per-block compute time (median, 99th percentile, maximum)
//   deadline_us    the block's real-time budget (64 frames at 48 kHz = 1333 us)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "bench/common/Compare.h"
#include "dsp/voice/CpuFeatures.h"
#include "dsp/voice/ToneEngine.h"
#include "tests/common/HeavyPatch.h"

namespace {

using namespace mv7::dsp;

constexpr double kHostRate = 48000.0;
constexpr int kBlockFrames = 64;
constexpr double kSecondsPerIteration = 2.0;
constexpr double kWarmUpSeconds = 0.5;

// Flush-to-zero and denormals-are-zero for the scope, as the block renderer sets them.
class DenormalGuard {
 public:
  DenormalGuard() {
#if defined(__x86_64__)
    mSaved = _mm_getcsr();
    _mm_setcsr(mSaved | 0x8040);
#endif
  }
  ~DenormalGuard() {
#if defined(__x86_64__)
    _mm_setcsr(mSaved);
#endif
  }

 private:
  unsigned mSaved = 0;
};

void ApplyLight(ToneEngine& e) {
  e.SetVco1Wave(Waveform::Sawtooth);
  e.SetVco2Wave(Waveform::Sawtooth);
  e.SetVcoMix(0.0);
  e.SetVcfCutoff(20000.0);
  e.SetVcfResonance(0.0);
  e.SetVcaLevel(0.8);
  e.SetLfo1Rate(5.0);
  e.SetLfo2Rate(1.0);
  for (VoiceEnvelope w :
       {VoiceEnvelope::Env1Pitch, VoiceEnvelope::Env1Vcf, VoiceEnvelope::Env2Vca, VoiceEnvelope::Env2Vcf})
    scenes::SetEnvelopes(e, w, 5.0, 200.0, 1.0, 300.0);
}

// The notes of slot j (one slot per voice), spread over four octaves.
int SlotNote(int slot, int round) { return 36 + (slot * 7 + round * 5) % 48; }

struct Scene {
  ToneEngine parts[2];
  int voices = 1;
  bool heavy = false;
  int os = 1;
  long frame = 0;
  std::vector<int> round;  // per slot: how many times it was retriggered

  void Setup(int oversampling, int voicesPerPart, bool heavyPatch) {
    os = oversampling;
    voices = voicesPerPart;
    heavy = heavyPatch;
    round.assign(size_t(voices), 0);
    parts[1].SetLowerPart(true);
    for (ToneEngine& p : parts) {
      p.Prepare(kHostRate * os);
      if (heavy)
        scenes::ApplyHeavyPatch(p);
      else
        ApplyLight(p);
      p.SetPolyphony(voices);
      p.SetAssignMode(AssignMode::Poly1);
      for (int j = 0; j < voices; ++j) p.NoteOn(SlotNote(j, 0), 0.8);
    }
  }

  // Heavy patch: every 0.6 s each slot is released and replayed on a new note, the slots spread
  // evenly over the period, so envelopes are always in every stage somewhere.
  void Events() {
    if (!heavy) return;
    const long period = long(0.6 * kHostRate);
    for (int j = 0; j < voices; ++j) {
      const long at = long(j) * period / voices;
      const long phase = frame % period;
      if (phase <= at && at < phase + kBlockFrames && frame >= period) {
        for (ToneEngine& p : parts) p.NoteOff(SlotNote(j, round[size_t(j)]));
        ++round[size_t(j)];
        for (ToneEngine& p : parts) p.NoteOn(SlotNote(j, round[size_t(j)]), 0.5 + 0.05 * (j % 8));
      }
    }
  }

  // One 64-frame block; returns the mix so the work cannot be dropped.
  double Block() {
    Events();
    double acc = 0.0;
    for (int n = 0; n < kBlockFrames; ++n)
      for (int k = 0; k < os; ++k) acc += parts[0].Render(0.0) + parts[1].Render(0.0);
    frame += kBlockFrames;
    return acc;
  }
};

void BM_Engine(benchmark::State& state) {
  const int os = int(state.range(0));
  const int voices = int(state.range(1));
  const bool heavy = state.range(2) != 0;
  DenormalGuard guard;
  auto scene = std::make_unique<Scene>();
  scene->Setup(os, voices, heavy);
  for (long i = 0; i < long(kWarmUpSeconds * kHostRate / kBlockFrames); ++i)
    benchmark::DoNotOptimize(scene->Block());

  const int blocks = int(kSecondsPerIteration * kHostRate / kBlockFrames);
  std::vector<double> times;
  times.reserve(size_t(blocks) * 64);
  double totalSeconds = 0.0, voiceSamples = 0.0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    double iteration = 0.0;
    for (int b = 0; b < blocks; ++b) {
      const auto t0 = Clock::now();
      benchmark::DoNotOptimize(scene->Block());
      const auto t1 = Clock::now();
      const double s = std::chrono::duration<double>(t1 - t0).count();
      iteration += s;
      if (times.size() < times.capacity()) times.push_back(s);
      voiceSamples +=
          double(scene->parts[0].ActiveVoiceCount() + scene->parts[1].ActiveVoiceCount()) * kBlockFrames * os;
    }
    state.SetIterationTime(iteration);
    totalSeconds += iteration;
  }

  const double audioSeconds = double(state.iterations()) * blocks * kBlockFrames / kHostRate;
  std::sort(times.begin(), times.end());
  const auto at = [&](double q) {
    return times[std::min(times.size() - 1, size_t(q * double(times.size())))] * 1e6;
  };
  state.counters["rtf"] = totalSeconds / audioSeconds;
  state.counters["ns_voice_smp"] = voiceSamples > 0.0 ? totalSeconds * 1e9 / voiceSamples : 0.0;
  state.counters["blk_med_us"] = at(0.5);
  state.counters["blk_p99_us"] = at(0.99);
  state.counters["blk_max_us"] = times.back() * 1e6;
  state.counters["deadline_us"] = kBlockFrames / kHostRate * 1e6;
}

void EngineArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"os", "voices", "heavy"});
  for (int heavy : {0, 1})
    for (int os : {1, 2, 4})
      for (int voices : {1, 8, 16, 24, 32}) b->Args({os, voices, heavy});
}

BENCHMARK(BM_Engine)->Apply(EngineArgs)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// FNV-1a over the bits of every sample of both parts, for `seconds` of each scene in turn.
uint64_t SceneHash(double seconds) {
  uint64_t h = 1469598103934665603ull;
  const auto add = [&h](double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int b = 0; b < 8; ++b) {
      h ^= (bits >> (8 * b)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  for (int heavy : {0, 1})
    for (int os : {1, 2})
      for (int voices : {8, 24, 32}) {
        auto scene = std::make_unique<Scene>();
        scene->Setup(os, voices, heavy != 0);
        for (long b = 0; b < long(seconds * kHostRate / kBlockFrames); ++b) {
          scene->Events();
          for (int n = 0; n < kBlockFrames * os; ++n) {
            add(scene->parts[0].Render(0.0));
            add(scene->parts[1].Render(0.0));
          }
          scene->frame += kBlockFrames;
        }
      }
  return h;
}

int PrintSceneHashes() {
  DenormalGuard guard;
  std::vector<std::pair<const char*, SimdPath>> paths = {{"scalar", SimdPath::kScalar},
                                                         {"sse2", SimdPath::kSse2}};
  if (Avx2Available()) paths.emplace_back("avx2", SimdPath::kAvx2);
  if (Avx512Available()) paths.emplace_back("avx512", SimdPath::kAvx512);
  for (const auto& [name, path] : paths) {
    ForceSimdPath(path);
    std::printf("%-7s %016llx\n", name, static_cast<unsigned long long>(SceneHash(1.5)));
  }
  ClearSimdPathOverride();
  return 0;
}

// --scene-hash: the hashes instead of the benchmarks.
int SceneHashMode(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--scene-hash") == 0) return PrintSceneHashes();
  return -1;
}

}  // namespace

MV7_BENCH_MAIN_WITH_COMPARE_AND(SceneHashMode, "^BM_Engine/os:2/voices:24/heavy:1/", "rtf", "blk_med_us",
                                "blk_p99_us", "ns_voice_smp")
