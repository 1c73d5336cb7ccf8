// When a note from a JACK keyboard sounds: the instrument's host on a JACK server of its own
// (dummy driver, 48 kHz), a keyboard client that sends 64 note-ons at frames spread over the
// period, and an ear client on the program's first output that finds each note's first audible
// frame; both read the server's frame counter (tests/common/JackNoteTiming.h). Reported in
// frames, onset minus send: best, median, 95th percentile, worst and spread (worst - best), at 64-
// and 256-frame periods, with the machine as it is and with busy threads beside it (one per core,
// at the program's own priority).
//
//   build/release/bench/jack/mv7_bench_jack_note_timing
//
// A note sounds at its own frame: the spread stays within a few frames, whatever the period and
// the load. Needs jackd (Debian's jackd2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "common/JackNoteTiming.h"

namespace {

// Threads that keep every core busy while they live.
class Load {
 public:
  explicit Load(int threads) {
    for (int i = 0; i < threads; ++i) {
      mThreads.emplace_back([this] {
        volatile double x = 1.0;
        while (!mStop.load(std::memory_order_relaxed)) x = std::sqrt(x + 1.0);
      });
    }
  }
  ~Load() {
    mStop.store(true);
    for (std::thread& t : mThreads) t.join();
  }

 private:
  std::atomic<bool> mStop{false};
  std::vector<std::thread> mThreads;
};

void NoteLatency(benchmark::State& state) {
  const int period = static_cast<int>(state.range(0));
  const bool loaded = state.range(1) != 0;
  if (!mv7::test::JackServer::Available()) {
    state.SkipWithError("jackd is not installed");
    return;
  }
  mv7::test::JackServer jack(48000, period);
  mv7::test::TimingKeyboard keys;
  mv7::test::TimingEar ear;
  if (!jack.Ready() || !keys.Ok() || !ear.Ok()) {
    state.SkipWithError("the JACK server or the test's clients did not start");
    return;
  }
  mv7::test::PlayingHost program(period);
  if (const std::string why = program.Start(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  if (!jack.WaitForConnection(mv7::test::TimingKeyboard::Port()) ||
      !jack.Connect("Morva-7:outport 0", mv7::test::TimingEar::Port())) {
    state.SkipWithError("the keyboard or the ear is not connected");
    return;
  }
  // Frames spread over the period: 0, then steps of 7 (not a divisor of a block).
  std::vector<unsigned> frames;
  for (unsigned f = 0; f < static_cast<unsigned>(period); f += 7) frames.push_back(f);
  frames.push_back(static_cast<unsigned>(period) - 1);

  std::vector<std::int64_t> all;
  int missedAll = 0;
  {
    const Load load(loaded ? static_cast<int>(std::thread::hardware_concurrency()) : 0);
    for (auto _ : state) {
      int missed = 0;
      const std::vector<std::int64_t> latencies = mv7::test::PlayTimedNotes(keys, ear, frames, 64, missed);
      all.insert(all.end(), latencies.begin(), latencies.end());
      missedAll += missed;
    }
  }
  if (all.empty()) {
    state.SkipWithError("no note sounded");
    return;
  }
  std::sort(all.begin(), all.end());
  const auto at = [&](double q) {
    return static_cast<double>(all[static_cast<std::size_t>(q * (all.size() - 1))]);
  };
  state.counters["best"] = at(0.0);
  state.counters["median"] = at(0.5);
  state.counters["p95"] = at(0.95);
  state.counters["worst"] = at(1.0);
  state.counters["spread"] = at(1.0) - at(0.0);
  state.counters["notes"] = static_cast<double>(all.size());
  state.counters["missed"] = missedAll;
}

}  // namespace

BENCHMARK(NoteLatency)
    ->ArgNames({"period", "loaded"})
    ->Args({64, 0})
    ->Args({64, 1})
    ->Args({256, 0})
    ->Args({256, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
