// Parameter-to-engine dispatch: every change ends in OnParamChange, which sends it by index range
// to the tone parts, the effect rack, the mix and level members, the oversampling and polyphony
// settings or the controller map's cache.
//
// The rule (Morva7.h): only the engines' owner applies a change at once (the audio thread inside
// a block, or a thread outside any process call while processing is inactive, under
// mDirectApplyLock); every other change marks its index (PendingParamChanges), and the marks are
// applied in index order, with the latest values, at the top of the next block, at activation,
// at deactivation and at reset. OnActivate and OnReset hold mDirectApplyLock, so activation waits
// for a change being applied and a change made after it is marked. A process call never takes
// the lock: outside a block it only marks (a host flushing parameters while processing is
// inactive, automation between the pieces of a cut block). The sweep turns each value into its
// engine form through the numeric parameter table, never through the parameters' shape objects.
// Two kinds of change never wait: the controller map's cache entries and the requested
// oversampling factor are single atomic words the audio thread reads.
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "dsp/effects/EffectFactory.h"
#include "dsp/effects/Reverb.h"
#include "params/ParamId.h"
#include "params/ParamSpec.h"
#include "plugin/Morva7.h"
#include "plugin/ToneParamMapping.h"
#include "plugin/framework/AudioThreadScope.h"

