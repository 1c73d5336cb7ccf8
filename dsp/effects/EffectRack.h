// The five-slot effect chain of the output stage. Each slot holds one ready instance of every
// effect (EffectSlot.h), so the rack is large (tens of megabytes once every effect is in): it
// lives inside the plug-in object on the heap, never on a thread's stack.
//
// Threads: Process, SetTempo and every setter run on the audio thread while audio runs, or
// directly while no block runs (the parameter dispatch makes sure of that); the rack takes no
// lock and holds no atomics. PrepareAll is the only call that may take memory.
// Calling order: at a processing reset PrepareAll then ResetAll; once per block SetTempo; per
// output sample Process; on a type change SetSlotType, ResetSlotEffect and SetSlotParameters.
// Tests: tests/dsp/effects/Rack_test.cpp, RackAlloc_test.cpp.
#pragma once

#include <array>
#include <span>

#include "dsp/effects/EffectBase.h"
#include "dsp/effects/EffectSlot.h"

namespace mv7::dsp {

class EffectRack {
 public:
  static constexpr int kSlotCount = 5;

  // Slot indices outside 0..4 are ignored by every operation below.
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

  // Derives each active pointer again from its type byte and prepares all twelve instances of
  // every slot, active or not (sizes the delay lines: the only allocation).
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

  std::array<EffectSlot, kSlotCount> mSlots{};
  std::array<bool, kSlotCount> mBypass{};
};

}  // namespace mv7::dsp
