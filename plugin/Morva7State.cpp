// The plug-in's saved state (layout in StateChunk.h), the page's bank-state text and the link's
// port names. Loading stores values first and then announces every parameter through
// OnParamChange, so a state restored while audio runs reaches the engines at the next block
// like any other change; the texts are copied under their own small locks.
#include <mutex>
#include <new>

#include <nlohmann/json.hpp>

#include "dsp/voice/Clamp.h"
#include "plugin/Morva7.h"

#include "mkslink/LinkSettings.h"
#include "params/ParamKeyTables.h"
#include "plugin/StateChunk.h"
#include "support/JsonUtil.h"

namespace mv7::plugin {

namespace {

constexpr int kInstrumentEditorWidth = 1180;
constexpr int kInstrumentEditorHeight = 760;

}  // namespace

// --- Bank state and link port names ---

std::string Morva7::BankStateText() const {
  std::lock_guard lock(mBankStateMutex);
  return mBankStateText;
}

void Morva7::SetBankStateText(std::string text) {
  const bool expanded = ReadExpandedTonesFlag(text);
  {
    std::lock_guard lock(mBankStateMutex);
    mBankStateText = std::move(text);
  }
  mExpandedTones.store(expanded, std::memory_order_relaxed);
  ApplyEditorLimits(expanded);
}

void Morva7::ApplyEditorLimits(bool expandedTones) {
  if constexpr (kInstrumentBuild) {
    SetSizeLimits(910, 100000, expandedTones ? 1000 : 650, 100000);
  } else {
    SetSizeLimits(900, 900, 200, 200);
  }
}

void Morva7::SetOpenLinkPortNames(std::string in, std::string out) {
  std::lock_guard lock(mLinkPortMutex);
  mLinkOpenIn = std::move(in);
  mLinkOpenOut = std::move(out);
}

Morva7::LinkPortNames Morva7::OpenLinkPortNames() const {
  std::lock_guard lock(mLinkPortMutex);
  return {mLinkOpenIn, mLinkOpenOut, false};
}

Morva7::LinkPortNames Morva7::PendingLinkPorts() const {
  std::lock_guard lock(mLinkPortMutex);
  return {mPendingLinkIn, mPendingLinkOut, mLinkPortRestore};
}

bool Morva7::TakePendingLinkPorts(LinkPortNames& names) {
  std::lock_guard lock(mLinkPortMutex);
  if (!mLinkPortRestore) return false;
  mLinkPortRestore = false;
  names = {mPendingLinkIn, mPendingLinkOut, true};
  return true;
}

// --- Save ---

bool Morva7::SaveState(ByteChunk& chunk) {
  try {
    for (int slot = 0; slot < kStateValueCount; ++slot) {
      if (chunk.Put(ParamValue(StateValueParam(slot))) <= 0) return false;
    }
    const LinkPortNames ports = OpenLinkPortNames();
    if (chunk.PutString(BankStateText()) <= 0) return false;
    if (chunk.PutString(ports.in) <= 0) return false;
    if (chunk.PutString(ports.out) <= 0) return false;
    if (chunk.PutString(WriteStateJsonTail()) <= 0) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

std::string Morva7::WriteStateJsonTail() const {
  nlohmann::json values = nlohmann::json::object();
  nlohmann::json controllers = nlohmann::json::object();
  for (const params::ParamKeyEntry& entry : params::kStateSyncKeys) {
    values[entry.key] = NormalizedParamValue(entry.paramIndex);
    const int cc = CcFromReal(ParamValue(params::CcAssignIndex(entry.paramIndex)));
    if (cc >= 0) controllers[entry.key] = cc;
  }
  nlohmann::json tail = nlohmann::json::object();
  if (!controllers.empty()) tail["ccMap"] = std::move(controllers);
  // The link's unit; left out at unit 0, which a missing key means, so older tails stay as they were.
  if (MksUnit() != 0) tail["mksUnit"] = MksUnit();
  tail["params"] = std::move(values);
  tail["v"] = kStateJsonTailVersion;
  return tail.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// --- Load ---

int Morva7::LoadState(const ByteChunk& chunk, int startPos) {
  // The whole value block must be there before any value is stored: a refused chunk changes
  // nothing, not even for one block.
  const std::int64_t size = chunk.Size();
  std::int64_t p = startPos;
  if (p < 0 || p + 8 * static_cast<std::int64_t>(kStateValueCount) > size) return -1;
  for (int slot = 0; slot < kStateValueCount; ++slot) {
    double value = 0.0;
    chunk.Get(value, static_cast<int>(p));
    StoreParamValue(StateValueParam(slot), value);  // a NaN keeps the previous value
    p += 8;
  }
  for (int i = 0; i < params::kNumParams; ++i) OnParamChange(i);
  mResendAll.store(true, std::memory_order_release);

  RebuildCcCache();
  if constexpr (kInstrumentBuild) {
    SetEditorSize(kInstrumentEditorWidth, kInstrumentEditorHeight);
    if constexpr (kPluginBuild) ForgetRememberedEditorSize();
  }

  std::string bank;
  std::int64_t afterBank = 0;
  if (!ReadStateString(chunk, p, bank, afterBank)) {
    SetBankStateText({});
    ApplyStateJsonTail(std::nullopt);
    return static_cast<int>(p);
  }
  SetBankStateText(std::move(bank));

  std::string in;
  std::int64_t afterIn = 0;
  if (!ReadStateString(chunk, afterBank, in, afterIn)) {
    {
      std::lock_guard lock(mLinkPortMutex);
      mPendingLinkIn.clear();
      mPendingLinkOut.clear();
      mLinkPortRestore = false;
    }
    ApplyStateJsonTail(std::nullopt);
    return static_cast<int>(afterBank);
  }

  std::string out;
  std::int64_t afterOut = 0;
  const bool haveOut = ReadStateString(chunk, afterIn, out, afterOut);
  {
    std::lock_guard lock(mLinkPortMutex);
    mPendingLinkIn = std::move(in);
    mPendingLinkOut = haveOut ? std::move(out) : std::string();
    mLinkPortRestore = true;  // the next idle tick reopens the ports by these names
  }
  if (!haveOut) {
    ApplyStateJsonTail(std::nullopt);
    return static_cast<int>(afterIn);
  }

  std::string tail;
  std::int64_t afterTail = 0;
  if (!ReadStateString(chunk, afterOut, tail, afterTail)) {
    ApplyStateJsonTail(std::nullopt);
    return static_cast<int>(afterOut);
  }
  ApplyStateJsonTail(tail);
  return static_cast<int>(afterTail);
}

void Morva7::ApplyStateJsonTail(std::optional<std::string_view> text) {
  nlohmann::json root;
  if (text) ParseJsonText(*text, root);
  const nlohmann::json* values = nullptr;
  const nlohmann::json* controllers = nullptr;
  if (root.is_object()) {
    if (const auto it = root.find("params"); it != root.end() && it->is_object()) values = &*it;
    if (const auto it = root.find("ccMap"); it != root.end() && it->is_object()) controllers = &*it;
  }
  {
    // The link's unit: a missing or mistyped key (an older state) is unit 0.
    const auto it = root.is_object() ? root.find("mksUnit") : root.end();
    SetMksUnit(mkslink::MksUnitFromJson(root.is_object() && it != root.end() ? &*it : nullptr, 0));
  }

  for (const params::ParamKeyEntry& entry : params::kStateSyncKeys) {
    iplug::IParam* param = ParamAt(entry.paramIndex);
    if (!param) continue;
    double x = dsp::Clamp(param->DefaultValue(true), 0.0, 1.0);
    if (values) {
      const auto it = values->find(entry.key);
      if (it != values->end() && it->is_number()) x = dsp::Clamp(it->get<double>(), 0.0, 1.0);
    }
    param->Set(param->GetShape().MapToValue(x, *param));
    OnParamChange(entry.paramIndex);

    int cc = -1;
    if (controllers) {
      const auto it = controllers->find(entry.key);
      if (it != controllers->end() && it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        cc = u <= 127 ? static_cast<int>(u) : -1;
      } else if (it != controllers->end() && it->is_number_integer()) {
        const auto s = it->get<std::int64_t>();
        cc = s >= 0 && s <= 127 ? static_cast<int>(s) : -1;
      }
    }
    const int ccIndex = params::CcAssignIndex(entry.paramIndex);
    StoreParamValue(ccIndex, cc);
    OnParamChange(ccIndex);
  }
  RebuildCcCache();
}

}  // namespace mv7::plugin
