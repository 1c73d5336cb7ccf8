#include "plugin/framework/IEditorDelegate.h"

#include <algorithm>

namespace iplug {

KeyPress MakeKeyPress(int keyCode, const std::string& utf8, bool shift, bool control, bool alt) {
  KeyPress key;
  const int c = keyCode;
  const bool kept = c == 8 || c == 9 || c == 13 || (c >= 16 && c <= 20) || c == 27 || (c >= 32 && c <= 40) ||
                    c == 45 || c == 46 || (c >= 48 && c <= 57) || (c >= 65 && c <= 90) ||
                    (c >= 112 && c <= 123);
  if (kept) {
    key.keyCode = c;
  } else if (c >= 96 && c <= 105) {
    key.keyCode = c - 48;  // keypad digits as the digit keys
  }
  std::size_t n = std::min<std::size_t>(utf8.size(), sizeof(key.utf8) - 1);
  // Never end inside a character: step back over continuation bytes of a cut one.
  if (n < utf8.size()) {
    while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
  }
  utf8.copy(key.utf8, n);
  key.utf8[n] = '\0';
  key.shift = shift;
  key.control = control;
  key.alt = alt;
  return key;
}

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
