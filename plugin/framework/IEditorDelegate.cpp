#include "plugin/framework/IEditorDelegate.h"

#include <algorithm>

namespace iplug {

IEditorDelegate::IEditorDelegate(int nParams)
    : mNumParams(std::max(nParams, 0)),
      mParams(std::make_unique<IParam[]>(static_cast<std::size_t>(mNumParams))) {}

// delete[] destroys the array's elements last index first.
IEditorDelegate::~IEditorDelegate() = default;

WindowHandle IEditorDelegate::OpenWindow(WindowHandle parent) {
  OnEditorOpened();
  return nullptr;
}

void IEditorDelegate::CloseEditorWindow() { OnEditorClosed(); }

void IEditorDelegate::OnEditorOpened() { SendAllParamValuesToUI(); }

void IEditorDelegate::OnParamChange(int paramIdx, ParamChangeSource source) { OnParamChange(paramIdx); }

void IEditorDelegate::OnParamsReset(ParamChangeSource source) {
  for (int i = 0; i < mNumParams; ++i) {
    OnParamChange(i, source);
    OnParamChangedFromUI(i, source);
  }
}

void IEditorDelegate::OnStateRestored() { SendAllParamValuesToUI(); }

void IEditorDelegate::SendControlMsgToUI(int ctrlTag, int msgTag, int dataSize, const void* data) {
  OnMessage(msgTag, ctrlTag, dataSize, data);
}

void IEditorDelegate::SendArbitraryMsgToUI(int msgTag, int dataSize, const void* data) {
  OnMessage(msgTag, -1, dataSize, data);
}

void IEditorDelegate::SendMidiMsgToUI(const MidiMsg& msg) { OnMidiMsgForEditor(msg); }

void IEditorDelegate::SendSysexMsgToUI(const SysExMsg& msg) { OnSysexMsgForEditor(msg); }

void IEditorDelegate::SendParamValueToUI(int paramIdx, double value, bool isNormalized) {
  OnParamChangedFromUI(paramIdx, ParamChangeSource::EditorDelegate);
}

void IEditorDelegate::SetParamFromUI(int paramIdx, double normalizedValue) {
  IParam* param = ParamAt(paramIdx);
  if (!param) return;
  param->SetNormalized(normalizedValue);
  OnParamChangedFromUI(paramIdx, ParamChangeSource::UI);
}

bool IEditorDelegate::ClampEditorSize(int& width, int& height) {
  if (width >= mMinWidth && width <= mMaxWidth && height >= mMinHeight && height <= mMaxHeight) return true;
  width = std::clamp(width, mMinWidth, std::max(mMinWidth, mMaxWidth));
  height = std::clamp(height, mMinHeight, std::max(mMinHeight, mMaxHeight));
  return false;
}

void IEditorDelegate::SendAllParamValuesToUI() {
  for (int i = 0; i < mNumParams; ++i) SendParamValueToUI(i, mParams[i].NormalizedValue(), true);
}

}  // namespace iplug
