// Cost per sample of the arpeggiator's once-per-block work (GenerateEvents) at 48 kHz while a
// chord is held, for the host block sizes 64 and 512. Each iteration renders one second, so the
// steps and gate ends fall into the timing in their real proportion. "Typical" is a four-note
// chord in Up at 1/16 with a half gate; "Heavy" is a 16-note chord in Chord mode over four octaves
// at 1/64 with tied gates and the transport running (32 events a step). Counter "per_sample".
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "dsp/effects/Arpeggiator.h"

namespace {

using mv7::dsp::Arpeggiator;
using mv7::dsp::ArpEvent;

constexpr double kRate = 48000.0;
constexpr int kSecond = 48000;
constexpr int kCapacity = 256;  // the instrument's event buffer

struct Setting {
  double mode, range, rate, gate;
  int notes;
  bool transport;
};

constexpr Setting kTypical{0.0, 0.0, 3.0 / 11.0, 0.4737, 4, false};
constexpr Setting kHeavy{1.0, 1.0, 0.0, 1.0, 16, true};

void BM_ArpHeldChord(benchmark::State& state, Setting s) {
  const int frames = static_cast<int>(state.range(0));
  auto arp = std::make_unique<Arpeggiator>();
  arp->Prepare(kRate);
  arp->SetTempo(120.0);
  arp->SetParameter(0, s.mode);
  arp->SetParameter(1, s.range);
  arp->SetParameter(2, s.rate);
  arp->SetParameter(3, s.gate);
  for (int i = 0; i < s.notes; ++i) arp->NoteOn(48 + 3 * i, 0.8, 0);
  std::array<ArpEvent, kCapacity> events{};
  const double quartersPerBlock = frames * 120.0 / 60.0 / kRate;
  double ppq = 0.0;
  long long written = 0;
  for (auto _ : state) {
    for (int done = 0; done < kSecond; done += frames) {
      const int n = arp->GenerateEvents(frames, events.data(), kCapacity, ppq, s.transport);
      benchmark::DoNotOptimize(events.data());
      written += n;
      ppq += quartersPerBlock;
    }
    benchmark::ClobberMemory();
  }
  using benchmark::Counter;
  state.counters["per_sample"] = Counter(kSecond, Counter::kIsIterationInvariantRate | Counter::kInvert);
  state.counters["events_per_s"] = Counter(static_cast<double>(written), Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(BM_ArpHeldChord, Typical, kTypical)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_ArpHeldChord, Heavy, kHeavy)->Arg(64)->Arg(512);

}  // namespace
