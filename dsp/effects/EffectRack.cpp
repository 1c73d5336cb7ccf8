/*
 * Runs the five slots in series and decides, per slot, where a new instance or reverb core comes
 * from: the slot's box of the hand-over, made on the spot when this thread may allocate, or a
 * request to the worker. mAsked and mAskedCore stop the same type or mode from being requested
 * again each block. Every instance leaving a slot comes back through Drop, since the rack is each
 * slot's bin, and is freed at once, retired to the worker, or parked in mHeld. The last values and
 * tempo sent are kept so Tune brings a late instance up to date.
 */
#include "dsp/effects/EffectRack.h"

#include <cmath>
#include <limits>
#include <memory>

#include "dsp/effects/EffectFactory.h"
#include "dsp/effects/Reverb.h"

namespace mv7::dsp {

EffectRack::EffectRack() {
  // Slots hand what they let go to Drop below instead of deleting it.
  for (EffectSlot& s : mSlots) s.SetBin(this);
  mAskedCore.fill(-1);
}

EffectRack::~EffectRack() {
  // Only parked instances are freed here; each slot's destructor frees what it still holds.
  for (int i = 0; i < mHeldCount; ++i) delete mHeld[static_cast<std::size_t>(i)];
}

void EffectRack::Drop(EffectBase* effect) noexcept {
  if (effect == nullptr) return;
  if (MayAllocate()) {
    delete effect;
    return;
  }
  // Parked instances are offered to the queue before this one.
  FlushHeld();
  if (mHandOver->Retire(effect, nullptr)) return;
  // With the queue full, up to kHeldCount (16) instances wait in mHeld for a later FlushHeld.
  if (mHeldCount < kHeldCount) {
    mHeld[static_cast<std::size_t>(mHeldCount++)] = effect;
    return;
  }
  delete effect;  // the worker has not run for hundreds of changes; nothing else is left
}

void EffectRack::DropParcel(EffectParcel* parcel) noexcept {
  if (parcel == nullptr) return;
  if (MayAllocate() || !mHandOver->Retire(nullptr, parcel)) delete parcel;
}

void EffectRack::FlushHeld() noexcept {
  // Retires from the last entry down and stops at the first refusal, so the parked entries stay
  // packed below mHeldCount.
  while (mHeldCount > 0 && mHandOver != nullptr &&
         mHandOver->Retire(mHeld[static_cast<std::size_t>(mHeldCount - 1)], nullptr)) {
    mHeld[static_cast<std::size_t>(--mHeldCount)] = nullptr;
  }
}

Reverb* EffectRack::SlotReverb(int slot) noexcept {
  EffectSlot& s = mSlots[static_cast<std::size_t>(slot)];
  return s.Type() == EffectType::Reverb ? static_cast<Reverb*>(s.Active()) : nullptr;
}

EffectBase* EffectRack::TakeDelivered(int slot, EffectType type) noexcept {
  if (mHandOver == nullptr) return nullptr;
  EffectParcel* parcel = mHandOver->TakeEffect(slot);
  if (parcel == nullptr) return nullptr;
  EffectBase* effect = nullptr;
  // A parcel for another type, or made at another rate, is stale: a later change replaced it.
  if (parcel->type == type && parcel->sampleRate == mSampleRate) effect = parcel->effect.release();
  // The parcel goes back either way; when stale, its instance is still inside and leaves with it.
  DropParcel(parcel);
  return effect;
}

void EffectRack::Tune(int slot, EffectBase& effect) noexcept {
  // The rack brings a reverb's cores (ProvideCore): the values below may ask for a mode whose
  // core the instance was not made with.
  if (Reverb* reverb = SlotReverb(slot)) reverb->SetMakesCores(false);
  const auto& values = mValues[static_cast<std::size_t>(slot)];
  for (int i = 0; i < kEffectParamCount; ++i) {
    const double v = values[static_cast<std::size_t>(i)];
    if (!std::isnan(v)) effect.SetParameter(i, v);
  }
  effect.SetTempo(mTempo);
  // Last, because the values just applied may have chosen a reverb mode whose core is missing.
  ProvideCore(slot);
}

void EffectRack::Provide(int slot) noexcept {
  const auto i = static_cast<std::size_t>(slot);
  EffectSlot& s = mSlots[i];
  if (!s.Waiting()) return;
  const EffectType type = s.Type();
  EffectBase* effect = TakeDelivered(slot, type);
  if (effect == nullptr && MayAllocate())
    effect = MakeEffect(type, mSampleRate, mTempo, mValues[i]).release();
  if (effect != nullptr) {
    // Off clears the outstanding request, so a later wait for this type asks again.
    mAsked[i] = EffectType::Off;
    s.Install(type, effect);
    Tune(slot, *effect);
    if (mBypass[i]) s.SettleTypeFade();
    return;
  }
  // A failed Request leaves mAsked unchanged, so the next CollectDeliveries asks again; while it
  // matches, later calls only check the box.
  if (mAsked[i] != type && mHandOver->Request(slot, type, -1, mSampleRate, mTempo, mValues[i]))
    mAsked[i] = type;
}

void EffectRack::ProvideCore(int slot) noexcept {
  const auto i = static_cast<std::size_t>(slot);
  Reverb* reverb = SlotReverb(slot);
  if (reverb == nullptr) return;
  const int mode = reverb->MissingCore();
  if (mode < 0) {
    // A core offered for a mode the reverb had already made is not needed.
    if (mHandOver != nullptr) DropParcel(mHandOver->TakeCore(slot));
    return;
  }
  if (mHandOver != nullptr) {
    if (EffectParcel* parcel = mHandOver->TakeCore(slot)) {
      // A core for another mode is not adopted: with mode 2 missing and a mode 1 core in the box,
      // the parcel leaves with its core and mode 2 is made or asked for below.
      if (parcel->mode == mode) reverb->AdoptCore(mode, parcel->sampleRate, parcel->core);
      DropParcel(parcel);  // with the core inside when it was not taken
      if (reverb->MissingCore() < 0) {
        mAskedCore[i] = -1;
        return;
      }
    }
  }
  if (MayAllocate()) {
    std::unique_ptr<ReverbCore> core = Reverb::MakeCore(mode, mSampleRate, mValues[i]);
    reverb->AdoptCore(mode, mSampleRate, core);
    mAskedCore[i] = -1;
    return;
  }
  // The same once-per-mode rule as Provide uses for instances.
  if (mAskedCore[i] != mode &&
      mHandOver->Request(slot, EffectType::Reverb, mode, mSampleRate, mTempo, mValues[i]))
    mAskedCore[i] = mode;
}

void EffectRack::SetSlotType(int slot, EffectType type,
                             std::span<const double, kEffectParamCount> values) noexcept {
  if (!Valid(slot)) return;
  const auto i = static_cast<std::size_t>(slot);
  // Stored before the change, so an instance made here or by the worker starts from these values.
  for (std::size_t k = 0; k < values.size(); ++k) mValues[i][k] = values[k];
  ChangeType(slot, type);
}

void EffectRack::SetSlotType(int slot, EffectType type) noexcept {
  if (!Valid(slot)) return;
  mValues[static_cast<std::size_t>(slot)].fill(std::numeric_limits<double>::quiet_NaN());
  ChangeType(slot, type);
}

void EffectRack::ChangeType(int slot, EffectType type) noexcept {
  const auto i = static_cast<std::size_t>(slot);
  EffectSlot& s = mSlots[i];
  // Unknown and reserved type bytes (13..15 and beyond) leave the slot empty.
  if (static_cast<int>(type) >= kEffectTypeCount) type = EffectType::Off;
  // Any core request belonged to the type being replaced.
  mAskedCore[i] = -1;
  if (type == EffectType::Off) {
    s.Install(type, nullptr);
  } else if (EffectBase* delivered = TakeDelivered(slot, type)) {
    s.Install(type, delivered);  // made on the thread that chose the type
    Tune(slot, *delivered);
  } else if (type == s.Type() && s.Active() != nullptr) {
    s.Install(type, s.Active());  // the same type again: out, reset, back in
  } else {
    // The slot fades to dry and waits; Provide can still fill it at once when this thread may
    // allocate.
    s.Await(type);
    Provide(slot);
  }
  // A bypassed slot is silent anyway and runs no fade: switch at once.
  if (mBypass[i]) s.SettleTypeFade();
}

void EffectRack::SetSlotParameters(int slot, std::span<const double, kEffectParamCount> values) noexcept {
  if (!Valid(slot)) return;
  for (int k = 0; k < kEffectParamCount; ++k) SetSlotParameter(slot, k, values[static_cast<std::size_t>(k)]);
}

void EffectRack::SetSlotParameter(int slot, int index, double value) noexcept {
  if (!Valid(slot) || index < 0 || index >= kEffectParamCount) return;
  // Stored even for an empty or waiting slot, so Tune applies it to the instance that arrives.
  mValues[static_cast<std::size_t>(slot)][static_cast<std::size_t>(index)] = value;
  if (EffectBase* effect = mSlots[static_cast<std::size_t>(slot)].Active()) {
    effect->SetParameter(index, value);
    if (index == 0) ProvideCore(slot);  // a reverb mode whose core is not made yet
  }
}

void EffectRack::CollectDeliveries() noexcept {
  // Each block retries what Drop had to park.
  FlushHeld();
  if (mHandOver == nullptr) return;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    Provide(slot);
    ProvideCore(slot);
  }
}

