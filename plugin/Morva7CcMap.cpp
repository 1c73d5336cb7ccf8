// The controller map: assignments, the audio thread's cache walk with the take-over rule, and
// the learn state. Changes of an assignment go through SetParamFromUI (the host keeps the map in
// its state) and reach the cache in OnParamChange; a controller-driven change of a synth
// parameter stays between the audio thread and the engines, and reaches the page as an echo.
#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "params/ParamId.h"
#include "params/ParamSpec.h"
#include "plugin/Morva7.h"

namespace mv7::plugin {

namespace {

// An assignment parameter's normalised value for controller cc (-1 for none).
double AssignmentNormalized(int cc) { return (cc + 1) / 128.0; }

}  // namespace

void Morva7::AssignCc(int paramIdx, int cc) {
  if (!midilink::IsMappableParam(paramIdx)) return;
  if (!midilink::IsController(cc)) cc = -1;
  ScopedSuppressMksEcho suppress(*this);
  SetParamFromUI(params::CcAssignIndex(paramIdx), AssignmentNormalized(cc));
}

void Morva7::ClearAllCcAssignments() {
  for (int i = 0; i < params::kNumSynthParams; ++i) {
    ScopedSuppressMksEcho suppress(*this);
    SetParamFromUI(params::CcAssignIndex(i), 0.0);
  }
}

void Morva7::RebuildCcCache() {
  for (int i = 0; i < params::kNumSynthParams; ++i) UpdateCcCacheEntry(i);
}

void Morva7::SetMidiLearnActive(bool active) noexcept {
  mMidiLearnActive.store(active, std::memory_order_relaxed);
  if (!active) mMidiLearnTarget.store(-1, std::memory_order_relaxed);
}

void Morva7::SetMidiLearnTarget(std::int64_t paramIdx) noexcept {
  const bool learnable = midilink::IsLearnableParam(paramIdx);
  mMidiLearnTarget.store(learnable ? static_cast<std::int32_t>(paramIdx) : -1, std::memory_order_relaxed);
}

void Morva7::SendMidiLearnState() {
  nlohmann::json assignments = nlohmann::json::object();
  for (int i = 0; i < params::kNumSynthParams; ++i) {
    const int cc = CcCacheEntry(i);
    if (midilink::IsController(cc)) assignments[std::to_string(i)] = cc;
  }
  const int target = MidiLearnTarget();
  nlohmann::json state = {{"active", MidiLearnActive()}, {"assignments", std::move(assignments)}};
  state["selectedParamIdx"] = target >= 0 ? nlohmann::json(target) : nlohmann::json(nullptr);
  SendJsonToUI(kMidiLearnStateTag, state);
}

bool Morva7::HandleMidiLearnRequest(std::string_view payload) {
  using midilink::MidiLearnOp;
  const midilink::MidiLearnRequest r = midilink::ParseMidiLearnRequest(payload);
  switch (r.op) {
    case MidiLearnOp::kSetActive:
      SetMidiLearnActive(r.active);
      break;
    case MidiLearnOp::kSelectTarget:
      SetMidiLearnTarget(r.paramIdx);
      break;
    case MidiLearnOp::kAssign:
      if (midilink::IsLearnableParam(r.paramIdx) && midilink::IsController(r.cc)) AssignCc(r.paramIdx, r.cc);
      mMidiLearnTarget.store(-1, std::memory_order_relaxed);
      break;
    case MidiLearnOp::kClearTarget:
      if (midilink::IsMappableParam(r.paramIdx)) AssignCc(r.paramIdx, -1);  // 17 and 66 included
      break;
    case MidiLearnOp::kClearAll:
      ClearAllCcAssignments();
      break;
    // The map files answer with their own result (a load also with the learn state).
    case MidiLearnOp::kSave:
      SaveMidiMap();
      return true;
    case MidiLearnOp::kLoad:
      LoadMidiMap();
      return true;
    case MidiLearnOp::kSetDefault:
      SaveDefaultMidiMap();
      return true;
    default:
      return false;
  }
  SendMidiLearnState();
  return true;
}

void Morva7::HandleMidiCc(int controller, int value) noexcept {
  // Channel-mode controllers (120..127) keep their fixed meaning only.
  if (controller < 0 || controller > midilink::kHighestMappedController) return;
  value = std::clamp(value, 0, midilink::kMaxController);
  if (mMidiLearnActive.load(std::memory_order_relaxed)) {
    // While learning no controller drives anything; a full queue drops the capture.
    const int target = mMidiLearnTarget.load(std::memory_order_relaxed);
    if (midilink::IsLearnableParam(target)) mLearnCaptures.Push({target, controller});
    return;
  }
  DriveMappedParams(controller, value);
}

void Morva7::DriveMappedParams(int controller, int value) noexcept {
  const int mode = midilink::EffectiveKnobMode(mKnobMode.load(std::memory_order_relaxed));
  for (int i = 0; i < params::kNumSynthParams; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (mCcCache[k].load(std::memory_order_relaxed) != controller) continue;
    iplug::IParam* param = ParamAt(i);
    if (!param) continue;
    // A copy of the state: an assignment changed meanwhile on the UI thread may see it written
    // back once (the old or the new assignment, as for the message itself).
    midilink::CcTakeoverState state{mCcLastCc[k].load(std::memory_order_relaxed),
                                    mCcLastSetValue[k].load(std::memory_order_relaxed),
                                    mCcReference[k].load(std::memory_order_relaxed)};
    const double current = params::RealToNormalized(i, param->Value());
    const midilink::CcTakeoverResult result = midilink::ApplyCcTakeover(state, mode, value, current);
    if (result.apply) {
      param->SetNormalized(result.value);
      OnParamChange(i);  // inside HandleMidiMsg: the engines take it at once
      state.lastSetValue = params::RealToNormalized(i, param->Value());
    }
    mCcLastCc[k].store(state.lastCc, std::memory_order_relaxed);
    mCcLastSetValue[k].store(state.lastSetValue, std::memory_order_relaxed);
    mCcReference[k].store(state.reference, std::memory_order_relaxed);
    if (result.apply) mCcParamEchoes.Push(ParamRequest{i, result.value});  // full: dropped
  }
}

}  // namespace mv7::plugin
