// The five-slot effect chain of the output stage. Each slot holds only the effect it plays (and,
// during a type change, the one it leaves), made when its type is chosen (EffectSlot.h).
//
// Making and freeing: where the caller may allocate (SetMayAllocate: the default; the plug-in
// clears it on its real-time audio thread), a type change makes its instance at once and what
// leaves a slot is freed at once. Where it may not, the rack first looks in the slot's box of
// the hand-over (a change made on another thread puts the instance there before the audio thread
// applies it), else asks the hand-over's worker and lets the slot wait (EffectHandOver.h); what
// leaves goes to the worker to free. A reverb mode whose core is not made yet goes the same way.
// The rack keeps the last eight values and the tempo each slot was sent, so an instance that
// arrives later is tuned to them.
//
// Threads: Process, SetTempo, CollectDeliveries and every setter run on the audio thread while
// audio runs, or directly while no block runs (the parameter dispatch makes sure of that); the
// rack takes no lock. PrepareAll always may allocate.
// Calling order: at a processing reset PrepareAll then ResetAll; once per block CollectDeliveries
// and SetTempo; per output sample Process; on a type change SetSlotType, ResetSlotEffect and
// SetSlotParameters.
// Tests: tests/dsp/effects/Rack_test.cpp, RackAlloc_test.cpp, tests/plugin/tsan/SlotTypeThreads_test.cpp.
#pragma once

#include <array>
#include <limits>
#include <span>

#include "dsp/effects/EffectBase.h"
#include "dsp/effects/EffectHandOver.h"
#include "dsp/effects/EffectSlot.h"

namespace mv7::dsp {

class Reverb;

class EffectRack final : private EffectBin {
 public:
  static constexpr int kSlotCount = 5;

  EffectRack();
  ~EffectRack();
  EffectRack(const EffectRack&) = delete;
  EffectRack& operator=(const EffectRack&) = delete;

  // While no block runs. Without a hand-over every change is made on the caller's thread.
  void SetHandOver(EffectHandOver* handOver) noexcept { mHandOver = handOver; }
  // Whether the calling thread may make and free instances (see the header comment).
  void SetMayAllocate(bool may) noexcept { mMayAllocate = may; }
  bool MayAllocate() const noexcept { return mMayAllocate || mHandOver == nullptr; }
  double SampleRate() const noexcept { return mSampleRate; }
  double Tempo() const noexcept { return mTempo; }

  // Slot indices outside 0..4 are ignored by every operation below.
  // The type with the slot's eight values (a new instance is made with them); with the short
  // form a new instance keeps its own defaults until values are sent.
  void SetSlotType(int slot, EffectType type, std::span<const double, kEffectParamCount> values) noexcept;
  void SetSlotType(int slot, EffectType type) noexcept;
  // SetParameter(i, values[i]) for i = 0..7 on the slot's active effect.
  void SetSlotParameters(int slot, std::span<const double, kEffectParamCount> values) noexcept;
  // An index outside 0..7 is ignored.
  void SetSlotParameter(int slot, int index, double value) noexcept;
  // Bypassing resets the active effect (a delay's tail is gone when it comes back); un-bypassing
  // does not reset.
  void SetSlotBypass(int slot, bool bypass) noexcept;
  bool SlotBypassed(int slot) const noexcept;
  // EffectSlot::ResetEffect of one slot: the plug-in calls it right after a type change.
  void ResetSlotEffect(int slot) noexcept;
  // Audio thread, once per block: installs the instances and reverb cores the worker has made.
  void CollectDeliveries() noexcept;

  // Prepares every instance the slots hold and makes those still awaited (allocates).
  void PrepareAll(double sampleRate);
  void ResetAll() noexcept;
  void ResetActiveEffects() noexcept;
  // Reaches bypassed slots too, so a bypassed delay is in time when it is enabled.
  void SetTempo(double bpm) noexcept;
  // Slots 0..4 in order; bypassed and empty slots are skipped.
  void Process(double& left, double& right) noexcept;

  // The arpeggiator of the first slot that is not bypassed and holds the arpeggiator type, or null.
  Arpeggiator* FindActiveArpeggiator() noexcept {
    for (int i = 0; i < kSlotCount; ++i)
      if (!mBypass[i])
        if (Arpeggiator* arp = mSlots[i].ActiveArpeggiator()) return arp;
    return nullptr;
  }

  EffectSlot* Slot(int slot) noexcept {
    return Valid(slot) ? &mSlots[static_cast<std::size_t>(slot)] : nullptr;
  }

 private:
  static constexpr bool Valid(int slot) noexcept { return slot >= 0 && slot < kSlotCount; }
  static constexpr int kHeldCount = 16;

  void ChangeType(int slot, EffectType type) noexcept;
  void Drop(EffectBase* effect) noexcept override;
  void DropParcel(EffectParcel* parcel) noexcept;
  // Hands what waits in mHeld to the hand-over's retire queue.
  void FlushHeld() noexcept;
  // A ready instance of `type` from the slot's box when one is there, else null.
  EffectBase* TakeDelivered(int slot, EffectType type) noexcept;
  // Installs the awaited instance when it is here (or can be made here), else asks for it.
  void Provide(int slot) noexcept;
  // The same for the core the slot's reverb is waiting for.
  void ProvideCore(int slot) noexcept;
  Reverb* SlotReverb(int slot) noexcept;
  // Tuning of an instance that has just taken over its slot.
  void Tune(int slot, EffectBase& effect) noexcept;

  std::array<EffectSlot, kSlotCount> mSlots{};
  std::array<bool, kSlotCount> mBypass{};
  // The values each slot was sent last; NaN: not sent (the instance keeps its default).
  std::array<std::array<double, kEffectParamCount>, kSlotCount> mValues = UnsetValues();
  std::array<EffectType, kSlotCount> mAsked{};  // what the worker was asked for (Off: nothing)
  std::array<int, kSlotCount> mAskedCore{};     // the core mode asked for, or -1
  EffectHandOver* mHandOver = nullptr;
  bool mMayAllocate = true;
  double mSampleRate = 48000.0;
  double mTempo = 120.0;
  // What could not enter a full retire queue yet; freed by the worker later.
  std::array<EffectBase*, kHeldCount> mHeld{};
  int mHeldCount = 0;

  static constexpr std::array<std::array<double, kEffectParamCount>, kSlotCount> UnsetValues() noexcept {
    std::array<std::array<double, kEffectParamCount>, kSlotCount> values{};
    for (auto& slot : values) slot.fill(std::numeric_limits<double>::quiet_NaN());
    return values;
  }
};

}  // namespace mv7::dsp