void EffectRack::SetSlotBypass(int slot, bool bypass) noexcept {
  if (!Valid(slot)) return;
  const auto i = static_cast<std::size_t>(slot);
  // Only the change into bypass resets and settles; bypass sent again changes nothing.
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
  // TakeDelivered compares deliveries with this rate, so instances made at the previous rate are
  // discarded.
  mSampleRate = SanitizeSampleRate(sampleRate);
  const bool may = mMayAllocate;
  mMayAllocate = true;  // no block runs: this thread makes what is awaited
  for (int slot = 0; slot < kSlotCount; ++slot) {
    mSlots[static_cast<std::size_t>(slot)].PrepareAll(mSampleRate);
    Provide(slot);
    ProvideCore(slot);
  }
  // The caller's setting comes back, so a thread that may not allocate is not left allowed to.
  mMayAllocate = may;
}

void EffectRack::ResetAll() noexcept {
  for (EffectSlot& s : mSlots) s.ResetAll();
}

void EffectRack::ResetActiveEffects() noexcept {
  for (EffectSlot& s : mSlots) s.ResetEffect();
}

void EffectRack::SetTempo(double bpm) noexcept {
  // Only a positive tempo is kept for later instances; each active effect, bypassed ones included,
  // receives bpm as given.
  if (bpm > 0.0) mTempo = bpm;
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