namespace mv7::plugin {

namespace {

constexpr double kDbToGain = 0.1151292546497;  // ln(10) / 20
constexpr int kParamRealValueTag = 207;

}  // namespace

double Morva7::ParamValue(int paramIdx) const {
  const iplug::IParam* p = ParamAt(paramIdx);
  return p ? p->Value() : 0.0;
}

double Morva7::NormalizedParamValue(int paramIdx) const {
  return params::RealToNormalized(paramIdx, ParamValue(paramIdx));
}

void Morva7::StoreParamValue(int paramIdx, double value) {
  if (iplug::IParam* p = ParamAt(paramIdx)) p->Set(value);
}

int Morva7::CcFromReal(double value) noexcept {
  if (!std::isfinite(value) || std::fabs(value) > 1e9) return -1;
  const int r = static_cast<int>(value < 0.0 ? value - 0.5 : value + 0.5);
  return r >= 0 && r <= 127 ? r : -1;
}

int Morva7::CcCacheEntry(int synthIndex) const noexcept {
  if (synthIndex < 0 || synthIndex >= params::kNumSynthParams) return -1;
  return mCcCache[static_cast<std::size_t>(synthIndex)].load(std::memory_order_relaxed);
}

void Morva7::UpdateCcCacheEntry(int synthIndex) {
  if (synthIndex < 0 || synthIndex >= params::kNumSynthParams) return;
  const auto k = static_cast<std::size_t>(synthIndex);
  mCcCache[k].store(CcFromReal(ParamValue(params::CcAssignIndex(synthIndex))), std::memory_order_relaxed);
  mCcLastCc[k].store(-1, std::memory_order_relaxed);
  mCcLastSetValue[k].store(-1.0, std::memory_order_relaxed);
  mCcReference[k].store(-1.0, std::memory_order_relaxed);
}

void Morva7::OnParamChange(int paramIdx) {
  if (paramIdx < 0 || paramIdx >= params::kNumParams) return;
  if (paramIdx >= params::kCcAssignBase) {
    UpdateCcCacheEntry(paramIdx - params::kCcAssignBase);
    return;
  }
  if (paramIdx == params::GlobalOversampling) {
    // RenderBlock picks the factor up at its next block.
    mRequestedOversampling.store(OversamplingFromChoice(ParamValue(paramIdx)), std::memory_order_relaxed);
    return;
  }
  if (paramIdx == params::EffectChainLock) return;  // only patch loading reads it

  if (iplug::AudioThreadScope::Active()) {
    mPendingChanges.Take(paramIdx);  // this application carries the latest value
    ApplyEngineChange(paramIdx);
    return;
  }
  if (!iplug::ProcessCallScope::Active() && !mProcessingActive.load(std::memory_order_acquire)) {
    std::lock_guard lock(mDirectApplyLock);
    if (!mProcessingActive.load(std::memory_order_relaxed)) {
      mPendingChanges.Take(paramIdx);
      ApplyEngineChange(paramIdx);
      return;
    }
  }
  // No lock on this path. A mark that races with activation or deactivation is applied by the
  // next sweep (applying the latest value once more changes nothing).
  if (!iplug::ProcessCallScope::Active()) PrepareSlotChange(paramIdx);
  mPendingChanges.Mark(paramIdx);
}

void Morva7::OnActivate(bool active) {
  std::lock_guard lock(mDirectApplyLock);
  // Marks made while no block ran (or that no block will come for) reach the engines now.
  ApplyPendingChanges();
  mProcessingActive.store(active, std::memory_order_release);
}

void Morva7::ApplyPendingChanges() {
  mPendingChanges.Sweep([this](int i) { ApplyEngineChange(i); });
}

void Morva7::ApplyEngineChange(int i) {
  if (i == params::GlobalPolyphony) {
    const int voices = PolyphonyFromChoice(ParamValue(i));
    mUpper.SetPolyphony(voices);
    mLower.SetPolyphony(voices);
  } else if (i >= params::Slot1Type && i <= params::Slot5Param7) {
    ApplyEffectSlotParam(i);
  } else if (i >= params::Slot1Bypass && i <= params::Slot5Bypass) {
    mRack.SetSlotBypass(i - params::Slot1Bypass, TruncateChoice(ParamValue(i)) != 0);
  } else {
    ApplyParamToEngine(i);
  }
}

namespace {

dsp::EffectType SlotTypeFromValue(double value) noexcept {
  const int type = TruncateChoice(value);
  // The reserved choices leave the slot empty.
  return type >= 1 && type <= 12 ? static_cast<dsp::EffectType>(type) : dsp::EffectType::Off;
}

}  // namespace

void Morva7::PrepareSlotChange(int i) {
  if (i < params::Slot1Type || i > params::Slot5Param7) return;
  const int slot = (i - params::Slot1Type) / params::kSlotStride;
  const int position = (i - params::Slot1Type) % params::kSlotStride;
  const int typeIndex = i - position;
  const dsp::EffectType type = SlotTypeFromValue(ParamValue(typeIndex));
  if (position > 1 || type == dsp::EffectType::Off) return;
  if (position == 1 && type != dsp::EffectType::Reverb) return;
  std::array<double, dsp::kEffectParamCount> values{};
  for (int p = 0; p < dsp::kEffectParamCount; ++p)
    values[static_cast<std::size_t>(p)] = ParamValue(typeIndex + 1 + p);
  const double rate = dsp::SanitizeSampleRate(SampleRate());
  auto parcel = std::make_unique<dsp::EffectParcel>();
  parcel->type = type;
  parcel->sampleRate = rate;
  if (position == 0) {
    parcel->effect = dsp::MakeEffect(type, rate, mLastTempo.load(std::memory_order_relaxed), values);
  } else {
    // The mode's core, in case the reverb playing there has not made it yet.
    parcel->mode = dsp::Reverb::ModeFromValue(values[0]);
    parcel->core = dsp::Reverb::MakeCore(parcel->mode, rate, values);
  }
  mHandOver.Offer(slot, std::move(parcel));
}

void Morva7::ApplyEffectSlotParam(int i) {
  if (i < params::Slot1Type || i > params::Slot5Param7) return;
  const int slot = (i - params::Slot1Type) / params::kSlotStride;
  const int position = (i - params::Slot1Type) % params::kSlotStride;
  // Only the real-time audio thread may not make or free an instance itself.
  mRack.SetMayAllocate(!iplug::AudioThreadScope::Active() || RenderingOffline());
  if (position >= 1) {
    mRack.SetSlotParameter(slot, position - 1, ParamValue(i));
    return;
  }
  RequestMuteGap(0.010);
  std::array<double, dsp::kEffectParamCount> values{};
  for (int p = 0; p < dsp::kEffectParamCount; ++p)
    values[static_cast<std::size_t>(p)] = ParamValue(i + 1 + p);
  mRack.SetSlotType(slot, SlotTypeFromValue(ParamValue(i)), values);
  mRack.ResetSlotEffect(slot);
  mRack.SetSlotParameters(slot, values);
}

void Morva7::ApplyParamToEngine(int i) {
  const double v = ParamValue(i);
  switch (i) {
    case params::MasterVolume:
      mMasterGain = std::exp(v * kDbToGain);
      mLevel.target = mMasterGain * mPatchGain;
      return;
    case params::MasterTune:
      mUpper.SetMasterTune(v);
      mLower.SetMasterTune(v);
      return;
    case params::MasterDynamicsSens:
      mUpper.SetDynamicsSensitivity(v);
      mLower.SetDynamicsSensitivity(v);
      return;
    case params::KeyMode:
      mKeyMode = TruncateChoice(v);
      return;
    case params::SplitPoint:
      mSplitPoint = TruncateChoice(v);
      return;
    case params::Balance:
      mBalance = v;
      mBalanceSmoothed.target = v;
      return;
    case params::PatchVolume:
      mPatchGain = std::exp(v * kDbToGain);
      mLevel.target = mMasterGain * mPatchGain;
      return;
    case params::StereoMode:
      mStereoMode = TruncateChoice(v);
      return;
    default:
      break;
  }

  const double x = NormalizedParamValue(i);
  const int lowerToneEnd = params::kLowerToneBase + params::kToneParamCount;
  if (i >= params::OctaveShift && i <= params::LFO2Mode) {
    SetPatchParam(mUpper, i, i, x);
  } else if (i >= params::kUpperToneBase && i < params::kLowerToneBase) {
    SetToneParam(mUpper, i, i, x);
  } else if (i >= params::kLowerToneBase && i < lowerToneEnd) {
    SetToneParam(mLower, i, i - params::kToneParamCount, x);
  } else if (i >= params::LowerOctaveShift && i <= params::LowerLFO2Mode) {
    SetPatchParam(mLower, i, i - params::kLowerPatchOffset, x);
  } else if (i == params::LFO1SyncOn || i == params::LFO1SyncDiv) {
    SetToneParam(mUpper, i, i, x);
  } else if (i == params::LowerLFO1SyncOn || i == params::LowerLFO1SyncDiv) {
    SetToneParam(mLower, i, i - 2, x);
  } else if (i == params::LFO2SyncOn || i == params::LFO2SyncDiv) {
    SetPatchParam(mUpper, i, i, x);
  } else if (i == params::LowerLFO2SyncOn || i == params::LowerLFO2SyncDiv) {
    SetPatchParam(mLower, i, i - 2, x);
  }
}

void Morva7::OnParamsReset(ParamChangeSource source) {
  for (int i = 0; i < params::kNumParams; ++i) OnParamChange(i);
  mResendAll.store(true, std::memory_order_release);
}

void Morva7::OnParamChangedFromUI(int paramIdx, ParamChangeSource source) {
  if (paramIdx < 0 || paramIdx >= params::kNumParams) return;

  // ParamRealValue: int32 index and f64 real value, little-endian.
  std::uint8_t record[12];
  const auto index = static_cast<std::uint32_t>(paramIdx);
  for (int b = 0; b < 4; ++b) record[b] = static_cast<std::uint8_t>(index >> (8 * b));
  const double value = ParamValue(paramIdx);
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int b = 0; b < 8; ++b) record[4 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
  SendArbitraryMsgToUI(kParamRealValueTag, static_cast<int>(sizeof record), record);

  if (mSuppressMksEcho) return;  // the change came from the link or the controller map
  std::uint8_t ipr[10];
  const int size = BuildIprMessage(paramIdx, ipr, static_cast<int>(sizeof ipr));
  if (size <= 0) return;
  // The unit's one route: behind whatever a dump left waiting for the host, never past it.
  SendMks80Sysex(ipr, size);
}

}  // namespace mv7::plugin
