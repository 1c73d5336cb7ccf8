// The audio thread never allocates: this test binary counts the allocations of a thread that runs
// the rack as the real-time audio thread does (SetMayAllocate(false), a hand-over with its worker)
// through processing, type and reverb-mode changes, parameter changes, bypass, tempo and every
// kind of reset. The worker makes and frees the instances on its own thread meanwhile.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "dsp/effects/EffectHandOver.h"
#include "dsp/effects/EffectRack.h"
#include "tests/common/AllocationCounter.h"

namespace mv7::test {
namespace {

using dsp::EffectRack;
using dsp::EffectType;

// The counter itself must see allocations, or a silent pass would prove nothing.
TEST(RackAllocation, CounterSeesAllocations) {
  CountAllocations counting;
  auto probe = std::make_unique<std::array<double, 16>>();
  EXPECT_EQ(counting.Count(), 1);
}

TEST(RackAllocation, NothingAllocatesOnTheAudioThread) {
  dsp::EffectHandOver handOver;
  handOver.StartWorker();
  auto rack = std::make_unique<EffectRack>();
  rack->SetHandOver(&handOver);
  rack->PrepareAll(48000.0);
  rack->ResetAll();
  rack->SetMayAllocate(false);
  int arrived = 0;

  CountAllocations counting;  // this thread, until the end of the test
  double l = 0.0, r = 0.0;
  long n = 0;
  auto run = [&](int frames) {
    rack->CollectDeliveries();  // the top of a block
    for (int k = 0; k < frames; ++k, ++n) {
      l = 0.5 * std::sin(0.01 * static_cast<double>(n)) + (n % 4000 == 0 ? 0.5 : 0.0);
      r = 0.5 * std::cos(0.013 * static_cast<double>(n));
      rack->Process(l, r);
    }
  };
  std::array<double, 8> values{0.3, 0.6, 0.2, 0.8, 0.5, 0.4, 0.7, 0.5};
  for (int round = 0; round < 3; ++round) {
    for (int type = 0; type <= 15; ++type) {
      for (int slot = 0; slot < EffectRack::kSlotCount; ++slot) {
        const int t = (type + slot * 3) % 16;
        values[static_cast<std::size_t>(slot)] = 0.1 * static_cast<double>((t + round) % 10);
        rack->SetSlotType(slot, static_cast<EffectType>(t), values);
        rack->ResetSlotEffect(slot);
        rack->SetSlotParameters(slot, values);
      }
      run(300);
      if (type % 3 == 0) {
        handOver.WaitUntilServed();  // a worker that keeps up with the blocks
        run(10);
        for (int slot = 0; slot < EffectRack::kSlotCount; ++slot)
          arrived += rack->Slot(slot)->Active() != nullptr ? 1 : 0;
      }
      // A reverb mode whose core is not made yet goes to the worker too.
      for (int slot = 0; slot < EffectRack::kSlotCount; ++slot)
        if (rack->Slot(slot)->Type() == EffectType::Reverb) rack->SetSlotParameter(slot, 0, 0.5 * (type % 3));
      rack->SetSlotParameter(type % 5, type % 8, 0.05 * type);
      rack->SetSlotBypass(type % 5, true);
      rack->SetTempo(90.0 + 10.0 * type);
      run(200);
      rack->SetSlotBypass(type % 5, false);
      run(200);
      if (type % 4 == 0) rack->ResetActiveEffects();
      if (type % 7 == 0) rack->ResetAll();
      run(100);
    }
  }
  EXPECT_EQ(counting.Count(), 0);
  EXPECT_GT(arrived, 30);  // the instances did arrive: the rack was not just left empty
  EXPECT_TRUE(std::isfinite(l) && std::isfinite(r));
}

}  // namespace
}  // namespace mv7::test
