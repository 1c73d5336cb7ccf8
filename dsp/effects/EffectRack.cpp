#include "dsp/effects/EffectRack.h"

namespace mv7::dsp {

void EffectRack::SetSlotType(int slot, EffectType type) noexcept {
  if (!Valid(slot)) return;
  EffectSlot& s = mSlots[static_cast<std::size_t>(slot)];
  s.SetType(type);
  // A bypassed slot is silent anyway and runs no fade: switch at once.
  if (mBypass[static_cast<std::size_t>(slot)]) s.SettleTypeFade();
}

void EffectRack::SetSlotParameters(int slot, std::span<const double, kEffectParamCount> values) noexcept {
  if (!Valid(slot)) return;
  EffectBase* effect = mSlots[static_cast<std::size_t>(slot)].Active();
  if (effect == nullptr) return;
  for (int i = 0; i < kEffectParamCount; ++i) effect->SetParameter(i, values[static_cast<std::size_t>(i)]);
}

void EffectRack::SetSlotParameter(int slot, int index, double value) noexcept {
  if (!Valid(slot) || index < 0 || index >= kEffectParamCount) return;
  if (EffectBase* effect = mSlots[static_cast<std::size_t>(slot)].Active())
    effect->SetParameter(index, value);
}

void EffectRack::SetSlotBypass(int slot, bool bypass) noexcept {
  if (!Valid(slot)) return;
  const auto i = static_cast<std::size_t>(slot);
  if (bypass && !mBypass[i]) {
    mSlots[i].ResetEffect();
    mSlots[i].SettleTypeFade();
  }
  mBypass[i] = bypass;
}

bool EffectRack::SlotBypassed(int slot) const noexcept {
  return Valid(slot) && mBypass[static_cast<std::size_t>(slot)];
}

void EffectRack::ResetSlotEffect(int slot) noexcept {
  if (Valid(slot)) mSlots[static_cast<std::size_t>(slot)].ResetEffect();
}

void EffectRack::PrepareAll(double sampleRate) {
  for (EffectSlot& s : mSlots) s.PrepareAll(sampleRate);
}

void EffectRack::ResetAll() noexcept {
  for (EffectSlot& s : mSlots) s.ResetAll();
}

void EffectRack::ResetActiveEffects() noexcept {
  for (EffectSlot& s : mSlots) s.ResetEffect();
}

void EffectRack::SetTempo(double bpm) noexcept {
  for (EffectSlot& s : mSlots) {
    if (EffectBase* effect = s.Active()) effect->SetTempo(bpm);
  }
}

void EffectRack::Process(double& left, double& right) noexcept {
  for (std::size_t i = 0; i < mSlots.size(); ++i) {
    if (!mBypass[i]) mSlots[i].Process(left, right);
  }
}

}  // namespace mv7::dsp
