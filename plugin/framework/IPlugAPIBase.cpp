#include "plugin/framework/IPlugAPIBase.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace iplug {
namespace {

std::string Truncated(const std::string& text) { return text.substr(0, kMaxNameLength); }

}  // namespace

IPlugAPIBase::IPlugAPIBase(const PluginConfig& config, int apiKind, const InstanceInfo& info)
    : IPluginBase(config, info.webViews),
      mPluginName(Truncated(config.pluginName)),
      mProductName(Truncated(config.productName)),
      mMakerName(Truncated(config.makerName)),
      mUniqueId(config.uniqueId),
      mMakerId(config.makerId),
      mVersion(config.version),
      mApiKind(apiKind),
      mHasEditor(config.hasEditor),
      mHostMayResize(config.hostMayResize),
      mUiLoop(info.uiLoop) {
  SetEditorSize(config.editorWidth, config.editorHeight);
  SetSizeLimits(std::min(config.minWidth, config.maxWidth), std::max(config.minWidth, config.maxWidth),
                std::min(config.minHeight, config.maxHeight), std::max(config.minHeight, config.maxHeight));
}

IPlugAPIBase::~IPlugAPIBase() {
  StopIdleTimer();
  mIdleTimer.reset();
}

void IPlugAPIBase::SetHost(const std::string& name, int version) {
  mHostName = name;
  mHostId = LookUpHostId(name);
  mHostVersion = version;
  OnHostIdentified();
}

void IPlugAPIBase::StartIdleTimer() {
  if (!mUiLoop) return;
  std::unique_ptr<Timer> previous = std::move(mIdleTimer);
  mIdleTimer = Timer::Start(
      *mUiLoop, [this](Timer& timer) { OnTimerTick(timer); }, kIdleTimerMs);
  previous.reset();
}

void IPlugAPIBase::StopIdleTimer() {
  if (mIdleTimer) mIdleTimer->Stop();
}

void IPlugAPIBase::OnTimerTick(Timer& timer) {
  // The plug-in builds' host shows parameter changes itself; their tick leaves them queued.
  if (mApiKind != kApiVst3) {
    ParamChangeToUI change;
    while (mParamChangesToUI.Pop(change)) SendParamValueToUI(change.index, change.value, false);
  }
  MidiMsg msg;
  while (mMidiToUI.Pop(msg)) SendMidiMsgToUI(msg);
  SysExRecord record;
  while (mSysExToUI.Pop(record)) SendSysexMsgToUI(record.View());
  OnIdle();
}

void IPlugAPIBase::SetParamValue(int index, double normalized) {
  IParam* param = ParamAt(index);
  if (!param) return;
  param->SetNormalized(normalized);
  NotifyHostParamChange(index, normalized);
  OnParamChange(index, ParamChangeSource::UI);
}

void IPlugAPIBase::SetParamFromUI(int index, double normalized) {
  if (!ParamAt(index)) return;
  SetParamValue(index, normalized);
  OnParamChangedFromUI(index, ParamChangeSource::UI);
}

void IPlugAPIBase::BeginParamChangeFromUI(int index) {
  if (ParamAt(index)) NotifyHostBeginEdit(index);
}

void IPlugAPIBase::EndParamChangeFromUI(int index) {
  if (ParamAt(index)) NotifyHostEndEdit(index);
}

void IPlugAPIBase::ReportAllParamsToHost() {
  for (int i = 0; i < NParams(); ++i) NotifyHostParamChange(i, ParamAt(i)->NormalizedValue());
}

bool IPlugAPIBase::StateMatches(std::span<const double> values, int firstIndex) const {
  const int n = NParams();
  if (n == 0) return true;
  if (firstIndex < 0 || values.size() < static_cast<std::size_t>(firstIndex) + static_cast<std::size_t>(n))
    return false;
  for (int i = 0; i < n; ++i) {
    const float difference =
        static_cast<float>(ParamAt(i)->Value() - values[static_cast<std::size_t>(firstIndex + i)]);
    if (!(std::fabs(difference) < 1e-5f)) return false;
  }
  return true;
}

void IPlugAPIBase::QueueMidiFromUI(const MidiMsg& msg) { mMidiFromUI.Push(msg); }

bool IPlugAPIBase::QueueSysExFromUI(const SysExMsg& msg) {
  return PushSysExRecord(mSysExFromUI, msg.offset, msg.size, msg.data);
}

void IPlugAPIBase::SendMessageFromUI(int msgTag, int ctrlTag, int dataSize, const void* data) {
  OnMessage(msgTag, ctrlTag, dataSize, data);
}

bool IPlugAPIBase::RequestEditorResize(int width, int height, bool needsHostResize) {
  return needsHostResize ? EditorResize(width, height) : true;
}

void IPlugAPIBase::QueueParamChangeToUI(int index, double value, bool isNormalized) {
  const IParam* param = ParamAt(index);
  if (!param) return;
  const double real = isNormalized ? param->ValueFromNormalized(value) : value;
  mParamChangesToUI.Push(ParamChangeToUI{index, real});
}

}  // namespace iplug
